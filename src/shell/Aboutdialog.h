#pragma once
// The about window: the program's title, its issue date and build taken from the program
// file, and a few facts about the computer.

#include "language/gui/Langform.h"

#include <QDateTime>

#include <memory>
#include <string>

namespace Ui {
class TAboutForm;
}

namespace kvr4 {

// "Ausgabe: " + the date part of the modification text (everything after its last blank
// removed, the blank kept) + "- Build " + the version.
std::string IssueLine(const std::string& modificationText, const std::string& version);

class TAboutForm : public TLangDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);
    ~TAboutForm() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    std::unique_ptr<Ui::TAboutForm> Ui_;
};

} // namespace kvr4

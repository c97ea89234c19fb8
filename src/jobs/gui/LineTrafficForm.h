#pragma once
// The line traffic of the last adapter job: every byte sent and received, a line per burst
// with its time since the job started, read-only, and saved as a text file on request.

#include "language/gui/Langform.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ui {
class TLineTrafficForm;
}

namespace kvr4 {

// Asks for the name of the file to save to; an empty name cancels. The desktop asks with
// the file dialog; tests install their own answer.
using TSaveFileChooser = std::function<QString(QWidget* parent, const QString& caption,
                                               const QString& suggested, const QString& filter)>;
// Installs the chooser (an empty function: the file dialog); returns the previous one.
TSaveFileChooser SetSaveFileChooser(TSaveFileChooser chooser);

class TLineTrafficForm : public TLangDialog {
    Q_OBJECT
public:
    // Shows `lines`; `truncated` tells that the log lost its end.
    TLineTrafficForm(const std::vector<std::string>& lines, bool truncated,
                     QWidget* parent = nullptr);
    // Shows the log of the last job run by RunAdapterJob.
    explicit TLineTrafficForm(QWidget* parent = nullptr);
    ~TLineTrafficForm() override;

    // Asks for a file and writes the lines to it. Returns whether a file was written.
    bool SaveAsText();

private:
    void Fill();

    std::unique_ptr<Ui::TLineTrafficForm> Ui_;
    std::vector<std::string> Lines_;
    bool Truncated_ = false;
};

// Shows the line traffic window of the last job modally.
void ShowLineTraffic(QWidget* parent);

} // namespace kvr4

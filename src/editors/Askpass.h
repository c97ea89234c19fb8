#pragma once
// The password prompt: asks for a new login password a second time and compares the two
// entries. It knows no stored password and checks nothing else.

#include "language/gui/Langform.h"

#include <QString>

#include <memory>

namespace Ui {
class AskPassForm;
}

namespace kvr4 {

inline constexpr int kPasswordGivenUp = 1; // also the result before any attempt
inline constexpr int kPasswordDiffers = 2; // only while the prompt is open
inline constexpr int kPasswordConfirmed = 3;

// Answers the prompt. The desktop program shows TAskPassForm; tests install a prompt that
// answers as scripted, without a modal window.
class IPasswordPrompt {
public:
    virtual ~IPasswordPrompt() = default;
    // Returns kPasswordConfirmed or kPasswordGivenUp.
    virtual int Ask(const QString& first, QWidget* parent) = 0;
};

// Installs the prompt for later questions (nullptr: the dialog). Returns the previous one.
IPasswordPrompt* SetPasswordPrompt(IPasswordPrompt* prompt);

// Asks for `first` (the typed password, blanks already stripped) a second time: 3 when it
// was typed the same, 1 when the user gave up.
int AskPassword(const QString& first, QWidget* parent = nullptr);

class TAskPassForm : public TLangDialog {
    Q_OBJECT

public:
    explicit TAskPassForm(const QString& first, QWidget* parent = nullptr);
    ~TAskPassForm() override;

    int Result = kPasswordGivenUp;

    // Ok: confirmed when the second entry equals the first exactly; otherwise the warning,
    // an empty field and a new attempt.
    void OkClick();
    // Abort: given up.
    void AbortClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::AskPassForm> ui_;
    QString first_;
};

} // namespace kvr4

/*
 * Asks for a password a second time and compares the two entries. AskPassword hands the question
 * to an installed IPasswordPrompt, or else runs a modal TAskPassForm, and reduces any result to
 * confirmed or given up. The form compares the trimmed second entry with first_, empties the field
 * after each attempt and wipes both strings when it is destroyed. Enter and Escape reach
 * eventFilter from every child, so they act as Ok and Abort wherever the focus is.
 */
#include "editors/Askpass.h"

#include "editors/Editval.h"
#include "editors/StoredPassword.h"
#include "language/Win32msg.h"
#include "ui_Askpass.h"

#include <QKeyEvent>
#include <QStyle>

namespace kvr4 {

namespace {

// The installed prompt, not owned here; while null, AskPassword shows the dialog.
IPasswordPrompt* gPrompt = nullptr;

void wipe(QString& s) {
    if (!s.isEmpty()) {
        // The byte count is characters times QChar size: 8 characters give 16 bytes.
        WipeBytes(s.data(), static_cast<std::size_t>(s.size()) * sizeof(QChar));
    }
    s.clear();
}

} // namespace

IPasswordPrompt* SetPasswordPrompt(IPasswordPrompt* prompt) {
    IPasswordPrompt* previous = gPrompt;
    gPrompt = prompt;
    return previous;
}

int AskPassword(const QString& first, QWidget* parent) {
    int result = kPasswordGivenUp;
    if (gPrompt != nullptr) {
        result = gPrompt->Ask(first, parent);
    } else {
        TAskPassForm form(first, parent);
        form.exec();
        result = form.Result;
    }
    // Closing the window after a failed attempt counts as giving up.
    return result == kPasswordConfirmed ? kPasswordConfirmed : kPasswordGivenUp;
}

TAskPassForm::TAskPassForm(const QString& first, QWidget* parent)
    : TLangDialog(parent), ui_(std::make_unique<Ui::AskPassForm>()), first_(first) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    ui_->Image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(size, size));
    ui_->Second->setEditType(etString);
    ui_->Second->setEditMaxChars(static_cast<int>(kPasswordChars));
    ui_->Ok->setDefault(true);
    connect(ui_->Ok, &QPushButton::clicked, this, &TAskPassForm::OkClick);
    connect(ui_->Abort, &QPushButton::clicked, this, &TAskPassForm::AbortClick);
    // The window sees Enter and Escape before any of its controls.
    for (QWidget* w : findChildren<QWidget*>()) {
        w->installEventFilter(this);
    }
}

TAskPassForm::~TAskPassForm() {
    // The text is copied out so that the copy can be wiped once the field is emptied.
    QString second = ui_->Second->text();
    ui_->Second->ShowText(QString());
    wipe(second);
    wipe(first_);
}

void TAskPassForm::showEvent(QShowEvent* event) {
    TLangDialog::showEvent(event);
    // Each showing starts with an empty, focused field.
    ui_->Second->ShowText(QString());
    ui_->Second->setFocus(Qt::OtherFocusReason);
}

bool TAskPassForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OkClick();
            return true;
        }
        if (key == Qt::Key_Escape) {
            AbortClick();
            return true;
        }
    }
    return TLangDialog::eventFilter(watched, event);
}

void TAskPassForm::OkClick() {
    // The first entry comes without the blanks at its ends; the second is taken alike.
    // Letter case and the blanks inside count.
    QString second = ui_->Second->text();
    // With first_ "abc", typing " abc " matches, but "ABC" or "a bc" does not.
    const bool same = second.trimmed() == first_;
    ui_->Second->ShowText(QString());
    wipe(second);
    if (same) {
        Result = kPasswordConfirmed;
        accept();
        return;
    }
    // Closing the window while this is set counts as giving up in AskPassword.
    Result = kPasswordDiffers;
    Warning("tsAskPassWrong");
    ui_->Second->setFocus(Qt::OtherFocusReason);
}

void TAskPassForm::AbortClick() {
    Result = kPasswordGivenUp;
    reject();
}

} // namespace kvr4

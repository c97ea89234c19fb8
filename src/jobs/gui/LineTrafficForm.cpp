/*
 * Shows a snapshot of line traffic in a read-only text field set in a fixed-pitch font, with a
 * line count and, when the log lost its end, a closing note. On request it writes the same lines
 * to a text file. The default constructor copies the last job's log and truncation flag once, when
 * the window is built. Saving first asks the installed chooser, or the file dialog when none is
 * installed. It then replaces the target file atomically and warns with a named reason when that
 * fails.
 */
#include "jobs/gui/LineTrafficForm.h"

#include "jobs/gui/DesktopJob.h"
#include "language/TextLookup.h"
#include "language/Win32msg.h"
#include "params/FileMessages.h"
#include "platform/AtomicFile.h"

#include "ui_LineTrafficForm.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>

namespace kvr4 {

namespace {

// Function-local static, so it exists before any caller needs it; it stays empty until
// SetSaveFileChooser installs one.
TSaveFileChooser& chooser() {
    static TSaveFileChooser c;
    return c;
}

QString toQt(const std::string& s) {
    return QString::fromStdString(s);
}

// Hex columns line up only in a fixed-pitch font. Where the platform names none (a bare
// X server, the offscreen platform) the font configuration's "monospace" is asked for.
QFont fixedFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!QFontInfo(font).fixedPitch()) {
        font.setFamilies({QStringLiteral("monospace"), QStringLiteral("DejaVu Sans Mono")});
        font.setStyleHint(QFont::TypeWriter);
    }
    return font;
}

} // namespace

TSaveFileChooser SetSaveFileChooser(TSaveFileChooser c) {
    // The old chooser is moved out before the new one is moved in, so a test can hand the returned
    // value back to restore it.
    TSaveFileChooser previous = std::move(chooser());
    chooser() = std::move(c);
    return previous;
}

TLineTrafficForm::TLineTrafficForm(const std::vector<std::string>& lines, bool truncated,
                                   QWidget* parent)
    : TLangDialog(parent), Ui_(new Ui::TLineTrafficForm), Lines_(lines), Truncated_(truncated) {
    // setupUi creates ltText, ltSave and ltClose, so it must run before the font and connections
    // below touch them.
    Ui_->setupUi(this);
    Ui_->ltText->setFont(fixedFont());
    connect(Ui_->ltSave, &QPushButton::clicked, this, [this] { SaveAsText(); });
    connect(Ui_->ltClose, &QPushButton::clicked, this, &QDialog::accept);
    PlugTexts();
    Fill();
}

// Reads LastJobLog once; a job run while this window is open does not change what it shows.
TLineTrafficForm::TLineTrafficForm(QWidget* parent)
    : TLineTrafficForm(LastJobLog(), LastJobLogTruncated(), parent) {}

TLineTrafficForm::~TLineTrafficForm() = default;

void TLineTrafficForm::Fill() {
    QStringList text;
    // One slot more than the lines, for the truncation note.
    text.reserve(static_cast<qsizetype>(Lines_.size()) + 1);
    for (const std::string& line : Lines_) {
        text << toQt(line);
    }
    if (Truncated_) {
        text << toQt(LanguageStr("ltTruncated"));
    }
    Ui_->ltText->setPlainText(text.join(QLatin1Char('\n')));
    Ui_->ltText->setPlaceholderText(toQt(LanguageStr("ltEmpty")));
    Ui_->ltCount->setText(toQt(
        FormatMessageText(LanguageStr("ltCount"), {static_cast<std::int64_t>(Lines_.size())})));
    // An empty log cannot be saved from the window; SaveAsText still works when called directly.
    Ui_->ltSave->setEnabled(!Lines_.empty());
}

bool TLineTrafficForm::SaveAsText() {
    const QString caption = toQt(LanguageStr("ltSaveCaption"));
    const QString filter = toQt(LanguageStr("ltFilter"));
    const QString suggested = QStringLiteral("kvr4-line.txt");
    QString file;
    if (chooser()) {
        file = chooser()(this, caption, suggested, filter);
    } else {
        file = QFileDialog::getSaveFileName(this, caption, suggested, filter);
    }
    // An empty name means the user cancelled: nothing is written and the result is false.
    if (file.isEmpty()) {
        return false;
    }
    std::string text;
    // Every line, the last included, ends in '\n', so two lines give "a\nb\n".
    for (const std::string& line : Lines_) {
        text += line;
        text += '\n';
    }
    if (Truncated_) {
        text += LanguageStr("ltTruncated") + "\n";
    }
    const std::string path = file.toStdString();
    FileFailure failure;
    if (ReplaceFileAtomically(path, text, {}, &failure) != wcOk) {
        // The message names the cause: a missing folder, no permission, a full disk.
        if (!failure) {
            // Runs only when the atomic write gave no reason; frOther is the last resort, so the
            // warning always names some reason.
            failure = CheckWritableTarget(path);
        }
        if (!failure) {
            failure.reason = eFileReason::frOther;
        }
        Warning("ltSaveError", {path, FileReasonText(failure)});
        return false;
    }
    return true;
}

void ShowLineTraffic(QWidget* parent) {
    TLineTrafficForm form(parent);
    form.exec();
}

} // namespace kvr4

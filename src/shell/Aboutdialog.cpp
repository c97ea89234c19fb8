/*
 * Builds the about window and fills it each time it is shown. The constructor enlarges and bolds
 * the title, bolds the issue label, sets the icon and a vertical gradient background, and wires OK
 * to accept. showEvent runs FormShow before the base show. FormShow writes the issue line from the
 * program file's modification time and the build version, then memory, user, computer, screen
 * size, title font family and Qt version, and fixes the window to its fitted size.
 */
#include "shell/Aboutdialog.h"

#include "language/Win32lib.h"
#include "platform/FileSystem.h"
#include "platform/SystemFacts.h"
#include "ui_Aboutdialog.h"

#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QLinearGradient>
#include <QPalette>
#include <QScreen>
#include <QtGlobal>

namespace kvr4 {

std::string IssueLine(const std::string& modificationText, const std::string& version) {
    std::string date = modificationText;
    // For "dd.MM.yyyy hh:mm:ss" the last blank is the one before the time, so the line reads
    // "Ausgabe: dd.MM.yyyy - Build " plus the version. An empty text gives "Ausgabe: - Build ".
    const std::size_t blank = date.rfind(' ');
    // Without a blank the whole text would go; its first character stays.
    date = blank == std::string::npos ? date.substr(0, 1) : date.substr(0, blank + 1);
    return "Ausgabe: " + date + "- Build " + version;
}

TAboutForm::TAboutForm(QWidget* parent)
    : TLangDialog(parent), Ui_(std::make_unique<Ui::TAboutForm>()) {
    Ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    QFont big = Ui_->Label1->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    Ui_->Label1->setFont(big);
    QFont bold = Ui_->Stand->font();
    bold.setBold(true);
    Ui_->Stand->setFont(bold);
    Ui_->Icon->setPixmap(QIcon(":/icons/app/kvr4par.svg").pixmap(64, 64));
    // The background panel: a soft texture of light shades.
    QPalette p = Ui_->Panel->palette();
    QLinearGradient g(0, 0, 0, 400);
    g.setColorAt(0, QColor(246, 248, 251));
    g.setColorAt(1, QColor(222, 230, 240));
    p.setBrush(QPalette::Window, g);
    Ui_->Panel->setPalette(p);
    connect(Ui_->Ok, &QPushButton::clicked, this, &QDialog::accept);
}

TAboutForm::~TAboutForm() = default;

void TAboutForm::showEvent(QShowEvent* event) {
    FormShow();
    TLangDialog::showEvent(event);
}

void TAboutForm::FormShow() {
    const QFileInfo program(QString::fromStdString(ProgramFilePath()));
    // Without the program file the text is empty, and the issue line carries no date.
    const QString modified =
        program.exists() ? program.lastModified().toString("dd.MM.yyyy hh:mm:ss") : QString();
    Ui_->Stand->setText(QString::fromStdString(IssueLine(modified.toStdString(), KVR4_VERSION)));
    Ui_->albMem->setText(QString::number(TotalMemoryKb()) + " kB");
    Ui_->albUser->setText(QString::fromStdString(LoggedOnUser()));
    Ui_->albPC->setText(QString::fromStdString(ComputerName()));
    // With no primary screen the label keeps its text from the window definition.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize s = screen->size();
        Ui_->albScreen->setText(QString("%1 x %2").arg(s.width()).arg(s.height()));
    }
    Ui_->albFont->setText(QFontDatabase::systemFont(QFontDatabase::TitleFont).family());
    Ui_->albComCtl->setText(QString::fromLatin1(qVersion()));
    adjustSize();
    // Fixing the size after adjustSize fits the window to this show's texts and stops the user
    // resizing it.
    setFixedSize(sizeHint());
}

} // namespace kvr4

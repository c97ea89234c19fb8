#include "jobs/gui/AuftragForm.h"

#include "ui_AuftragForm.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStyle>

// Resources of a static library are registered by hand (outside any namespace).
static void initJobResources() {
    Q_INIT_RESOURCE(jobs);
}

namespace kvr4 {

TAuftragForm::TAuftragForm(QWidget* parent) : TLangDialog(parent), Ui_(new Ui::TAuftragForm) {
    initJobResources();
    Ui_->setupUi(this);
    // A dialog frame with a title but no buttons in it: the job ends by itself or by Abort.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    Ui_->Image->setPixmap(QPixmap(QStringLiteral(":/icons/jobs/auftrag.png")));
    // Room for a status line of two lines: the longer German texts wrap on narrow fonts.
    Ui_->asInfo->setMinimumHeight(2 * Ui_->asInfo->fontMetrics().lineSpacing());
    connect(Ui_->Abort, &QPushButton::clicked, this, &TAuftragForm::reject);
    Status_.setInterval(100);
    connect(&Status_, &QTimer::timeout, this, &TAuftragForm::StatusTimer);
    FitSize();
}

// 416 x 154 pixels is the window's size. Where the texts of the language in use, the font
// or the title need more, the window is as large as its layout and its title ask; the user
// cannot resize it.
void TAuftragForm::FitSize() {
    const QSize size = sizeHint()
                           .expandedTo(QSize(416, 154))
                           .expandedTo(QSize(TitleBarWidth(this), 0))
                           .expandedTo(minimumSizeHint());
    if (size != this->size() || minimumSize() != maximumSize()) {
        setFixedSize(size);
    }
}

TAuftragForm::~TAuftragForm() = default;

void TAuftragForm::RunModal(TAuftragMonitor& monitor) {
    Monitor_ = &monitor;
    Started_ = false;
    exec();
    Status_.stop();
    // Closed some other way (the dialog's parent went away): nothing may keep running.
    if (!monitor.Finished()) {
        monitor.Abort();
    }
    Monitor_ = nullptr;
}

void TAuftragForm::Hide() {
    hide();
}

void TAuftragForm::showEvent(QShowEvent* e) {
    TLangDialog::showEvent(e);
    if (Started_ || Monitor_ == nullptr) {
        return;
    }
    Started_ = true;
    FitSize();
    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    Monitor_->Show();
    Draw(Monitor_->View());
    Status_.start();
    // The first tick at once: a port that could not be opened is reported without delay.
    QTimer::singleShot(0, this, &TAuftragForm::StatusTimer);
}

void TAuftragForm::StatusTimer() {
    if (Monitor_ == nullptr || InTick_) {
        return;
    }
    InTick_ = true;
    // Tick may show the outcome message, which runs an event loop of its own.
    const bool ended = Monitor_->Tick();
    InTick_ = false;
    if (ended) {
        Status_.stop();
        accept();
        return;
    }
    Draw(Monitor_->View());
}

void TAuftragForm::reject() {
    // An abort while a tick shows the outcome message has nothing left to abort.
    if (Monitor_ != nullptr && !InTick_) {
        Status_.stop();
        Monitor_->Abort();
    }
    if (!InTick_) {
        TLangDialog::reject();
    }
}

namespace {

// A bar never shows a position equal to or above its maximum: the last step of a job is
// never reached on the bar, and a full bar would claim a job done that still runs.
void setBar(QProgressBar* bar, int max, int pos) {
    max = std::max(max, 1); // a maximum of 0 makes Qt show a busy bar
    if (bar->maximum() != max) {
        bar->setMaximum(max);
    }
    if (pos >= 0 && pos < max) {
        bar->setValue(pos);
    }
}

QString toQt(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

void TAuftragForm::Draw(const TAuftragView& view) {
    if (!view.Caption.empty()) {
        setWindowTitle(toQt(view.Caption));
        Ui_->asGesamt->setText(toQt(view.Gesamt));
        Ui_->asActuell->setText(toQt(view.Actuell));
        Ui_->Abort->setText(toQt(view.AbortText));
        FitSize();
    }
    Ui_->asInfo->setText(toQt(view.Info));
    setBar(Ui_->MainProgress, view.MainMax, view.MainPos);
    setBar(Ui_->ActProgress, view.ActMax, view.ActPos);
}

} // namespace kvr4

#include "shell/Appmain.h"

#include "jobs/gui/DesktopJob.h"
#include "jobs/gui/LineTrafficForm.h"
#include "language/Settings.h"
#include "language/TextLookup.h"
#include "language/Win32lib.h"
#include "language/Win32msg.h"
#include "language/gui/LanguageMenu.h"
#include "params/ParamFile.h"
#include "platform/FileSystem.h"
#include "shell/Aboutdialog.h"
#include "shell/FileTypeRegistration.h"
#include "shell/PortsDialog.h"
#include "shell/Recovery.h"
#include "shell/ReportPrint.h"
#include "ui_Appmain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QScreen>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <cstring>

// Resources compiled into a static library are registered by hand.
static void initResources() {
    Q_INIT_RESOURCE(actions);
    Q_INIT_RESOURCE(app);
}

namespace kvr4 {

namespace {

// The mode list's item data and the setting "Adapter": the mode as the header word.
int modeData(AdapterMode mode) {
    return static_cast<int>(HeaderModeValue(mode));
}

constexpr const char* kSection = "Application";

QString qt(const std::string& s) {
    return QString::fromStdString(s);
}

// Menus whose disabled items can carry the highlight, as they do on other desktops. A menu
// opened from the keyboard highlights its first item: with a set open the Adapter menu's
// first enabled item would be Write, and Alt+A, Enter would write to the adapter at once.
// Here the highlight rests on the disabled Read, and Enter does nothing.
class TMenuStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_Menu_AllowActiveAndDisabled) {
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// The line height of the desktop's usual font (DejaVu Sans 9 pt) that the window's design
// size of 632 x 434 pixels was drawn for; a taller font scales the design size with it.
constexpr int kDesignLineHeight = 15;

} // namespace

TAppForm::TAppForm(TCommandLine commandLine, QWidget* parent)
    : TLangForm(parent), Ui_(std::make_unique<Ui::TAppForm>()),
      CommandLine_(std::move(commandLine)) {
    initResources();
    Ui_->setupUi(this);
    setWindowIcon(QIcon(":/icons/app/kvr4par.svg"));

    // The menu items carry their own captions and hints; each runs its command and follows
    // the command's enabled state.
    const std::pair<QAction*, QAction*> items[] = {
        {Ui_->mNew, Ui_->aNew},
        {Ui_->mOpen, Ui_->aOpen},
        {Ui_->mSave, Ui_->aSave},
        {Ui_->mSaveAs, Ui_->aSaveAs},
        {Ui_->mClose, Ui_->aClose},
        {Ui_->mImport, Ui_->aImport},
        {Ui_->mExport, Ui_->aExport},
        {Ui_->mQuitt, Ui_->aQuitt},
        {Ui_->mRead, Ui_->aRead},
        {Ui_->mWrite, Ui_->aWrite},
        {Ui_->mHelpBook, Ui_->aHelp},
        {Ui_->mAbout, Ui_->aAbout},
        {Ui_->mPorts, Ui_->aPorts},
        {Ui_->mLineTraffic, Ui_->aLineTraffic},
        {Ui_->mCompare, Ui_->aCompare},
        {Ui_->mHistory, Ui_->aHistory},
        {Ui_->mPrintReport, Ui_->aPrintReport},
    };
    for (const auto& [item, action] : items) {
        item->setIcon(action->icon());
        connect(item, &QAction::triggered, action, &QAction::trigger);
        connect(action, &QAction::changed, item,
                [item, action] { item->setEnabled(action->isEnabled()); });
    }
    // The usual keys of the desktop belong to the commands; the menu items show them.
    const std::pair<QAction*, QKeySequence> keys[] = {
        {Ui_->aNew, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {Ui_->aOpen, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {Ui_->aSave, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {Ui_->aQuitt, QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    for (const auto& [action, key] : keys) {
        action->setShortcut(key);
    }
    for (const auto& [item, action] : items) {
        if (!action->shortcut().isEmpty()) {
            item->setShortcut(action->shortcut());
            item->setShortcutContext(Qt::WidgetShortcut); // shown, not a second owner
            addAction(action);
        }
    }
    // Ctrl+W belongs to the editor's window, whose closing is Close; the item shows it.
    Ui_->mClose->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    Ui_->mClose->setShortcutContext(Qt::WidgetShortcut);
    MenuStyle_ = new TMenuStyle;
    MenuStyle_->setParent(this);
    for (QMenu* menu : {Ui_->mDatei, Ui_->mAdapter, Ui_->mHelp}) {
        menu->setStyle(MenuStyle_);
    }

    connect(Ui_->aNew, &QAction::triggered, this, &TAppForm::aNewExecute);
    connect(Ui_->aOpen, &QAction::triggered, this, &TAppForm::aOpenExecute);
    connect(Ui_->aSave, &QAction::triggered, this, &TAppForm::aSaveExecute);
    connect(Ui_->aSaveAs, &QAction::triggered, this, &TAppForm::aSaveAsExecute);
    connect(Ui_->aClose, &QAction::triggered, this, &TAppForm::aCloseExecute);
    connect(Ui_->aImport, &QAction::triggered, this, &TAppForm::aImportExecute);
    connect(Ui_->aExport, &QAction::triggered, this, &TAppForm::aExportExecute);
    connect(Ui_->aQuitt, &QAction::triggered, this, &TAppForm::aQuittExecute);
    connect(Ui_->aRead, &QAction::triggered, this, &TAppForm::aReadExecute);
    connect(Ui_->aWrite, &QAction::triggered, this, &TAppForm::aWriteExecute);
    connect(Ui_->aHelp, &QAction::triggered, this, &TAppForm::aHelpExecute);
    connect(Ui_->aAbout, &QAction::triggered, this, &TAppForm::aAboutExecute);
    connect(Ui_->aPorts, &QAction::triggered, this, &TAppForm::aPortsExecute);
    connect(Ui_->aLineTraffic, &QAction::triggered, this, &TAppForm::aLineTrafficExecute);
    // Verify after writing: a checked command, its menu item following it both ways.
    connect(Ui_->mVerify, &QAction::triggered, Ui_->aVerify, &QAction::setChecked);
    connect(Ui_->aVerify, &QAction::toggled, Ui_->mVerify, &QAction::setChecked);
    connect(Ui_->aVerify, &QAction::toggled, this, &TAppForm::aVerifyExecute);
    connect(Ui_->aCompare, &QAction::triggered, this, &TAppForm::aCompareExecute);
    connect(Ui_->aHistory, &QAction::triggered, this, &TAppForm::aHistoryExecute);
    connect(Ui_->aPrintReport, &QAction::triggered, this, &TAppForm::aPrintReportExecute);

    // Tool buttons are named after their keys, which give their hints.
    const std::pair<QAction*, const char*> buttons[] = {
        {Ui_->aNew, "tbNew"}, {Ui_->aOpen, "tbOpen"}, {Ui_->aSave, "tbSave"},
        {Ui_->aRead, "tbRx"}, {Ui_->aWrite, "tbTx"},
    };
    for (const auto& [action, name] : buttons) {
        if (QWidget* b = Ui_->AppToolBar->widgetForAction(action)) {
            b->setObjectName(name);
            b->setProperty(kClassProperty, "TToolButton");
        }
    }
    Ui_->AppToolBar->addSeparator();
    ComSelect_ = new QComboBox(Ui_->AppToolBar);
    ComSelect_->setObjectName("ComSelect");
    // 80 pixels hold "COM1" with the arrow at the application font's size; a wider font
    // needs more, so the width follows the contents.
    ComSelect_->setMinimumWidth(80);
    ComSelect_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Ui_->AppToolBar->addWidget(ComSelect_);
    Ui_->AppToolBar->addSeparator();
    AdapterSelect_ = new QComboBox(Ui_->AppToolBar);
    AdapterSelect_->setObjectName("AdapterSelect");
    AdapterSelect_->setMinimumWidth(202);
    AdapterSelect_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The window definition's items; replaced when the window is shown.
    AdapterSelect_->addItem("KVR4 RK512-Protokoll", 1);
    AdapterSelect_->addItem("KVR4 Dirururozev", 2);
    Ui_->AppToolBar->addWidget(AdapterSelect_);
    connect(ComSelect_, &QComboBox::activated, this, &TAppForm::ComSelectChange);
    connect(AdapterSelect_, &QComboBox::activated, this, &TAppForm::AdapterSelectChange);

    // The status bar shows the hint of whatever is under the mouse.
    Ui_->AppStatus->setSizeGripEnabled(false);
    // What the user must not miss stays in the status bar beside the hints: no port to use,
    // or the outcome of the last write.
    StatusNote_ = new QLabel(Ui_->AppStatus);
    StatusNote_->setObjectName("AppStatusNote");
    Ui_->AppStatus->addWidget(StatusNote_, 1);
    ComSelect_->installEventFilter(this);
    AdapterSelect_->installEventFilter(this);
    Identity_ = new QLabel(Ui_->AppStatus);
    Identity_->setObjectName("stIdentity");
    Ui_->AppStatus->addPermanentWidget(Identity_);

    Ui_->ClientArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Ui_->ClientArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    StartUp_ = new QTimer(this);
    StartUp_->setObjectName("StartUp");
    StartUp_->setSingleShot(true);
    StartUp_->setInterval(250);
    connect(StartUp_, &QTimer::timeout, this, &TAppForm::StartUpTimer);

    Documents_ = new TDocumentController(*this, this);
    Ports_ = new TPortSelection([this] { return Settings(); }, this);

    JobRunner_ = RunDesktopJob;
    HelpOpener_ = [](const std::string& file) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(qt(file)));
    };

    // Fixed border, system menu and minimise only. The client area of 632 x 434 pixels is
    // the starting size; the window grows when an editor needs more room in this font.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    FitToFont();
    UpdateCommandStates();
}

// The client area of 632 x 434 pixels, scaled with a taller font, and never narrower than
// the menu and the tool bar; the window keeps this size whenever no editor needs more.
QSize TAppForm::BaseSize() const {
    const double scale = std::max(1.0, fontMetrics().height() / double(kDesignLineHeight));
    const int width = std::max({static_cast<int>(632 * scale), menuBar()->sizeHint().width(),
                                Ui_->AppToolBar->sizeHint().width()});
    return {width, static_cast<int>(434 * scale) + menuBar()->sizeHint().height()};
}

void TAppForm::FitToFont() {
    setFixedSize(BaseSize());
}

TAppForm::~TAppForm() = default;

QMdiArea* TAppForm::ClientArea() const {
    return Ui_->ClientArea;
}

QAction* TAppForm::Action(const char* name) const {
    return findChild<QAction*>(name);
}

std::optional<AdapterMode> TAppForm::CurrentAdapterMode() const {
    const int index = AdapterSelect_->currentIndex();
    if (index < 0) {
        return std::nullopt;
    }
    return AdapterModeOfHeader(AdapterSelect_->itemData(index).toUInt());
}

std::string TAppForm::SelectedPort() const {
    return ComSelect_->currentText().toStdString();
}

std::string TAppForm::Settings() const {
    return AppINIname();
}

void TAppForm::showEvent(QShowEvent* event) {
    TLangForm::showEvent(event);
    if (!Shown_) {
        Shown_ = true;
        // Placed at the centre of the desktop.
        if (const QScreen* s = screen()) {
            move(s->availableGeometry().center() - frameGeometry().center() + pos());
        }
        FormShow();
    }
}

void TAppForm::FormShow() {
    // 1. The stored port.
    Ports_->ReadStoredPort();
    // 2. The stored mode.
    int storedMode = 1;
    if (ReadINIString(Settings(), kSection, "Adapter").empty()) {
        WriteINIString(Settings(), kSection, "Adapter", "1");
    } else {
        storedMode = static_cast<int>(ReadININumber(Settings(), kSection, "Adapter"));
    }
    // 3. No editor; the job engine starts idle.
    Editor_ = nullptr;
    AdapterSelect_->setEnabled(true);
    // 4. The file type.
    StartupRegistration();
    // 5. The language menu.
    BuildLanguageMenu(this, menuBar(), 8);
    if (LanguageMenu != nullptr) {
        LanguageMenu->setStyle(MenuStyle_);
    }
    UpdateHelpFile();
    // 6, 7. Ports and modes.
    BuildPortList();
    BuildModeList(storedMode);
    // The menu bar holds the language menu now and the tool bar its lists.
    FitToFont();
    {
        const QSignalBlocker block(Ui_->aVerify);
        Ui_->aVerify->setChecked(VerifyAfterWriting());
        Ui_->mVerify->setChecked(Ui_->aVerify->isChecked());
    }
    // 8.
    UpdateCommandStates();
    // The mark of a write the last run did not finish, taken before this run can write.
    if (const std::optional<TWriteMark> mark = TakeWriteMark()) {
        CutShortPort_ = mark->Port.empty() ? "?" : mark->Port;
    }
    StartUp_->start();
}

void TAppForm::BuildPortList() {
    Ports_->Probe(ComSelect_->currentText().toStdString());
    ComSelect_->clear();
    for (const std::string& name : Ports_->Ports()) {
        ComSelect_->addItem(qt(name));
    }
    ComSelect_->setCurrentIndex(Ports_->ChosenIndex());
    ShowPortHints();
    UpdateCommandStates();
}

// The hints of the port list, in the current language, from the last probe.
void TAppForm::ShowPortHints() {
    for (int i = 0; i < ComSelect_->count(); ++i) {
        ComSelect_->setItemData(i, qt(Ports_->PortHint(ComSelect_->itemText(i).toStdString())),
                                Qt::ToolTipRole);
    }
    ComSelect_->setToolTip(qt(Ports_->ListToolTip(SelectedPort())));
    ComSelect_->setStatusTip(qt(Ports_->ListHint(SelectedPort())));
    ShowStatusNote();
}

// No port to use outranks the outcome of the last write.
void TAppForm::ShowStatusNote() {
    if (ComSelect_->count() == 0) {
        StatusNote_->setText(qt(LanguageStr("NoPorts")));
    } else {
        StatusNote_->setText(WriteDone_ ? qt(LanguageStr("bnReady")) : QString());
    }
}

void TAppForm::BuildModeList(int storedMode) {
    AdapterSelect_->clear();
    // Each item carries its mode as the header word (the settings file stores it so too).
    AdapterSelect_->addItem(qt(LanguageStr("Adapter_1")), modeData(AdapterMode::Rk512));
    AdapterSelect_->addItem(qt(LanguageStr("Adapter_2")), modeData(AdapterMode::Ts));
    AdapterSelect_->setCurrentIndex(0);
    const int index = AdapterSelect_->findData(storedMode);
    if (index >= 0) {
        AdapterSelect_->setCurrentIndex(index);
    }
    AdapterSelect_->setToolTip(qt(LanguageStr("AdapterSelect")));
    AdapterSelect_->setStatusTip(AdapterSelect_->toolTip());
}

void TAppForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && Shown_) {
        const std::optional<AdapterMode> mode = CurrentAdapterMode();
        BuildModeList(mode ? modeData(*mode) : 0);
        ShowPortHints();
        FitToFont();
        ShowIdentity(LastIdentity_);
        if (!Document().DocumentOpen) {
            SetCaptionSuffix({});
        }
    }
    TLangForm::changeEvent(event);
}

void TAppForm::ComSelectChange(int) {
    Ports_->StoreChoice(SelectedPort(), CurrentAdapterMode());
    ShowPortHints();
}

void TAppForm::AdapterSelectChange(int) {
    const std::optional<AdapterMode> mode = CurrentAdapterMode();
    WriteINIString(Settings(), kSection, "Adapter",
                   std::to_string(mode ? HeaderModeValue(*mode) : 0));
    UpdateCommandStates();
}

void TAppForm::UpdateCommandStates() {
    const bool d = Document().DocumentOpen;
    const bool ts = CurrentAdapterMode() == AdapterMode::Ts;
    Ui_->aNew->setEnabled(!d);
    Ui_->aOpen->setEnabled(!d);
    // Read and Write need a port that can be opened.
    const bool port = ComSelect_->count() > 0;
    Ui_->aRead->setEnabled(!d && port);
    Ui_->aSave->setEnabled(d);
    Ui_->aSaveAs->setEnabled(d);
    Ui_->aClose->setEnabled(d);
    Ui_->aWrite->setEnabled(d && port);
    Ui_->aImport->setEnabled(!d && ts);
    Ui_->aExport->setEnabled(d && ts);
    // The port mapping can change only while no job and no set would be affected.
    Ui_->aPorts->setEnabled(!d);
    Ui_->aCompare->setEnabled(d);
    Ui_->aPrintReport->setEnabled(d);
    EnableLanguageMenu(this, !d);
}

bool TAppForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter) {
        if (auto* w = qobject_cast<QWidget*>(watched)) {
            ShowHint(w->statusTip());
        }
    } else if (event->type() == QEvent::Leave) {
        ShowHint({});
    } else if (event->type() == QEvent::Close && watched == EditorWindow_ && !ClosingEditor_) {
        // The user closes the editor window: that is Close of the set, with its questions.
        event->ignore();
        QTimer::singleShot(0, this, [this] { CloseEditor(true); });
        return true;
    }
    return TLangForm::eventFilter(watched, event);
}

void TAppForm::ShowHint(const QString& hint) {
    if (hint.isEmpty()) {
        Ui_->AppStatus->clearMessage();
    } else {
        Ui_->AppStatus->showMessage(hint);
    }
}

void TAppForm::SetCaptionSuffix(const std::string& suffix) {
    const std::string base = LanguageStr("AppForm");
    setWindowTitle(qt(suffix.empty() ? base : base + " - " + suffix));
}

// ------------------------------------------------------------------ editor window

void TAppForm::OpenEditor(AdapterMode mode) {
    const int index = AdapterSelect_->findData(modeData(mode));
    if (index >= 0) {
        AdapterSelect_->setCurrentIndex(index);
    }
    AdapterSelect_->setEnabled(false);
    UpdateCommandStates();
    if (EditorWindow_) {
        ClosingEditor_ = true;
        EditorWindow_->close();
        ClosingEditor_ = false;
    }
    Editor_ = CreateParamEditor(mode, Document().Record, *this);
    if (Editor_ == nullptr) {
        return;
    }
    auto* sub = new QMdiSubWindow;
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWidget(Editor_);
    sub->setWindowTitle(Editor_->windowTitle());
    sub->setWindowIcon(windowIcon());
    sub->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    sub->installEventFilter(this);
    Ui_->ClientArea->addSubWindow(sub);
    EditorWindow_ = sub;
    Editor_->LoadFields();
    sub->adjustSize();
    sub->move(Editor_->InitialPosition());
    // The main window grows when the editor needs more room than the client area has.
    const QRect frame = sub->frameGeometry();
    const QSize have = Ui_->ClientArea->viewport()->size();
    const int wider = frame.right() + 8 - have.width();
    const int higher = frame.bottom() + 8 - have.height();
    if (wider > 0 || higher > 0) {
        setFixedSize(width() + std::max(0, wider), height() + std::max(0, higher));
    }
    sub->show();
    Editor_->setFocus();
    Documents_->MarkSaved();
}

void TAppForm::CloseEditor(bool fromEditor) {
    if (fromEditor) {
        // Closing the editor window is the Close command.
        aCloseExecute();
        return;
    }
    if (EditorWindow_) {
        ClosingEditor_ = true;
        EditorWindow_->close();
        ClosingEditor_ = false;
    }
    EditorWindow_ = nullptr;
    Editor_ = nullptr;
    // The room an editor needed goes with it.
    FitToFont();
}

bool TAppForm::ValidateOpenEditor() {
    return Editor_ == nullptr || Editor_->ValidateEditor();
}

void TAppForm::StoreOpenEditor() {
    if (Editor_ != nullptr) {
        Editor_->StoreFields();
    }
}

// ------------------------------------------------------------------ the document's view

void TAppForm::EnableModeChoice(bool on) {
    AdapterSelect_->setEnabled(on);
}

void TAppForm::CloseEditorWindow() {
    CloseEditor(false);
}

void TAppForm::ForgetWriteOutcome() {
    WriteDone_ = false;
    ShowStatusNote();
}

bool TAppForm::HasEditor() const {
    return Editor_ != nullptr;
}

bool TAppForm::ValidateEditor() {
    return ValidateOpenEditor();
}

void TAppForm::StoreEditor() {
    StoreOpenEditor();
}

bool TAppForm::EditorHasPendingInput() {
    return Editor_ != nullptr && Editor_->HasPendingInput();
}

QWidget* TAppForm::DialogParent() {
    return this;
}

// ------------------------------------------------------------------ document commands

void TAppForm::aNewExecute() {
    Documents_->New();
}

void TAppForm::aOpenExecute() {
    Documents_->Open();
}

void TAppForm::aSaveExecute() {
    Documents_->Save();
}

void TAppForm::aSaveAsExecute() {
    Documents_->SaveAs();
}

void TAppForm::aCloseExecute() {
    Documents_->Close();
}

void TAppForm::aImportExecute() {
    Documents_->Import();
}

void TAppForm::aExportExecute() {
    Documents_->Export();
}

void TAppForm::aQuittExecute() {
    close();
}

void TAppForm::closeEvent(QCloseEvent* event) {
    if (!Documents_->ConfirmDiscard()) {
        event->ignore();
        return;
    }
    event->accept();
    TLangForm::closeEvent(event);
}

// ------------------------------------------------------------------ adapter commands

bool TAppForm::RunJob(bool write) {
    const std::optional<AdapterMode> mode = CurrentAdapterMode();
    if (!mode) {
        return false;
    }
    const TDesktopJob job = !write                      ? TDesktopJob::Read
                            : Ui_->aVerify->isChecked() ? TDesktopJob::Verify
                                                        : TDesktopJob::Write;
    JobRunning_ = true;
    const TJobOutcome outcome =
        JobRunner_(job, *mode, Document().Record, SelectedPort(),
                   write ? Document().CurrentFileName : std::string(), this);
    JobRunning_ = false;
    ShowIdentity(outcome.Identity);
    // A verification that found the adapter holding other values shows them side by side.
    if (job == TDesktopJob::Verify && !outcome.Differences.empty()) {
        ShowAdapterComparison(this, Document().Record, outcome.ReadBack, *mode, outcome.Differences,
                              outcome.Identity);
    }
    return outcome.Ok;
}

void TAppForm::ShowIdentity(const TAdapterIdentity& identity) {
    LastIdentity_ = identity;
    Identity_->setText(qt(IdentityStatusText(identity)));
}

void TAppForm::aReadExecute() {
    const std::optional<AdapterMode> mode = CurrentAdapterMode();
    if (!Ports_->HavePort()) {
        return;
    }
    std::memset(&Document().Record, 0, sizeof(ParamSetRecord));
    if (mode == AdapterMode::Ts) {
        Document().Record.Ts.TsVersion = kTsVersion;
    }
    if (!RunJob(false)) {
        return;
    }
    Document().DocumentOpen = true;
    Document().CurrentFileName.clear();
    UpdateCommandStates();
    SetCaptionSuffix(LanguageStr("AppReadParam"));
    AdapterSelect_->setEnabled(false);
    if (mode) { // a job ran, so there is one
        OpenEditor(*mode);
    }
}

void TAppForm::aWriteExecute() {
    if (!ValidateOpenEditor()) {
        return;
    }
    StoreOpenEditor();
    if (!Ports_->HavePort()) {
        return;
    }
    WriteDone_ = false;
    ShowStatusNote();
    if (EditorWindow_) {
        EditorWindow_->showMinimized();
    }
    // A mark that outlives the program when the write does not come to its end.
    BeginWriteMark(SelectedPort(), Document().CurrentFileName);
    const bool written = RunJob(true);
    if (written || !Terminating_) {
        EndWriteMark();
    }
    if (EditorWindow_) {
        EditorWindow_->showNormal();
        // Back where the check left it (the page control), not in the first field.
        if (Editor_ != nullptr && Editor_->PageControl() != nullptr) {
            Editor_->PageControl()->setFocus(Qt::OtherFocusReason);
        }
    }
    if (written) {
        // A write that succeeded says so in both modes: the RK512 job shows its note
        // itself, the DiruRurozev job ends silently.
        if (CurrentAdapterMode() == AdapterMode::Ts) {
            Info("bnReady");
        }
        WriteDone_ = true;
        ShowStatusNote();
    }
}

void TAppForm::aHelpExecute() {
    if (AppHelpFile().empty()) {
        UpdateHelpFile();
    }
    if (AppHelpFile().empty()) {
        Warning("NoHelp");
    } else if (!HelpOpener_(AppHelpFile())) {
        // Without xdg-open the file reaches no browser, even where one is installed.
        const bool launcher = !QStandardPaths::findExecutable("xdg-open").isEmpty();
        Warning(launcher ? "NoHelpViewer" : "NoHelpOpener", MsgArgs{AppHelpFile()});
    }
}

void TAppForm::aAboutExecute() {
    TAboutForm about(this);
    about.exec();
}

void TAppForm::aPortsExecute() {
    if (ShowPortsDialog(this)) {
        BuildPortList();
    }
}

void TAppForm::aLineTrafficExecute() {
    ShowLineTraffic(this);
}

void TAppForm::aVerifyExecute(bool on) {
    SetVerifyAfterWriting(on);
}

void TAppForm::aCompareExecute() {
    const std::optional<AdapterMode> mode = CurrentAdapterMode();
    if (!mode || !ValidateOpenEditor()) {
        return;
    }
    StoreOpenEditor();
    const TJobOutcome outcome = JobRunner_(TDesktopJob::Compare, *mode, Document().Record,
                                           SelectedPort(), Document().CurrentFileName, this);
    ShowIdentity(outcome.Identity);
    if (outcome.Ok) {
        ShowAdapterComparison(this, Document().Record, outcome.ReadBack, *mode, outcome.Differences,
                              outcome.Identity);
    }
}

void TAppForm::aHistoryExecute() {
    ShowHistoryWindow(this);
}

void TAppForm::aPrintReportExecute() {
    if (!ValidateOpenEditor()) {
        return;
    }
    StoreOpenEditor();
    PrintReport(this, Document().Record, CurrentAdapterMode(), Document().CurrentFileName);
}

// ------------------------------------------------------------------ start-up timer

void TAppForm::StartUpTimer() {
    StartUp_->stop();
    if (!CutShortPort_.empty()) {
        Warning("WriteCutShort", MsgArgs{CutShortPort_});
    }
    if (!LoadFromCommandLine(CommandLine_)) {
        Documents_->OfferRecovery();
    }
    StartupDone_ = true;
}

bool TAppForm::LoadFromCommandLine(const TCommandLine& commandLine) {
    bool loaded = false;
    for (const std::string& option : commandLine.Options) {
        if (option == "LOAD" && !commandLine.FileArg.empty() && !loaded &&
            FileExists(commandLine.FileArg)) {
            loaded = ReadParamFile(commandLine.FileArg, Document().Record);
        }
    }
    if (loaded) {
        Document().DocumentOpen = true;
        Document().CurrentFileName.clear();
        UpdateCommandStates();
        SetCaptionSuffix(LanguageStr("AppReadParam"));
        AdapterSelect_->setEnabled(false);
        // A set of neither mode opens no editor and is not written: there is no mode to
        // write it in.
        if (const auto mode = AdapterModeOfHeader(Document().Record.Header.AdapterMode)) {
            OpenEditor(*mode);
            QApplication::processEvents();
            QThread::msleep(50);
            aWriteExecute();
        }
    }
    return loaded;
}

// ------------------------------------------------------------------ program hooks

void TAppForm::HandOver(const TCommandLine& commandLine) {
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
    if (commandLine.Has("LOAD") && !commandLine.FileArg.empty()) {
        TakeHandOver(commandLine);
    }
}

void TAppForm::TakeHandOver(const TCommandLine& commandLine) {
    if (Terminating_) {
        return;
    }
    // Still starting, or a job, a question or a file choice is open: taken once it is over.
    if (!StartupDone_ || JobRunning_ || QApplication::activeModalWidget() != nullptr) {
        QTimer::singleShot(250, this, [this, commandLine] { TakeHandOver(commandLine); });
        return;
    }
    if (Document().DocumentOpen) {
        // Writing the file would replace the set that is open: the user closes it first.
        Warning("HandOverSetOpen", MsgArgs{commandLine.FileArg});
        return;
    }
    LoadFromCommandLine(commandLine);
}

void TAppForm::EndBySignal() {
    if (Terminating_) {
        return;
    }
    Terminating_ = true;
    Documents_->KeepForNextStart(JobRunning_);
    // Ends every event loop, the progress window's too: its job is then aborted as by Abort,
    // and no question or message opened after this waits for an answer.
    QCoreApplication::exit(0);
}

} // namespace kvr4

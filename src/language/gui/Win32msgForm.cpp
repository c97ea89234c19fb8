#include "language/gui/Win32msgForm.h"

#include "language/TextLookup.h"
#include "language/gui/HeadLabel.h"
#include "support/gui/TabcompMemo.h"
#include "ui_Win32msgForm.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QWindow>

#include <algorithm>
#include <array>

// The icons are compiled into the library; a static library needs them registered.
static void initMessageIcons() {
    Q_INIT_RESOURCE(msg);
}

namespace kvr4 {

namespace {

// Design figures of the window, in pixels: the client area before it is sized to its
// text, and the places of the text control and the buttons in it.
constexpr int kClientWidth = 336;
constexpr int kClientHeight = 136;
constexpr int kContentTop = 40; // icon and panel
constexpr int kPanelLeft = 64;
constexpr int kPanelWidth = 257;
constexpr int kPanelHeight = 40;
constexpr int kMemoLeft = 16; // inside the panel
constexpr int kMemoTop = 12;
constexpr int kMemoWidth = 225;
constexpr int kMemoHeight = 16;
constexpr int kButtonsBelowContent = 56; // buttons at top 96
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 24;
constexpr int kButtonGap = 8;
constexpr int kEdge = 16; // right of Button1, below the buttons, left of the icon
// The layout breaks a text that is not narrower than its room: a measured line gets this
// much to spare, so that it stays on one line.
constexpr int kLineSlack = 8;
constexpr const char* kTabStops = "4, 8, 12, 16";
constexpr int kTabStopCount = 4;

QString qt(const std::string& s) {
    return QString::fromStdString(s);
}

// The height of the platform's menu bar in the application font.
int menuBarHeight(const QFont& headerFont) {
    QMenuBar bar;
    bar.addMenu(QStringLiteral("X"));
    return std::max(bar.sizeHint().height(), QFontMetrics(headerFont).height() + 4);
}

} // namespace

TWin32msgForm::TWin32msgForm(QWidget* parent)
    : TLangDialog(parent), ui(std::make_unique<Ui::TWin32msgForm>()) {
    initMessageIcons();
    ui->setupUi(this);
    // No title bar and no border: the window draws its own raised frame. Without a main
    // window to keep it above, it stays on top by itself.
    Qt::WindowFlags flags = Qt::Dialog | Qt::FramelessWindowHint;
    if (parent == nullptr) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    setWindowFlags(flags);
    setModal(true);
    // The window and its text use the application font, the desktop's default font (on
    // Debian DejaVu Sans 9 pt), not a fixed dialog font: the design figures are minimums,
    // and the window grows where this font needs more room for a text in either language.
    ui->Panel->setAutoFillBackground(true);
    QPalette memoPalette = ui->Memo->palette();
    memoPalette.setColor(QPalette::Base, ui->Panel->palette().color(QPalette::Window));
    ui->Memo->setPalette(memoPalette);
    for (QPushButton* button : {ui->Button1, ui->Button2, ui->Button3}) {
        connect(button, &QPushButton::clicked, this,
                [this, button] { ButtonClick(button->property("tag").toInt()); });
    }
    PlugTexts();
}

TWin32msgForm::~TWin32msgForm() = default;

void TWin32msgForm::SetMessage(const MessageRequest& request) {
    Kind_ = request.kind;
    Icon_ = request.icon;
    Order_ = request.order;
    Text_ = request.text;
    Answer_ = dlgAbort;
}

QColor TWin32msgForm::HeaderColor(TMSGforms kind) {
    switch (kind) {
    case dlgStop:
    case dlgWarning:
        return {255, 0, 0};
    case dlgInfo:
        return {0, 0, 255};
    case dlgQuestion:
        return {0, 128, 0};
    }
    return {0, 0, 255};
}

QPixmap TWin32msgForm::IconPixmap(TMSGicons icon) {
    static constexpr std::array<const char*, 10> kNames = {
        nullptr,     "MSG_STOP", "MSG_INFO", "MSG_WARNING", "MSG_QUESTION",
        "MSG_ERROR", "MSG_HELP", "MSG_LAMP", "MSG_SETUP",   "MSG_NOTE"};
    if (icon == msgDefault || icon >= kNames.size()) {
        return {};
    }
    initMessageIcons();
    return QPixmap(QStringLiteral(":/msg/%1.png").arg(QLatin1String(kNames[icon])));
}

// The width a segment of the text takes on screen: tab escapes move on to the next tab
// stop, "\\" is one backslash.
int TWin32msgForm::textWidth(const std::string& segment) const {
    const QFontMetrics fm(ui->Memo->font());
    const int average = fm.averageCharWidth();
    int x = 0;
    int column = 0;
    std::string part;
    auto nextColumn = [&] {
        x += fm.horizontalAdvance(qt(part));
        part.clear();
        if (!HasTab_) {
            return;
        }
        if (column < kTabStopCount) {
            ++column;
            x = std::max(x, column * 4 * average);
        } else {
            x += fm.horizontalAdvance(QLatin1Char(' ')); // beyond the last stop: a blank
        }
    };
    for (std::size_t i = 0; i < segment.size(); ++i) {
        const char c = segment[i];
        if (c == '\\' && i + 1 < segment.size() && segment[i + 1] == '\\') {
            part += '\\';
            ++i;
        } else if (c == '\\' && i + 1 < segment.size() && segment[i + 1] == 't') {
            nextColumn();
            ++i;
        } else if (c == '\t') {
            nextColumn();
        } else if (c != '\r') {
            part += c;
        }
    }
    return x + fm.horizontalAdvance(qt(part));
}

void TWin32msgForm::CheckInfo() {
    HasTab_ = Text_.find("\\t") != std::string::npos || Text_.find('\t') != std::string::npos;
    LineCount_ = 1;
    RequiredWidth_ = 0;
    const bool breaks = Text_.find("\\n") != std::string::npos ||
                        Text_.find("\\p") != std::string::npos ||
                        Text_.find('\n') != std::string::npos;
    if (!breaks) {
        // One line: as wide as it is, but never wider than the limit (a longer line wraps).
        RequiredWidth_ = textWidth(Text_) + kLineSlack;
        if (RequiredWidth_ > kMaxTextWidth) {
            RequiredWidth_ = kMaxTextWidth;
            ++LineCount_;
        }
        return;
    }
    const std::string text = Text_ + "\\n";
    const int indent = HasTab_ ? 4 * QFontMetrics(ui->Memo->font()).averageCharWidth() : 0;
    std::size_t start = 0;
    bool indented = false; // the segment follows a "\n": it starts at the first tab stop
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool escape = text[i] == '\\' && i + 1 < text.size();
        if (escape && text[i + 1] == '\\') {
            ++i;
            continue;
        }
        const bool lineEnd =
            (escape && (text[i + 1] == 'n' || text[i + 1] == 'p')) || text[i] == '\n';
        if (!lineEnd) {
            continue;
        }
        const int width =
            (indented ? indent : 0) + textWidth(text.substr(start, i - start)) + kLineSlack;
        RequiredWidth_ = std::max(RequiredWidth_, width);
        if (RequiredWidth_ > kMaxTextWidth) {
            RequiredWidth_ = kMaxTextWidth;
            ++LineCount_; // this segment will wrap
        }
        const std::size_t length = text[i] == '\n' ? 1 : 2;
        indented = length == 2 && text[i + 1] == 'n';
        start = i + length;
        if (text.size() - start > 3) {
            ++LineCount_;
        }
        i = start - 1;
    }
}

void TWin32msgForm::setButtons() {
    auto set = [](QPushButton* button, const char* key) {
        button->setText(qt(LanguageStr(key)));
        button->setVisible(true);
        button->setFocusPolicy(Qt::StrongFocus);
    };
    auto hide = [](QPushButton* button) {
        button->setVisible(false);
        button->setFocusPolicy(Qt::NoFocus); // not a tab stop
    };
    if (Kind_ != dlgQuestion || Order_ == dlgDefault) {
        // A question without an order is never asked by the program; it shows the one
        // button of a note, which answers dlgAbort.
        set(ui->Button1, "mgOk");
        hide(ui->Button2);
        hide(ui->Button3);
        return;
    }
    const bool yesFirst = Order_ == dlgYesNo || Order_ == dlgYesNoAbort;
    set(ui->Button1, yesFirst ? "mgYes" : "mgNo");
    set(ui->Button2, yesFirst ? "mgNo" : "mgYes");
    if (Order_ == dlgYesNoAbort || Order_ == dlgNoYesAbort) {
        set(ui->Button3, "mgAbort");
    } else {
        hide(ui->Button3);
    }
}

void TWin32msgForm::FormShow() {
    // Header, icon, colours and buttons by kind.
    const int headerHeight = menuBarHeight(ui->Header->font());
    ui->Image->setPixmap(
        IconPixmap(Icon_ == msgDefault ? static_cast<TMSGicons>(Kind_ + 1) : Icon_));
    ui->Header->SetStartColor(HeaderColor(Kind_));
    static constexpr std::array<const char*, 4> kHeaderKeys = {"mhStop", "mhInfo", "mhWarning",
                                                               "mhQuestion"};
    ui->Header->setText(qt(LanguageStr(kHeaderKeys[Kind_ <= dlgQuestion ? Kind_ : dlgInfo])));
    setWindowTitle(ui->Header->text());
    setButtons();

    // The text: measured, then laid out in the text control at the width it needs.
    CheckInfo();
    TExtMemo* memo = ui->Memo;
    memo->Clear();
    memo->SetWordWrap(emControlWidth);
    memo->SetMeasure(emAverage);
    int extra = 0;
    int memoWidth = kMemoWidth;
    if (memoWidth < RequiredWidth_) {
        extra = RequiredWidth_ - memoWidth;
        memoWidth = RequiredWidth_;
    }
    memo->resize(memoWidth, kMemoHeight);
    memo->SetValues(HasTab_ ? kTabStops : "");
    memo->SetIdent(HasTab_); // a "\n" continues at the first tab stop
    LineCount_ = memo->Add(qt(Text_));
    if (LineCount_ > kMaxVisibleLines) {
        memoWidth += kScrollBarRoom;
        extra += kScrollBarRoom;
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    } else {
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    const int lineHeight = memo->LineHeight();
    const int memoHeight = std::clamp(LineCount_, 1, kMaxVisibleLines) * lineHeight;
    // The panel keeps its margins around the text, whatever the font's line height.
    const int grow = std::max(0, memoHeight - kMemoHeight);

    // Buttons: at least the design size, larger where a caption needs it.
    const std::array<QPushButton*, 3> buttons = {ui->Button1, ui->Button2, ui->Button3};
    int buttonWidth = kButtonWidth;
    int buttonHeight = kButtonHeight;
    int buttonCount = 0;
    for (QPushButton* button : buttons) {
        if (!button->isHidden()) {
            buttonWidth = std::max(buttonWidth, button->sizeHint().width());
            buttonHeight = std::max(buttonHeight, button->sizeHint().height());
            ++buttonCount;
        }
    }

    // The width: the text's, then as much more as the header caption or the buttons need.
    int width = kClientWidth + extra;
    const int headerNeeds = ui->Header->CaptionWidth() + 6;
    const int buttonsNeed =
        kPanelLeft + buttonCount * buttonWidth + (buttonCount - 1) * kButtonGap + kEdge;
    const int widen = std::max({0, headerNeeds - width, buttonsNeed - width});
    width += widen;
    extra += widen;

    // A header taller than the design's moves the content down.
    const int top = std::max(kContentTop, 3 + headerHeight + 14);
    ui->Header->setGeometry(3, 3, width - 6, headerHeight);
    ui->Image->setGeometry(kEdge, top, 32, 32);
    ui->Panel->setGeometry(kPanelLeft, top, kPanelWidth + extra, kPanelHeight + grow);
    memo->setGeometry(kMemoLeft, kMemoTop, memoWidth, memoHeight);
    // Appending scrolled the still small control to its last line: show the first.
    memo->moveCursor(QTextCursor::Start);
    memo->verticalScrollBar()->setValue(0);
    const int buttonTop = top + kButtonsBelowContent + grow;
    int right = width - kEdge;
    for (QPushButton* button : buttons) { // Button1 is the rightmost
        button->setGeometry(right - buttonWidth, buttonTop, buttonWidth, buttonHeight);
        right -= buttonWidth + kButtonGap;
    }
    setFixedSize(width, buttonTop + buttonHeight + kEdge);
    centreOnMainWindow();
    // Tab runs left to right, as the buttons are read; Button1, the rightmost, has the focus.
    setTabOrder(ui->Button3, ui->Button2);
    setTabOrder(ui->Button2, ui->Button1);
    ui->Button1->setFocus();
}

void TWin32msgForm::centreOnMainWindow() {
    QWidget* main = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    QScreen* screen = main != nullptr ? main->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
    const QPoint centre = main != nullptr ? main->frameGeometry().center() : area.center();
    QRect frame(QPoint(), size());
    frame.moveCenter(centre);
    if (area.isValid()) { // keep the whole window on the screen
        frame.moveLeft(std::clamp(frame.left(), area.left(),
                                  std::max(area.left(), area.right() + 1 - frame.width())));
        frame.moveTop(std::clamp(frame.top(), area.top(),
                                 std::max(area.top(), area.bottom() + 1 - frame.height())));
    }
    move(frame.topLeft());
}

void TWin32msgForm::ButtonClick(int tag) {
    if (Kind_ == dlgQuestion) {
        switch (Order_) {
        case dlgYesNo:
            if (tag == 1 || tag == 2) {
                Answer_ = tag == 1 ? dlgYes : dlgNo;
            }
            break;
        case dlgNoYes:
            if (tag == 1 || tag == 2) {
                Answer_ = tag == 1 ? dlgNo : dlgYes;
            }
            break;
        case dlgYesNoAbort:
            Answer_ = tag == 1 ? dlgYes : tag == 2 ? dlgNo : dlgAbort;
            break;
        case dlgNoYesAbort:
            Answer_ = tag == 1 ? dlgNo : tag == 2 ? dlgYes : dlgAbort;
            break;
        case dlgDefault:
            Answer_ = dlgAbort;
            break;
        }
    }
    accept();
}

void TWin32msgForm::showEvent(QShowEvent* event) {
    if (!Shown_) {
        Shown_ = true;
        FormShow();
    }
    TLangDialog::showEvent(event);
}

void TWin32msgForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) {
        TLangDialog::keyPressEvent(event);
        return;
    }
    // Escape gives the cautious answer: "No" or "Abort"; a note simply closes.
    event->accept();
    if (Kind_ != dlgQuestion) {
        ButtonClick(1);
        return;
    }
    switch (Order_) {
    case dlgYesNo:
        ButtonClick(2);
        break;
    case dlgNoYes:
        ButtonClick(1);
        break;
    case dlgYesNoAbort:
    case dlgNoYesAbort:
        ButtonClick(3);
        break;
    case dlgDefault:
        break;
    }
}

// Without a title bar the window is moved by dragging it anywhere outside its text and
// buttons: the window manager moves it where it can, else the window follows the mouse.
void TWin32msgForm::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        TLangDialog::mousePressEvent(event);
        return;
    }
    event->accept();
    Dragging_ = windowHandle() == nullptr || !windowHandle()->startSystemMove();
    DragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TWin32msgForm::mouseMoveEvent(QMouseEvent* event) {
    if (Dragging_ && (event->buttons() & Qt::LeftButton)) {
        event->accept();
        move(event->globalPosition().toPoint() - DragOffset_);
        return;
    }
    TLangDialog::mouseMoveEvent(event);
}

void TWin32msgForm::mouseReleaseEvent(QMouseEvent* event) {
    Dragging_ = false;
    TLangDialog::mouseReleaseEvent(event);
}

void TWin32msgForm::paintEvent(QPaintEvent* event) {
    TLangDialog::paintEvent(event);
    // A raised frame around the borderless window.
    QPainter p(this);
    const int r = width() - 1;
    const int b = height() - 1;
    p.setPen(Qt::white);
    p.drawLine(1, 1, r - 1, 1);
    p.drawLine(1, 1, 1, b - 1);
    p.setPen(QColor(128, 128, 128));
    p.drawLine(1, b - 1, r - 1, b - 1);
    p.drawLine(r - 1, 1, r - 1, b - 1);
    p.setPen(Qt::black);
    p.drawLine(0, b, r, b);
    p.drawLine(r, 0, r, b);
}

} // namespace kvr4

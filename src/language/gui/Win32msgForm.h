#pragma once
// TWin32msgForm: the program's own message window. A borderless window with a coloured
// header, an icon, the message text in a tabbed text control and one to three buttons,
// sized to its text. One is created for each message and shown modally.

#include "language/Win32msg.h"
#include "language/gui/Langform.h"

#include <QColor>
#include <QPixmap>
#include <QPoint>

#include <memory>
#include <string>

namespace Ui {
class TWin32msgForm;
}

class QPushButton;

namespace kvr4 {

class TExtMemo;
class THeadLabel;

class TWin32msgForm : public TLangDialog {
    Q_OBJECT
public:
    explicit TWin32msgForm(QWidget* parent = nullptr);
    ~TWin32msgForm() override;

    // The message: kind, icon, button order and its text (looked up and formatted, the
    // escapes not yet expanded). Set before the window is shown.
    void SetMessage(const MessageRequest& request);

    TMSGanswer Answer() const { return Answer_; }

    // Layout values of the text, measured when the window is shown (CheckInfo).
    bool HasTab() const { return HasTab_; }
    int LineCount() const { return LineCount_; }
    int RequiredWidth() const { return RequiredWidth_; }

    // The header colour of a kind of message.
    static QColor HeaderColor(TMSGforms kind);
    // The picture of an icon (msgDefault has none).
    static QPixmap IconPixmap(TMSGicons icon);

    // A text is never laid out wider than this; longer lines wrap.
    static constexpr int kMaxTextWidth = 400;
    // At most this many lines are shown at once; more scroll.
    static constexpr int kMaxVisibleLines = 21;
    // Room for the vertical scroll bar of a text with more lines.
    static constexpr int kScrollBarRoom = 20;

    // What a button with this tag (1 to 3) does: sets the answer of a question and
    // closes the window.
    void ButtonClick(int tag);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void FormShow();
    void CheckInfo();
    void setButtons();
    void centreOnMainWindow();
    int textWidth(const std::string& segment) const;

    std::unique_ptr<Ui::TWin32msgForm> ui;
    TMSGforms Kind_ = dlgInfo;
    TMSGicons Icon_ = msgDefault;
    TMSGprior Order_ = dlgDefault;
    TMSGanswer Answer_ = dlgAbort;
    std::string Text_;
    bool HasTab_ = false;
    int LineCount_ = 1;
    int RequiredWidth_ = 0;
    bool Shown_ = false;
    bool Dragging_ = false;
    QPoint DragOffset_;
};

} // namespace kvr4

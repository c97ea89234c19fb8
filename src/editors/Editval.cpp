#include "editors/Editval.h"

#include "language/Win32msg.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <cstring>
#include <map>

namespace kvr4 {

namespace {

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Hands every change of the text to the edit before it is taken; a refused change is
// undone by the line edit itself, whichever way it came (keys, input method, paste, drop).
class InputGate : public QValidator {
public:
    explicit InputGate(TEditN* edit) : QValidator(edit), edit_(edit) {}
    State validate(QString& input, int& /*pos*/) const override {
        return edit_->AcceptInput(input) ? Acceptable : Invalid;
    }

private:
    TEditN* edit_;
};

} // namespace

bool IsLatin1Storable(char32_t c) {
    return c <= 0xFF && !isControl(c);
}

QString DescribeCharacter(char32_t c) {
    const QString code =
        QStringLiteral("U+%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
    const bool printable = !isControl(c) && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (!printable) {
        return code;
    }
    return QStringLiteral("'%1' (%2)").arg(QString::fromUcs4(&c, 1), code);
}

std::optional<char32_t> FirstUnstorable(const QString& text) {
    for (const char32_t c : text.toUcs4()) {
        if (!IsLatin1Storable(c)) {
            return c;
        }
    }
    return std::nullopt;
}

// ------------------------------------------------------------------------------- TEditN

TEditN::TEditN(QWidget* parent) : QLineEdit(parent) {
    setValidator(new InputGate(this));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) { committed_ = t; });
    ApplyColours(false);
    ApplyLengthLimit();
}

TEditN::~TEditN() = default;

void TEditN::setEditType(TEditTypes type) {
    codec_.setType(type);
    ApplyLengthLimit();
}

void TEditN::setEditFormat(TEditFormat format) {
    codec_.setFormat(format);
    ApplyLengthLimit();
}

void TEditN::ApplyLengthLimit() {
    if (!codec_.IsIntegerKind()) {
        if (codec_.Type() != etString) {
            setMaxLength(32767);
        }
        return;
    }
    setMaxLength(codec_.MaxLength());
}

void TEditN::ApplyColours(bool focused) {
    QPalette p = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Base, focused ? EditColorOnFocus : EditColorNoneFocus);
        p.setColor(group, QPalette::Text, focused ? EditFontOnFocus : EditFontNoneFocus);
    }
    setPalette(p);
}

// Numbers take only the characters of their format and drop everything else without a
// word. Text must fit a single-byte record field: a character that ISO 8859-1 cannot
// hold is refused with a message naming it, never replaced or dropped silently. A
// character that was in the text already (a control byte loaded from a file) does not
// block further editing.
bool TEditN::AcceptInput(const QString& input) const {
    if (fromCode_) {
        return true;
    }
    if (codec_.IsIntegerKind() || codec_.Type() == etFloat) {
        return std::all_of(input.begin(), input.end(),
                           [this](QChar c) { return codec_.CharacterAllowed(c); });
    }
    if (maxChars_ > 0 && input.size() > maxChars_ && input.size() > committed_.size()) {
        // One character more than fits is what a full field ignores; more at once is a paste
        // or a drop, which must not lose its end silently.
        if (input.size() - committed_.size() > 1) {
            ScheduleTooLong();
        }
        return false;
    }
    std::map<char32_t, int> before;
    for (const char32_t c : committed_.toUcs4()) {
        if (!IsLatin1Storable(c)) {
            ++before[c];
        }
    }
    for (const char32_t c : input.toUcs4()) {
        if (!IsLatin1Storable(c) && --before[c] < 0) {
            ScheduleRefusal(c);
            return false;
        }
    }
    return true;
}

// The message is shown after the key has been handled: a modal window must not open in
// the middle of the line edit's own change.
void TEditN::ScheduleRefusal(char32_t c) const {
    if (refusalPending_) {
        return;
    }
    refusalPending_ = true;
    const std::string what = DescribeCharacter(c).toStdString();
    QTimer::singleShot(0, this, [this, what] {
        refusalPending_ = false;
        Warning("NotLatin1", {what});
    });
}

void TEditN::ScheduleTooLong() const {
    if (tooLongPending_) {
        return;
    }
    tooLongPending_ = true;
    const std::int64_t chars = maxChars_;
    QTimer::singleShot(0, this, [this, chars] {
        tooLongPending_ = false;
        Warning("TextTooLong", {chars});
    });
}

void TEditN::setEditMaxChars(int chars) {
    maxChars_ = chars < 0 ? 0 : chars;
    // The line edit's own limit would cut a paste before the check sees it.
    setMaxLength(32767);
}

std::optional<std::int64_t> TEditN::IntegerValue() const {
    return codec_.ParseInteger(text());
}

void TEditN::ShowText(const QString& value) {
    fromCode_ = true;
    setText(value);
    fromCode_ = false;
}

void TEditN::ShowInteger(std::int64_t value) {
    lastInteger_ = value;
    ShowText(codec_.FormatInteger(value));
}

bool TEditN::IsDataValid() const {
    return codec_.IsValid(text());
}

bool TEditN::SetPtrToData(std::uint8_t* location, std::size_t width) {
    Unbind();
    if (location == nullptr || codec_.IsPlainText()) {
        return false;
    }
    if (codec_.Type() == etString) {
        if (width == 0) {
            return false;
        }
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(location, 0, width));
        const std::size_t length =
            end != nullptr ? static_cast<std::size_t>(end - location) : width;
        location_ = location;
        width_ = width;
        setEditMaxChars(static_cast<int>(width - 1));
        ShowText(QString::fromLatin1(reinterpret_cast<const char*>(location),
                                     static_cast<qsizetype>(std::min(length, width - 1))));
        return true;
    }
    if (width != codec_.KindWidth()) {
        return false;
    }
    location_ = location;
    width_ = width;
    if (codec_.Type() == etFloat) {
        double v = 0;
        std::memcpy(&v, location, sizeof v);
        ShowText(codec_.FormatFloat(v));
        return true;
    }
    std::int64_t value = 0;
    switch (codec_.Type()) {
    case etByte: {
        std::uint8_t v = 0;
        std::memcpy(&v, location, 1);
        value = v;
        break;
    }
    case etWord: {
        std::uint16_t v = 0;
        std::memcpy(&v, location, 2);
        value = v;
        break;
    }
    case etShort: {
        std::int16_t v = 0;
        std::memcpy(&v, location, 2);
        value = v;
        break;
    }
    case etDWord: {
        std::uint32_t v = 0;
        std::memcpy(&v, location, 4);
        value = v;
        break;
    }
    default: {
        std::int32_t v = 0;
        std::memcpy(&v, location, 4);
        value = v;
        break;
    }
    }
    ShowInteger(value);
    return true;
}

void TEditN::Unbind() {
    location_ = nullptr;
    width_ = 0;
}

bool TEditN::GetDataToPtr() const {
    if (location_ == nullptr || !IsDataValid()) {
        return false;
    }
    if (codec_.Type() == etString) {
        const QString t = text();
        if (FirstUnstorable(t)) {
            return false; // only a control byte from a file gets here: keep the field as it was
        }
        const QByteArray bytes = t.toLatin1();
        std::memset(location_, 0, width_);
        std::memcpy(location_, bytes.constData(),
                    std::min(static_cast<std::size_t>(bytes.size()), width_ - 1));
        return true;
    }
    if (codec_.Type() == etFloat) {
        const double v = codec_.ParseFloat(text()).value_or(0.0);
        std::memcpy(location_, &v, sizeof v);
        return true;
    }
    const std::int64_t v = *codec_.ParseInteger(text());
    switch (width_) {
    case 1: {
        const auto b = static_cast<std::uint8_t>(v);
        std::memcpy(location_, &b, 1);
        break;
    }
    case 2: {
        const auto w = static_cast<std::uint16_t>(v);
        std::memcpy(location_, &w, 2);
        break;
    }
    default: {
        const auto d = static_cast<std::uint32_t>(v);
        std::memcpy(location_, &d, 4);
        break;
    }
    }
    return true;
}

void TEditN::IncStep() {
    Step(true);
}

void TEditN::DecStep() {
    Step(false);
}

void TEditN::Step(bool up) {
    const auto v = codec_.Step(text(), lastInteger_, up);
    if (!v) {
        return;
    }
    ShowInteger(*v);
    setFocus(Qt::OtherFocusReason);
}

void TEditN::Enter() {
    entered_ = true;
    ApplyColours(true);
    entryText_ = text().left(255);
    if (codec_.IsIntegerKind()) {
        ApplyLengthLimit();
    }
    if (const auto v = codec_.ParseInteger(text())) {
        lastInteger_ = *v;
    }
}

void TEditN::TakeFocus() {
    setFocus(Qt::OtherFocusReason);
    if (hasFocus() && !entered_) {
        Enter();
    }
}

// Leaving tidies the text by kind: letter case for text, numbers shown again in their
// format ("0042" becomes "42").
void TEditN::TidyText() {
    const auto tidied = codec_.Tidy(text());
    if (!tidied) {
        return;
    }
    if (tidied->Integer) {
        ShowInteger(*tidied->Integer);
    } else {
        ShowText(tidied->Text);
    }
}

void TEditN::LeaveField() {
    entered_ = false;
    ApplyColours(false);
    TidyText();
    if (!IsDataValid()) {
        ShowText(entryText_);
        emit OnError(this);
    }
    emit OnExit(this);
}

void TEditN::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (!entered_) {
        Enter();
    }
}

// Leaving means moving to another control of the window. Another window taking over (a
// message, a drop-down list) is no exit; neither is a field that is being hidden: the
// editor checks fields on a page that is turned away, and closing it checks nothing.
//
// A menu opened by keyboard (Alt, Alt+letter, F10) takes the focus for the menu bar: no exit
// either, so that a menu opens whatever the field holds; the focus comes back when it closes.
void TEditN::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
        reason == Qt::MenuBarFocusReason || !isVisible()) {
        return;
    }
    QWidget* next = QApplication::focusWidget();
    if (reason == Qt::MouseFocusReason && entered_ && next != nullptr && next->isAncestorOf(this)) {
        KeepFocusFrom(next);
        return;
    }
    if (entered_) {
        LeaveField();
    }
}

// A button that takes the focus by Tab only (the editors' Save and Send) is clicked without
// the field being left on the press: the command that the click runs checks the field
// itself, once its release has arrived, so that a prompt or a warning of the check cannot
// swallow the click.
void TEditN::KeepFocusFrom(QWidget* ancestor) {
    QPointer<QWidget> from(ancestor);
    QTimer::singleShot(0, this, [this, from] {
        if (from != nullptr && QApplication::focusWidget() == from && entered_ && isVisible()) {
            setFocus(Qt::OtherFocusReason);
        }
    });
}

void TEditN::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        // Back to the entry text; the window still sees the key (a cancel button).
        if (entered_) {
            ShowText(entryText_);
        }
        event->ignore();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->ignore(); // for the window's default button
        return;
    }
    if (codec_.IsIntegerKind() && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (key == Qt::Key_Up) {
            IncStep();
            return;
        }
        if (key == Qt::Key_Down) {
            DecStep();
            return;
        }
    }
    if (keyByTab_ != QLatin1Char('\t') && event->text().size() == 1 &&
        event->text().at(0) == keyByTab_) {
        focusNextChild();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// ------------------------------------------------------------------------------- TEditUD

TEditUD::TEditUD(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (auto [button, arrow, name] :
         {std::tuple{up_, Qt::UpArrow, "qt_up"}, std::tuple{down_, Qt::DownArrow, "qt_down"}}) {
        button->setObjectName(QLatin1String(name));
        button->setArrowType(arrow);
        button->setAutoRepeat(true);
        // The buttons never take the focus: the edit stays entered while it is stepped.
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        button->setFixedWidth(18);
        layout->addWidget(button);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    connect(up_, &QToolButton::clicked, this, [this] {
        if (associate_ != nullptr) {
            associate_->IncStep();
        }
    });
    connect(down_, &QToolButton::clicked, this, [this] {
        if (associate_ != nullptr) {
            associate_->DecStep();
        }
    });
}

void TEditUD::setAssociate(TEditN* edit) {
    associate_ = edit;
    if (edit != nullptr) {
        setFixedHeight(edit->sizeHint().height());
    }
}

} // namespace kvr4

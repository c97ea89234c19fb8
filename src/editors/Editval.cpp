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
#include <limits>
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

std::optional<std::int64_t> parseDecimalBound(const QString& text) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<std::int64_t>(v) : std::nullopt;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'a' && u <= 'f') {
        return u - 'a' + 10;
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    return -1;
}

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
    type_ = type;
    ApplyLengthLimit();
}

void TEditN::setEditFormat(TEditFormat format) {
    format_ = format;
    ApplyLengthLimit();
}

void TEditN::SetRange(std::int64_t min, std::int64_t max) {
    min_ = QString::number(min);
    max_ = QString::number(max);
}

bool TEditN::IsIntegerKind() const {
    return type_ == etByte || type_ == etWord || type_ == etShort || type_ == etDWord ||
           type_ == etInteger;
}

// Dates, times and the kinds that the owner validates are not parsed here: they are
// carried as text, always valid, and cannot be bound to the record.
bool TEditN::IsPlainText() const {
    return type_ >= etDate;
}

std::size_t TEditN::KindWidth() const {
    switch (type_) {
    case etByte:
        return 1;
    case etWord:
    case etShort:
        return 2;
    case etDWord:
    case etInteger:
        return 4;
    case etFloat:
        return 8;
    default:
        return 0;
    }
}

std::int64_t TEditN::TypeMin() const {
    switch (type_) {
    case etShort:
        return std::numeric_limits<std::int16_t>::min();
    case etInteger:
        return std::numeric_limits<std::int32_t>::min();
    default:
        return 0;
    }
}

std::int64_t TEditN::TypeMax() const {
    switch (type_) {
    case etByte:
        return std::numeric_limits<std::uint8_t>::max();
    case etWord:
        return std::numeric_limits<std::uint16_t>::max();
    case etShort:
        return std::numeric_limits<std::int16_t>::max();
    case etDWord:
        return std::numeric_limits<std::uint32_t>::max();
    default:
        return std::numeric_limits<std::int32_t>::max();
    }
}

// The most characters a value of the kind needs in the format: for etWord 5 decimal
// digits, 16 binary digits plus two, "0x" and 4 hexadecimal digits, or 4 and "h".
void TEditN::ApplyLengthLimit() {
    if (!IsIntegerKind()) {
        if (type_ != etString) {
            setMaxLength(32767);
        }
        return;
    }
    const int bits = static_cast<int>(KindWidth()) * 8;
    const bool isSigned = TypeMin() < 0;
    int limit = 0;
    switch (format_) {
    case etBin:
        limit = bits + 2;
        break;
    case etHexC:
        limit = bits / 4 + 2;
        break;
    case etHexH:
        limit = bits / 4 + 1;
        break;
    default:
        limit = static_cast<int>(QString::number(TypeMax()).size()) + (isSigned ? 1 : 0);
        break;
    }
    setMaxLength(std::max(limit, lengthAlign_));
}

void TEditN::ApplyColours(bool focused) {
    QPalette p = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Base, focused ? EditColorOnFocus : EditColorNoneFocus);
        p.setColor(group, QPalette::Text, focused ? EditFontOnFocus : EditFontNoneFocus);
    }
    setPalette(p);
}

bool TEditN::CharacterAllowed(QChar c) const {
    const char16_t u = c.unicode();
    const bool digit = u >= '0' && u <= '9';
    if (IsIntegerKind()) {
        switch (format_) {
        case etBin:
            return u == '0' || u == '1';
        case etHexC:
            return hexDigit(c) >= 0 || u == 'x' || u == 'X';
        case etHexH:
            return hexDigit(c) >= 0 || u == 'h' || u == 'H';
        default:
            return digit || (TypeMin() < 0 && u == '-');
        }
    }
    if (type_ == etFloat) {
        return digit || u == '-' || u == '.' || u == ',' || u == 'e' || u == 'E' || u == '+';
    }
    return true;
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
    if (IsIntegerKind() || type_ == etFloat) {
        return std::all_of(input.begin(), input.end(),
                           [this](QChar c) { return CharacterAllowed(c); });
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

std::optional<std::int64_t> TEditN::ParseInteger(const QString& text) const {
    if (!IsIntegerKind()) {
        return std::nullopt;
    }
    const std::uint64_t mask = KindWidth() == 4 ? 0xFFFFFFFFull : (1ull << (KindWidth() * 8)) - 1;
    QString digits = text;
    int base = 10;
    bool negative = false;
    switch (format_) {
    case etBin:
        base = 2;
        break;
    case etHexC:
        base = 16;
        if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
            digits = digits.mid(2);
        }
        break;
    case etHexH:
        base = 16;
        if (digits.endsWith(QLatin1Char('h'), Qt::CaseInsensitive)) {
            digits.chop(1);
        }
        break;
    default:
        if (TypeMin() < 0 && digits.startsWith(QLatin1Char('-'))) {
            negative = true;
            digits = digits.mid(1);
        }
        break;
    }
    if (digits.isEmpty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const QChar c : digits) {
        const int d = hexDigit(c);
        if (d < 0 || d >= base) {
            return std::nullopt;
        }
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        if (value > mask) {
            return std::nullopt; // overflow
        }
    }
    if (base != 10) {
        // Binary and hexadecimal show the bit pattern: a signed kind reads it back as
        // two's complement.
        if (TypeMin() < 0 && (value >> (KindWidth() * 8 - 1)) != 0) {
            return static_cast<std::int64_t>(value) - static_cast<std::int64_t>(mask) - 1;
        }
        return static_cast<std::int64_t>(value);
    }
    const auto v = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    if (v < TypeMin() || v > TypeMax()) {
        return std::nullopt;
    }
    return v;
}

QString TEditN::FormatInteger(std::int64_t value) const {
    const std::uint64_t mask = KindWidth() == 4 ? 0xFFFFFFFFull : (1ull << (KindWidth() * 8)) - 1;
    const auto pattern = static_cast<std::uint64_t>(value) & mask;
    switch (format_) {
    case etBin:
        return QString::number(pattern, 2).rightJustified(lengthAlign_, QLatin1Char('0'));
    case etHexC:
        return QStringLiteral("0x") + QString::number(pattern, 16)
                                          .toUpper()
                                          .rightJustified(lengthAlign_, QLatin1Char('0'));
    case etHexH:
        return QString::number(pattern, 16)
                   .toUpper()
                   .rightJustified(lengthAlign_, QLatin1Char('0')) +
               QLatin1Char('h');
    default: {
        const QString digits = QString::number(value < 0 ? -value : value);
        return (value < 0 ? QStringLiteral("-") : QString()) +
               digits.rightJustified(lengthAlign_, QLatin1Char('0'));
    }
    }
}

std::optional<double> TEditN::ParseFloat(const QString& text) const {
    QString t = text;
    if (format_ != etFloatP) {
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    bool ok = false;
    const double v = t.toDouble(&ok); // QString::toDouble always reads the C locale
    return ok ? std::optional<double>(v) : std::nullopt;
}

QString TEditN::FormatFloat(double value) const {
    QString t = QString::number(value, 'f', precision_);
    if (format_ == etFloatK) {
        t.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    return t;
}

std::optional<std::int64_t> TEditN::IntegerValue() const {
    return ParseInteger(text());
}

void TEditN::ShowText(const QString& value) {
    fromCode_ = true;
    setText(value);
    fromCode_ = false;
}

void TEditN::ShowInteger(std::int64_t value) {
    lastInteger_ = value;
    ShowText(FormatInteger(value));
}

bool TEditN::IsDataValid() const {
    if (type_ == etString || IsPlainText()) {
        return true;
    }
    if (type_ == etFloat) {
        const auto v = ParseFloat(text());
        if (!v) {
            return false;
        }
        bool okMin = false;
        bool okMax = false;
        const double lo = min_.toDouble(&okMin);
        const double hi = max_.toDouble(&okMax);
        return (!okMin || *v >= lo) && (!okMax || *v <= hi);
    }
    const auto v = ParseInteger(text());
    if (!v) {
        return false;
    }
    const std::int64_t lo = parseDecimalBound(min_).value_or(TypeMin());
    const std::int64_t hi = parseDecimalBound(max_).value_or(TypeMax());
    return *v >= lo && *v <= hi;
}

bool TEditN::SetPtrToData(std::uint8_t* location, std::size_t width) {
    Unbind();
    if (location == nullptr || IsPlainText()) {
        return false;
    }
    if (type_ == etString) {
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
    if (width != KindWidth()) {
        return false;
    }
    location_ = location;
    width_ = width;
    if (type_ == etFloat) {
        double v = 0;
        std::memcpy(&v, location, sizeof v);
        ShowText(FormatFloat(v));
        return true;
    }
    std::int64_t value = 0;
    switch (type_) {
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
    if (type_ == etString) {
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
    if (type_ == etFloat) {
        const double v = ParseFloat(text()).value_or(0.0);
        std::memcpy(location_, &v, sizeof v);
        return true;
    }
    const std::int64_t v = *ParseInteger(text());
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

// A step stops at the kind's limits and then at the range. A value outside the range
// after the step is replaced by the nearer end of the range, so that Up from a value
// below the minimum lands on the minimum rather than jumping to the maximum.
void TEditN::Step(bool up) {
    if (stepType_ == etNoStep || !IsIntegerKind()) {
        return;
    }
    const auto step = parseDecimalBound(step_);
    if (!step || *step <= 0) {
        return;
    }
    std::int64_t v = ParseInteger(text()).value_or(lastInteger_);
    if (stepType_ == etTracking) {
        v = up ? (floorDiv(v, *step) + 1) * *step : -(floorDiv(-v, *step) + 1) * *step;
    } else {
        v = up ? v + *step : v - *step;
    }
    v = std::clamp(v, TypeMin(), TypeMax());
    const std::int64_t lo = parseDecimalBound(min_).value_or(TypeMin());
    const std::int64_t hi = parseDecimalBound(max_).value_or(TypeMax());
    if (v > hi) {
        v = hi;
    } else if (v < lo) {
        v = lo;
    }
    ShowInteger(v);
    setFocus(Qt::OtherFocusReason);
}

void TEditN::Enter() {
    entered_ = true;
    ApplyColours(true);
    entryText_ = text().left(255);
    if (IsIntegerKind()) {
        ApplyLengthLimit();
    }
    if (const auto v = ParseInteger(text())) {
        lastInteger_ = *v;
    }
}

void TEditN::TakeFocus() {
    setFocus(Qt::OtherFocusReason);
    if (hasFocus() && !entered_) {
        Enter();
    }
}

void TEditN::TidyText() {
    const QString t = text();
    if (type_ == etString) {
        switch (upLow_) {
        case etUpper:
            ShowText(t.toUpper());
            break;
        case etLower:
            ShowText(t.toLower());
            break;
        case etFirstUp:
            if (!t.isEmpty()) {
                ShowText(t.left(1).toUpper() + t.mid(1));
            }
            break;
        case etNone:
            break;
        }
        return;
    }
    if (IsIntegerKind()) {
        QString s = t;
        if (TypeMin() < 0 && format_ == etDec && s.count(QLatin1Char('-')) == 1 &&
            !s.startsWith(QLatin1Char('-'))) {
            s.remove(QLatin1Char('-'));
            s.prepend(QLatin1Char('-'));
        }
        if (const auto v = ParseInteger(s)) {
            ShowInteger(*v); // "0042" becomes "42"
        }
        return;
    }
    if (type_ == etFloat) {
        if (const auto v = ParseFloat(t)) {
            ShowText(FormatFloat(*v));
        }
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
    if (IsIntegerKind() && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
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

#include "editors/EditvalCodec.h"

#include <algorithm>
#include <limits>

namespace kvr4 {

namespace {

std::optional<std::int64_t> parseDecimalBound(const QString& text) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<std::int64_t>(v) : std::nullopt;
}

// For a positive divisor: the quotient rounded down and rounded up.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) == (b < 0))) {
        ++q;
    }
    return q;
}

// Sum and product that stop at the ends of 64 bits instead of overflowing: a step is
// limited to the kind afterwards, and every kind lies well inside 64 bits, so the stopped
// value gives the same limit the exact one would.
std::int64_t addSaturated(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return r;
}
std::int64_t mulSaturated(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) {
        return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min()
                                  : std::numeric_limits<std::int64_t>::max();
    }
    return r;
}

// The bits of a value of the given width in bytes (a float's 8 take all 64).
std::uint64_t kindMask(std::size_t width) {
    return width >= 8 ? ~0ull : (1ull << (width * 8)) - 1;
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

void EditvalCodec::SetRange(std::int64_t min, std::int64_t max) {
    min_ = QString::number(min);
    max_ = QString::number(max);
}

bool EditvalCodec::IsIntegerKind() const {
    return type_ == etByte || type_ == etWord || type_ == etShort || type_ == etDWord ||
           type_ == etInteger;
}

// Dates, times and the kinds that the owner validates are not parsed here: they are
// carried as text, always valid, and cannot be bound to the record.
bool EditvalCodec::IsPlainText() const {
    return type_ >= etDate;
}

std::size_t EditvalCodec::KindWidth() const {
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

std::int64_t EditvalCodec::TypeMin() const {
    switch (type_) {
    case etShort:
        return std::numeric_limits<std::int16_t>::min();
    case etInteger:
        return std::numeric_limits<std::int32_t>::min();
    default:
        return 0;
    }
}

std::int64_t EditvalCodec::TypeMax() const {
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
int EditvalCodec::MaxLength() const {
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
    return std::max(limit, lengthAlign_);
}

bool EditvalCodec::CharacterAllowed(QChar c) const {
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

std::optional<std::int64_t> EditvalCodec::ParseInteger(const QString& text) const {
    if (!IsIntegerKind()) {
        return std::nullopt;
    }
    const std::uint64_t mask = kindMask(KindWidth());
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

QString EditvalCodec::FormatInteger(std::int64_t value) const {
    const std::uint64_t mask = kindMask(KindWidth());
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

std::optional<double> EditvalCodec::ParseFloat(const QString& text) const {
    QString t = text;
    if (format_ != etFloatP) {
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    bool ok = false;
    const double v = t.toDouble(&ok); // QString::toDouble always reads the C locale
    return ok ? std::optional<double>(v) : std::nullopt;
}

QString EditvalCodec::FormatFloat(double value) const {
    QString t = QString::number(value, 'f', precision_);
    if (format_ == etFloatK) {
        t.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    return t;
}

bool EditvalCodec::IsValid(const QString& text) const {
    if (type_ == etString || IsPlainText()) {
        return true;
    }
    if (type_ == etFloat) {
        const auto v = ParseFloat(text);
        if (!v) {
            return false;
        }
        bool okMin = false;
        bool okMax = false;
        const double lo = min_.toDouble(&okMin);
        const double hi = max_.toDouble(&okMax);
        return (!okMin || *v >= lo) && (!okMax || *v <= hi);
    }
    const auto v = ParseInteger(text);
    if (!v) {
        return false;
    }
    const std::int64_t lo = parseDecimalBound(min_).value_or(TypeMin());
    const std::int64_t hi = parseDecimalBound(max_).value_or(TypeMax());
    return *v >= lo && *v <= hi;
}

// A step stops at the kind's limits and then at the range. A value outside the range
// after the step is replaced by the nearer end of the range, so that Up from a value
// below the minimum lands on the minimum rather than jumping to the maximum.
std::optional<std::int64_t> EditvalCodec::Step(const QString& text, std::int64_t last,
                                               bool up) const {
    if (stepType_ == etNoStep || !IsIntegerKind()) {
        return std::nullopt;
    }
    const auto step = parseDecimalBound(step_);
    if (!step || *step <= 0) {
        return std::nullopt;
    }
    std::int64_t v = ParseInteger(text).value_or(last);
    if (stepType_ == etTracking) {
        // The next multiple of the step above or below the value.
        v = up ? mulSaturated(addSaturated(floorDiv(v, *step), 1), *step)
               : mulSaturated(addSaturated(ceilDiv(v, *step), -1), *step);
    } else {
        v = addSaturated(v, up ? *step : -*step);
    }
    v = std::clamp(v, TypeMin(), TypeMax());
    const std::int64_t lo = parseDecimalBound(min_).value_or(TypeMin());
    const std::int64_t hi = parseDecimalBound(max_).value_or(TypeMax());
    if (v > hi) {
        v = hi;
    } else if (v < lo) {
        v = lo;
    }
    return v;
}

std::optional<EditvalCodec::Tidied> EditvalCodec::Tidy(const QString& t) const {
    if (type_ == etString) {
        switch (upLow_) {
        case etUpper:
            return Tidied{t.toUpper(), std::nullopt};
        case etLower:
            return Tidied{t.toLower(), std::nullopt};
        case etFirstUp:
            if (!t.isEmpty()) {
                return Tidied{t.left(1).toUpper() + t.mid(1), std::nullopt};
            }
            break;
        case etNone:
            break;
        }
        return std::nullopt;
    }
    if (IsIntegerKind()) {
        QString s = t;
        if (TypeMin() < 0 && format_ == etDec && s.count(QLatin1Char('-')) == 1 &&
            !s.startsWith(QLatin1Char('-'))) {
            s.remove(QLatin1Char('-'));
            s.prepend(QLatin1Char('-'));
        }
        if (const auto v = ParseInteger(s)) {
            return Tidied{FormatInteger(*v), *v}; // "0042" becomes "42"
        }
        return std::nullopt;
    }
    if (type_ == etFloat) {
        if (const auto v = ParseFloat(t)) {
            return Tidied{FormatFloat(*v), std::nullopt};
        }
    }
    return std::nullopt;
}

} // namespace kvr4

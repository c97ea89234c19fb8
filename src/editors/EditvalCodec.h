#pragma once
// The numeric edit's codec: how a value of a declared kind is read from text, shown in a
// declared format, checked against a range and stepped. It knows no widget (Qt Core only),
// so every rule of the numeric edit can be tested without a display; TEditN (Editval.h)
// holds one and adds focus, keys, colours and the record binding.

#include <QChar>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kvr4 {

enum TEditTypes : std::uint8_t {
    etString,
    etByte,    // 8 bits unsigned
    etWord,    // 16 bits unsigned
    etShort,   // 16 bits signed
    etDWord,   // 32 bits unsigned
    etInteger, // 32 bits signed
    etFloat,   // double
    etDate,
    etTime,
    etTimeSec,
    etTimeMS,
    et_OwnType,
    et_OwnSlash,
    et_OwnPoint,
    et_OwnDPoint
};

enum TEditFormat : std::uint8_t {
    etBin,
    etDec,
    etHexC,    // "0x1F"
    etHexH,    // "1Fh"
    etFloatP,  // decimal point
    etFloatK,  // decimal comma
    etFloatPK, // either on input, a point on output
    etDDMMYYYY,
    etDDMMYY,
    etDDMM,
    etMMDDYYYY,
    etMMDDYY,
    etMMDD
};

enum TEditStepType : std::uint8_t {
    etNoStep,
    etTracking, // steps snap to the next multiple of the step
    etSliding   // steps add or subtract the step
};

enum TEditUpLow : std::uint8_t { etNone, etUpper, etLower, etFirstUp };

class EditvalCodec {
public:
    TEditTypes Type() const { return type_; }
    void setType(TEditTypes type) { type_ = type; }
    TEditFormat Format() const { return format_; }
    void setFormat(TEditFormat format) { format_ = format; }
    TEditUpLow UpLow() const { return upLow_; }
    void setUpLow(TEditUpLow upLow) { upLow_ = upLow; }
    TEditStepType StepType() const { return stepType_; }
    void setStepType(TEditStepType stepType) { stepType_ = stepType; }
    int Precision() const { return precision_; }
    void setPrecision(int precision) { precision_ = precision < 0 ? 0 : precision; }
    int LengthAlign() const { return lengthAlign_; }
    void setLengthAlign(int width) { lengthAlign_ = width < 0 ? 0 : width; }

    // Inclusive range and step as decimal text (at most 255 characters each).
    QString MinValue() const { return min_; }
    void setMinValue(const QString& value) { min_ = value.left(255); }
    QString MaxValue() const { return max_; }
    void setMaxValue(const QString& value) { max_ = value.left(255); }
    QString StepValue() const { return step_; }
    void setStepValue(const QString& value) { step_ = value.left(255); }
    void SetRange(std::int64_t min, std::int64_t max);

    bool IsIntegerKind() const;
    // Dates, times and the owner-validated kinds: carried as text, always valid.
    bool IsPlainText() const;
    // Bytes of the kind in the record: 1, 2, 4 or 8; 0 for text.
    std::size_t KindWidth() const;
    std::int64_t TypeMin() const;
    std::int64_t TypeMax() const;
    // The most characters a value of an integer kind needs in the format, at least the
    // alignment width.
    int MaxLength() const;

    // Whether typing may put the character into the text.
    bool CharacterAllowed(QChar c) const;
    // The value of the text for the integer kinds; nullopt when it does not parse, overflows
    // the kind or (in decimal) lies outside the kind.
    std::optional<std::int64_t> ParseInteger(const QString& text) const;
    std::optional<double> ParseFloat(const QString& text) const;
    QString FormatInteger(std::int64_t value) const;
    QString FormatFloat(double value) const;

    // The text parses as the kind without overflow and lies within the range. Strings and
    // the kinds carried as plain text are always valid.
    bool IsValid(const QString& text) const;
    // The value one step up or down from the text (from `last` when the text does not
    // parse); nullopt when there is no step (no step type, no integer kind, a step that is
    // not a positive number).
    std::optional<std::int64_t> Step(const QString& text, std::int64_t last, bool up) const;

    // What leaving the edit makes of its text; nullopt: the text stays as it is.
    struct Tidied {
        QString Text;
        std::optional<std::int64_t> Integer; // the value shown, for the integer kinds
    };
    std::optional<Tidied> Tidy(const QString& text) const;

private:
    TEditTypes type_ = etInteger;
    TEditFormat format_ = etDec;
    TEditUpLow upLow_ = etNone;
    TEditStepType stepType_ = etNoStep;
    int precision_ = 0;
    int lengthAlign_ = 0;
    QString min_ = QStringLiteral("0");
    QString max_;
    QString step_ = QStringLiteral("1");
};

} // namespace kvr4

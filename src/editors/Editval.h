#pragma once
// TEditN: a one-line edit that holds a value of a declared kind, shows it in a declared
// format, checks it against a range and is bound to a field of the parameter record.
// TEditUD: up and down buttons that step one TEditN.
//
// The parameter editors use the unsigned 16-bit kind in decimal with sliding steps for
// every number, and the string kind for every text field of the record. The other kinds
// parse and show integers, floats and their formats; dates, times and the owner-validated
// kinds are carried as plain text (see TEditN::IsDataValid). How text is read, shown,
// checked and stepped is the codec's (EditvalCodec.h); the edit adds focus, keys, colours
// and the binding.
//
// Record fields are bound by address and width and read and written with memcpy: the
// record is byte-packed, so its members may lie at any address.

#include "editors/EditvalCodec.h"

#include <QColor>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <optional>

class QToolButton;

namespace kvr4 {

// Characters a single-byte record field can hold: ISO 8859-1 without control characters.
bool IsLatin1Storable(char32_t c);
// A character as a message names it: the character and its code, "'€' (U+20AC)"; control
// characters by their code alone.
QString DescribeCharacter(char32_t c);
// The first character of `text` that a record field cannot hold; nullopt when there is none.
std::optional<char32_t> FirstUnstorable(const QString& text);

class TEditN : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString EditMinValue READ EditMinValue WRITE setEditMinValue)
    Q_PROPERTY(QString EditMaxValue READ EditMaxValue WRITE setEditMaxValue)
    Q_PROPERTY(QString EditStepValue READ EditStepValue WRITE setEditStepValue)

public:
    explicit TEditN(QWidget* parent = nullptr);
    ~TEditN() override;

    TEditTypes EditType() const { return codec_.Type(); }
    void setEditType(TEditTypes type);
    TEditFormat EditFormat() const { return codec_.Format(); }
    void setEditFormat(TEditFormat format);
    TEditUpLow EditUpLow() const { return codec_.UpLow(); }
    void setEditUpLow(TEditUpLow upLow) { codec_.setUpLow(upLow); }
    TEditStepType EditStepType() const { return codec_.StepType(); }
    void setEditStepType(TEditStepType stepType) { codec_.setStepType(stepType); }
    int EditPrecision() const { return codec_.Precision(); }
    void setEditPrecision(int precision) { codec_.setPrecision(precision); }
    int EditLengthAlign() const { return codec_.LengthAlign(); }
    void setEditLengthAlign(int width) { codec_.setLengthAlign(width); }
    QChar EditKeyByTab() const { return keyByTab_; }
    void setEditKeyByTab(QChar key) { keyByTab_ = key; }

    // Inclusive range and step as decimal text (at most 255 characters each).
    QString EditMinValue() const { return codec_.MinValue(); }
    void setEditMinValue(const QString& value) { codec_.setMinValue(value); }
    QString EditMaxValue() const { return codec_.MaxValue(); }
    void setEditMaxValue(const QString& value) { codec_.setMaxValue(value); }
    QString EditStepValue() const { return codec_.StepValue(); }
    void setEditStepValue(const QString& value) { codec_.setStepValue(value); }
    void SetRange(std::int64_t min, std::int64_t max) { codec_.SetRange(min, max); }

    QColor EditColorOnFocus = Qt::white;
    QColor EditColorNoneFocus = Qt::white;
    QColor EditFontOnFocus = Qt::black;
    QColor EditFontNoneFocus = Qt::black;

    // Binds the edit to `width` bytes at `location` and shows their value. The width must be
    // the kind's (1, 2, 4 or 8 bytes; for etString the field width with its terminator);
    // otherwise nothing is bound and false is returned. The edit does not own the location.
    bool SetPtrToData(std::uint8_t* location, std::size_t width);
    void Unbind();
    bool IsBound() const { return location_ != nullptr; }
    // Writes a valid value to the bound location; an invalid value (or no binding) leaves
    // it unchanged. Returns whether it wrote. Strings are stored as ISO 8859-1: the field is
    // cleared first and gets at most width - 1 characters.
    bool GetDataToPtr() const;
    // The text parses as the kind without overflow and lies within the range. Strings and
    // the kinds carried as plain text are always valid.
    bool IsDataValid() const;

    void IncStep();
    void DecStep();

    // The value of the text for the integer kinds; nullopt when it does not parse.
    std::optional<std::int64_t> IntegerValue() const;
    // Shows a number in the edit's format.
    void ShowInteger(std::int64_t value);
    // Sets the text from code: no refusal message, whatever it holds.
    void ShowText(const QString& text);

    // The text the edit showed when it was entered.
    QString EntryText() const { return entryText_; }
    // Gives the edit the focus and enters it at once, also when it had the focus already
    // (a field sent back after a failed check must run its check again when left).
    void TakeFocus();
    // Whether the edit has been entered and not yet left.
    bool IsEntered() const { return entered_; }
    // Leaves the edit: colours, tidy text, range check (restore and OnError), exit event.
    // Runs from the focus change; the parameter editors also call it for the field being
    // edited when they validate, so that the check does not wait for a focus event.
    void LeaveField();

    // Called by the validator of the text.
    bool AcceptInput(const QString& input) const;

    // Text kinds: the most characters the field takes (0: no limit of its own). Typing past
    // it adds nothing, as in any full field; a paste or drop that would not fit is refused
    // whole with the warning "TextTooLong", never cut without a word.
    int EditMaxChars() const { return maxChars_; }
    void setEditMaxChars(int chars);

signals:
    // The edit was left with an invalid value; the entry text is back already.
    void OnError(kvr4::TEditN* sender);
    // The edit was left.
    void OnExit(kvr4::TEditN* sender);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Enter();
    void Step(bool up);
    void ApplyColours(bool focused);
    void ApplyLengthLimit();
    void TidyText();
    void ScheduleRefusal(char32_t c) const;
    void ScheduleTooLong() const;
    // A click on something that is no control (the editor's background, a button that takes
    // no focus, the sub-window's frame) hands the focus to an ancestor: no exit, the focus
    // comes back.
    void KeepFocusFrom(QWidget* ancestor);

    EditvalCodec codec_;
    QChar keyByTab_ = QLatin1Char('\t');

    std::uint8_t* location_ = nullptr;
    std::size_t width_ = 0;
    std::int64_t lastInteger_ = 0;
    QString entryText_;
    bool entered_ = false;
    bool fromCode_ = false;
    QString committed_; // the text after the last accepted change
    mutable bool refusalPending_ = false;
    mutable bool tooLongPending_ = false;
    int maxChars_ = 0;
};

class TEditUD : public QWidget {
    Q_OBJECT

public:
    explicit TEditUD(QWidget* parent = nullptr);

    TEditN* Associate() const { return associate_; }
    void setAssociate(TEditN* edit);

private:
    TEditN* associate_ = nullptr;
    QToolButton* up_;
    QToolButton* down_;
};

} // namespace kvr4

#pragma once
// The fields of the parameter record by name, offset and width, with the rules the editors
// apply to them. The command line shows and sets fields through this table; values are read
// and written with memcpy at the field's offset, never through pointers to packed members.

#include "params/Data.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvr4 {

enum class FieldKind : std::uint8_t {
    U8,
    U16,
    U32,
    String,   // NUL-terminated text of at most width - 1 characters
    Password, // stored form: 16 upper-case hexadecimal digits, sixteen '0' for none
    DialOut,  // "ATX" '3'|'4' 'D' 'T'|'P' and at most 7 number characters
    Magic,    // four bytes without terminator
};

// Which part of the record a field belongs to.
enum class FieldGroup : std::uint8_t { Header, Rk, Ts };

struct FieldInfo {
    std::string_view name; // the record's field name, "LoginTable[1].Name" for table entries
    std::uint16_t offset;
    std::uint16_t width;
    FieldKind kind;
    FieldGroup group;
    bool editable;
    std::uint32_t min = 0; // numbers: inclusive range
    std::uint32_t max = 0;
    std::uint32_t step = 0;                 // of the editor's up and down buttons; 0: none
    std::span<const std::uint32_t> allowed; // numbers: the only values allowed, when not empty
    std::string_view maxField;              // numbers: a field whose value lowers the maximum
};

// All fields in record order.
std::span<const FieldInfo> AllFields();
// The fields shown for a set of the adapter mode (header and the mode's body); RK512 for any
// mode other than DiruRurozev.
std::vector<const FieldInfo*> FieldsOfMode(AdapterMode adapterMode);
// The field of that name (exact spelling, case ignored); nullptr when there is none.
const FieldInfo* FindField(std::string_view name);

// Numbers read and written by offset and width.
std::uint32_t GetNumber(const ParamSetRecord& record, const FieldInfo& field);
void SetNumber(ParamSetRecord& record, const FieldInfo& field, std::uint32_t value);
// The text of a string-like field as stored (Latin-1 bytes), never reading past its end.
std::string GetText(const ParamSetRecord& record, const FieldInfo& field);

// Why a value was refused, with what the message needs.
enum class FieldError : std::uint8_t {
    None,
    UnknownField,
    NotEditable,
    NotInteger,   // text: the value
    OutOfRange,   // min, max (max possibly lowered by maxField)
    NotInList,    // allowed: the list as text
    TooLong,      // max: the number of characters allowed
    BadForm,      // allowed: the form expected
    EqualAddress, // min: AdrMPI, max: AdrCPU
    InvalidUtf8,  // min: the first byte of the broken sequence, max: its character position
    NotLatin1,    // allowed: the character (DescribeCharacter), max: its position
    Control,      // allowed: the character (DescribeCharacter), max: its position
};

struct FieldProblem {
    FieldError error = FieldError::None;
    std::string field;
    std::string value;
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::string allowed;
};

// Checks `value` for the field against the record it goes into (for fields bounded by another
// field) and stores it on success. The record is unchanged when a problem is returned.
// Texts are given as UTF-8 and stored as Latin-1 (params/Latin1.h): lengths count characters,
// and a character Latin-1 cannot hold, a control character or invalid UTF-8 is refused.
FieldProblem SetFieldValue(ParamSetRecord& record, const FieldInfo& field, std::string_view value);

// Checks the rules between fields (an address above the highest station address, equal RK512
// addresses) that involve one of the `changed` fields; values are checked one by one by
// SetFieldValue, so that the order of several assignments does not matter.
FieldProblem CheckSet(const ParamSetRecord& record, std::span<const FieldInfo* const> changed);

} // namespace kvr4

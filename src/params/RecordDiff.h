#pragma once
// Field-by-field comparison of two parameter sets of one adapter mode, in the field names and
// the value forms of `kvr4 show`.

#include "params/Data.h"
#include "params/FieldTable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvr4 {

struct TFieldDifference {
    std::string Field; // the record's field name, as `kvr4 show` prints it ("LoginTable[1].Name")
    std::string Left;  // the value in the left set, as `kvr4 show` prints it ("\"ATZ\"", "3")
    std::string Right; // the value in the right set
};

// The adapter mode a set's body is read as: RK512 for the older RK512-only format, else the
// low byte of the header's AdapterMode when it is 1 or 2; none when it names no known mode.
std::optional<AdapterMode> ModeOfRecord(const ParamSetRecord& record);

// The fields of the body of the left set's mode (ModeOfRecord; RK512 when it names none) whose
// values differ, in record order. The header is not compared: whether the two sets are of one
// mode is the caller's check. The two RkMarker words are not compared either: they are no
// parameter (a write puts a fixed marker on the line in their place).
std::vector<TFieldDifference> DiffRecords(const ParamSetRecord& left, const ParamSetRecord& right);
// The same for the body of the given mode.
std::vector<TFieldDifference> DiffRecords(const ParamSetRecord& left, const ParamSetRecord& right,
                                          AdapterMode adapterMode);

// A field's value as `kvr4 show` prints it: texts in double quotes with \" \\ and \xNN for
// control characters (UTF-8 for the record's Latin-1), FormatVersion as 0x0210, numbers in
// decimal.
std::string ShownValue(const ParamSetRecord& record, const FieldInfo& field);
// A field's value for JSON: a JSON string for texts (\uNNNN escapes), a number otherwise.
std::string JsonValue(const ParamSetRecord& record, const FieldInfo& field);
// `text` (Latin-1) as a JSON string literal.
std::string JsonLatin1String(const std::string& text);

// The fingerprint of a set: the SHA-256 (64 lower-case hex digits) of its 295-byte image with
// the header stamped as a save stamps it (magic, size 295, version 0x0210, the mode). For a
// file the program saved this is the SHA-256 of the file; a set written from the editor and
// the same set saved to a file have the same fingerprint. A set of no known mode is stamped
// with the mode word 0.
std::string RecordSha256(const ParamSetRecord& record, std::optional<AdapterMode> adapterMode);

} // namespace kvr4

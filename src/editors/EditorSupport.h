#pragma once
// Small helpers shared by the two parameter editors: record access by offset and width
// (memcpy only: the record is byte-packed), list selection by value, field set-up.

#include "params/Data.h"

#include <cstddef>
#include <cstdint>

class QComboBox;
class QLineEdit;

namespace kvr4 {

class TEditN;
class TEditUD;

std::uint16_t ReadU16(const ParamSetRecord& record, std::size_t offset);
void WriteU16(ParamSetRecord& record, std::size_t offset, std::uint16_t value);
std::uint32_t ReadU32(const ParamSetRecord& record, std::size_t offset);
void WriteU32(ParamSetRecord& record, std::size_t offset, std::uint32_t value);

// Binds a field of the record to the edit (TEditN::SetPtrToData).
void BindField(TEditN* edit, ParamSetRecord& record, std::size_t offset, std::size_t width);

// Selects the item at `initial`, then the last item whose value (item data) is not
// greater than `value`. Returns the value of the selected item.
std::uint32_t SelectLastNotAbove(QComboBox* list, std::uint32_t value, int initial);

// The editors' numeric field: unsigned 16 bits, decimal, sliding steps, white background
// and black text with and without the focus; wide enough for five digits.
void ConfigureNumber(TEditN* edit, TEditUD* updown);
// A text field of the record: single-byte text of at most `chars` characters.
void ConfigureText(TEditN* edit, int chars);
// Makes an edit wide enough for `chars` characters of its font (at least).
void FitWidth(QLineEdit* edit, int chars);

} // namespace kvr4

#pragma once
// The fields of a parameter set as the editor windows show them: on which page and in which
// group, under which label, and the value as the user sees it there (list entries as their
// texts, tick boxes as yes or no, passwords only as whether one is set). The commissioning
// report and the compare window list a set this way, so that a reader finds every line again
// in the editor. No window code: the texts come from the language files by key.

#include "params/Data.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvr4 {

// One line of the editor: an edit field, a list, a tick box or a fixed text.
struct TFieldRow {
    std::string_view Id;        // stable name of the line ("AdrMPI", "DialOut.Number")
    std::string_view Page;      // key of the editor page ("TabAdr", "tsNetz")
    std::string_view Group;     // key of the group box on the page; empty where there is none
    std::string_view Label;     // key of the control's label (or of the tick box itself)
    std::string_view Qualifier; // key that tells lines with the same label apart; or empty
    // The record fields (names of params/FieldTable.h) the shown value comes from; empty for
    // a fixed text that no record field holds.
    std::span<const std::string_view> Fields;
    bool Secret = false; // a password: its value is never shown, only whether one is set
};

// The lines of the editor of the adapter mode, page by page in the editor's order; the
// RK512 editor's for any mode other than DiruRurozev.
std::span<const TFieldRow> FieldRowsOfMode(AdapterMode adapterMode);

// The line of that id in either mode; nullptr when there is none.
const TFieldRow* FindFieldRow(std::string_view id);

// The value as the editor shows it for the record, in the current language (UTF-8).
std::string EditorValue(const TFieldRow& row, const ParamSetRecord& record);

// The label as one text in the current language: the label without its closing colon, and
// the qualifier when there is one ("Name (User 1)").
std::string RowLabelText(const TFieldRow& row);

// A line with its texts in the current language.
struct TShownField {
    const TFieldRow* Row = nullptr;
    std::string Page;  // text of the page
    std::string Group; // text of the group, empty where there is none
    std::string Label; // RowLabelText
    std::string Value; // EditorValue
};

// Every line of the record's editor (the mode from the record's header when `adapterMode`
// is 0), with its texts.
std::vector<TShownField> PresentFields(const ParamSetRecord& record,
                                       std::optional<AdapterMode> adapterMode = std::nullopt);

// One line of a comparison of two sets.
struct TCompareRow {
    std::string Id;    // the line's id, or the record field's name for a field no line shows
    std::string Label; // RowLabelText, or the record field's name
    std::string Left;
    std::string Right;
    bool Differs = false;
};

// The lines of the mode's editor for two sets, each marked when it differs. `differing`
// names the record fields that differ (as the adapter stores them: two values the adapter
// stores alike are equal even where the editor would show them otherwise). A line is marked
// when one of its fields differs and the line shows the difference, or no line of that field
// shows it (two passwords that are both set, but not the same). A field in `differing` that
// no line shows gets a line of its own, under its record name.
std::vector<TCompareRow> CompareRows(const ParamSetRecord& left, const ParamSetRecord& right,
                                     AdapterMode adapterMode,
                                     std::span<const std::string> differing);

} // namespace kvr4

/*
 * Holds the editor lines of both adapter modes, each naming its page, group, label and qualifier
 * keys and the record fields behind it, and turns a record into the texts the editor shows.
 * EditorValue reads through FieldTable's FindField, GetNumber and GetText, maps numbers onto the
 * editors' list items, splits the dial command and masks passwords. PresentFields and CompareRows
 * walk a mode's lines in table order, so the order of kRkRows and kTsRows is the order of the
 * report and the compare window. Every text comes from LanguageStr, so results follow the language
 * current at the call.
 */
#include "params/FieldPresentation.h"

#include "language/TextLookup.h"
#include "params/FieldTable.h"
#include "params/Latin1.h"

#include <algorithm>
#include <cstddef>

namespace kvr4 {
namespace {

// The record fields behind each line.
constexpr std::string_view fAdrMPI[] = {"AdrMPI"};
// One-element arrays with static storage, so that a row's Fields span can point at them for the
// whole run.
constexpr std::string_view fAdrCPU[] = {"AdrCPU"};
constexpr std::string_view fAdrMax[] = {"AdrMax"};
constexpr std::string_view fTimeChar[] = {"TimeChar"};
constexpr std::string_view fTimeEnd[] = {"TimeEnd"};
constexpr std::string_view fTimeReady[] = {"TimeReady"};
constexpr std::string_view fTimeQuitt[] = {"TimeQuitt"};
constexpr std::string_view fTimeAnswer[] = {"TimeAnswer"};
constexpr std::string_view fTimeConect[] = {"TimeConect"};

constexpr std::string_view fAddress[] = {"Address"};
constexpr std::string_view fSoftMode[] = {"SoftMode"};
constexpr std::string_view fHSA[] = {"HSA"};
constexpr std::string_view fNetType[] = {"NetType"};
constexpr std::string_view fBusBaudrate[] = {"BusBaudrate"};
constexpr std::string_view fInit[] = {"Init"};
constexpr std::string_view fHangUp[] = {"HangUp"};
constexpr std::string_view fDialOut[] = {"DialOut"};
constexpr std::string_view fRepeats[] = {"Repeats"};
constexpr std::string_view fRepeatTime[] = {"RepeatTime"};
constexpr std::string_view fBaudrate[] = {"Baudrate"};
constexpr std::string_view fParity[] = {"Parity"};
// fName[k] is itself a one-element array, so it converts to the span of the k-th entry's line.
constexpr std::string_view fName[3][1] = {
    {"LoginTable[0].Name"}, {"LoginTable[1].Name"}, {"LoginTable[2].Name"}};
constexpr std::string_view fPass[3][1] = {
    {"LoginTable[0].Password"}, {"LoginTable[1].Password"}, {"LoginTable[2].Password"}};
constexpr std::string_view fRing[3][1] = {
    {"LoginTable[0].Ringback"}, {"LoginTable[1].Ringback"}, {"LoginTable[2].Ringback"}};

// The RK512 lines have no group, so each page's rows stand ungrouped; AdrCPU is labelled by the
// key "rkAdrDest".
constexpr TFieldRow kRkRows[] = {
    {"AdrMPI", "TabAdr", "", "rkAdrMPI", "", fAdrMPI},
    {"AdrCPU", "TabAdr", "", "rkAdrDest", "", fAdrCPU},
    {"AdrMax", "TabAdr", "", "rkAdrMax", "", fAdrMax},
    {"TimeChar", "TabTime", "", "rkChar", "", fTimeChar},
    {"TimeEnd", "TabTime", "", "rkEnd", "", fTimeEnd},
    {"TimeReady", "TabTime", "", "rkReady", "", fTimeReady},
    {"TimeQuitt", "TabTime", "", "rkQuitt", "", fTimeQuitt},
    {"TimeAnswer", "TabTime", "", "rkAnswer", "", fTimeAnswer},
    {"TimeConect", "TabTime", "", "rkConect", "", fTimeConect},
};

// The three DialOut lines share one field, each showing a part of it; DataBits and StopBits have
// no field and show fixed texts. Users 1 and 2 share the labels tsName2, tsPass2 and tsRing2 and
// differ only by qualifier.
constexpr TFieldRow kTsRows[] = {
    {"Address", "tsNetz", "tsNetz01", "tsAdrMPI", "", fAddress},
    {"SoftMode", "tsNetz", "tsNetz01", "tsMaster", "", fSoftMode},
    {"HSA", "tsNetz", "tsNetz02", "tsAdrMax", "", fHSA},
    {"NetType", "tsNetz", "tsNetz02", "tsNetzTyp", "", fNetType},
    {"BusBaudrate", "tsNetz", "tsNetz02", "tsBusSpeed", "", fBusBaudrate},
    {"Init", "tsModem", "tsModem01", "tsInit", "", fInit},
    {"HangUp", "tsModem", "tsModem01", "tsHangup", "", fHangUp},
    {"DialOut.Method", "tsModem", "tsModem01", "tsWahl", "", fDialOut},
    {"DialOut.Number", "tsModem", "tsModem01", "tsDial", "", fDialOut},
    {"DialOut.WaitFree", "tsModem", "tsModem02", "tsFree", "", fDialOut},
    {"Repeats", "tsModem", "tsModem02", "tsRepeat", "", fRepeats},
    {"RepeatTime", "tsModem", "tsModem02", "tsRetry", "", fRepeatTime},
    {"Baudrate", "tsSerial", "tsSerial01", "tsBaudrate", "", fBaudrate},
    {"DataBits", "tsSerial", "tsSerial01", "tsData", "", {}},
    {"Parity", "tsSerial", "tsSerial01", "tsParity", "", fParity},
    {"StopBits", "tsSerial", "tsSerial01", "tsStopBit", "", {}},
    {"LoginTable[0].Name", "tsSchutz", "tsSchutz01", "tsName1", "tsSchutz01", fName[0]},
    {"LoginTable[0].Password", "tsSchutz", "tsSchutz01", "tsPass1", "tsSchutz01", fPass[0], true},
    {"LoginTable[0].Ringback", "tsSchutz", "tsSchutz01", "tsRing1", "tsSchutz01", fRing[0]},
    {"LoginTable[1].Name", "tsSchutz", "tsSchutz02", "tsName2", "fpUser1", fName[1]},
    {"LoginTable[1].Password", "tsSchutz", "tsSchutz02", "tsPass2", "fpUser1", fPass[1], true},
    {"LoginTable[1].Ringback", "tsSchutz", "tsSchutz02", "tsRing2", "fpUser1", fRing[1]},
    {"LoginTable[2].Name", "tsSchutz", "tsSchutz02", "tsName2", "fpUser2", fName[2]},
    {"LoginTable[2].Password", "tsSchutz", "tsSchutz02", "tsPass2", "fpUser2", fPass[2], true},
    {"LoginTable[2].Ringback", "tsSchutz", "tsSchutz02", "tsRing2", "fpUser2", fRing[2]},
};

// One entry of an editor list: the stored number and what the list shows for it.
struct ListItem {
    std::uint32_t value;
    std::string_view text; // the item's text, or the key of its text when `key` is set
    bool key = false;
};

// Shared by AdrMax and HSA; the two differ only in the item taken when the value is below every
// entry.
constexpr ListItem kStationItems[] = {{15, "15"}, {31, "31"}, {63, "63"}, {126, "126"}};
// Fixed texts, not translated.
constexpr ListItem kBusSpeedItems[] = {{19200, "19,2 kbit/s"}, {187500, "187,5 kbit/s"}};
constexpr ListItem kBaudItems[] = {{2400, "2400"},    {4800, "4800"},   {9600, "9600"},
                                   {19200, "19200"},  {38400, "38400"}, {57600, "57600"},
                                   {115200, "115200"}};
// Language keys, so the parity shows in the current language.
constexpr ListItem kParityItems[] = {
    {0, "tsParityNone", true}, {8, "tsParityOdd", true}, {24, "tsParityEven", true}};

// The editors' list rule: the item at `initial`, then the last item whose value is not
// greater than the record's.
const ListItem& selectLastNotAbove(std::span<const ListItem> items, std::uint32_t value,
                                   std::size_t initial) {
    // `initial` must index into `items`, and items must ascend for the last match to be the
    // largest. Example: 15, 31, 63, 126 with value 40 end at 31; value 10 matches none and keeps
    // items[initial].
    const ListItem* chosen = &items[initial];
    for (const ListItem& item : items)
        if (item.value <= value)
            chosen = &item;
    return *chosen;
}

std::string itemText(const ListItem& item) {
    return item.key ? LanguageStr(item.text) : std::string(item.text);
}

// `field` must name a field of the table; FindField's result is used without a null check.
std::uint32_t number(const ParamSetRecord& record, std::string_view field) {
    return GetNumber(record, *FindField(field));
}

// The record holds Latin-1; the shown text is UTF-8.
std::string text(const ParamSetRecord& record, std::string_view field) {
    return Latin1ToUtf8(GetText(record, *FindField(field)));
}

// Only spaces and tabs are cut, at both ends.
std::string trimmed(std::string s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.back()))
        s.pop_back();
    std::size_t start = 0;
    while (start < s.size() && blank(s[start]))
        ++start;
    return s.substr(start);
}

std::string yesNo(bool yes) {
    return LanguageStr(yes ? "fpYes" : "fpNo");
}

// The dial command "ATX" digit 'D' letter number, as the editor splits it.
struct Dial {
    // Set when the character after 'D' is 'T'.
    bool tone = false;
    // Set when the digit after "ATX" is '4'.
    bool waitFree = false;
    std::string number;
};

Dial splitDial(const ParamSetRecord& record) {
    // Raw Latin-1 bytes, so the indices below are byte positions; only the number is converted.
    // Each test checks the length first, so a short or empty command gives pulse, no waiting and
    // no number.
    const std::string command = GetText(record, *FindField("DialOut"));
    Dial d;
    d.tone = command.size() > 5 && command[5] == 'T';
    d.waitFree = command.size() > 3 && command[3] == '4';
    if (command.size() > 6)
        d.number = Latin1ToUtf8(command.substr(6, 7));
    return d;
}

std::uint32_t shownHsa(const ParamSetRecord& record) {
    // Initial item 1: HSA 0 shows 31, HSA 100 shows 63.
    return selectLastNotAbove(kStationItems, number(record, "HSA"), 1).value;
}

} // namespace

std::span<const TFieldRow> FieldRowsOfMode(AdapterMode adapterMode) {
    // Any mode other than Ts gets the RK512 lines.
    if (adapterMode == AdapterMode::Ts)
        return kTsRows;
    return kRkRows;
}

const TFieldRow* FindFieldRow(std::string_view id) {
    // The two tables share no id, so the search order does not change the result.
    for (std::span<const TFieldRow> rows : {std::span<const TFieldRow>(kRkRows), {kTsRows}})
        for (const TFieldRow& row : rows)
            if (row.Id == id)
                return &row;
    return nullptr;
}

std::string EditorValue(const TFieldRow& row, const ParamSetRecord& record) {
    const std::string_view id = row.Id;
    // Checked before any id, so a password never reaches the plain-text branches below.
    if (row.Secret) {
        const std::string stored = GetText(record, *FindField(row.Fields[0]));
        // Any character other than '0' counts as set; an all-'0' field and an empty one both show
        // as none.
        const bool set = std::any_of(stored.begin(), stored.end(), [](char c) { return c != '0'; });
        return LanguageStr(set ? "fpPassSet" : "fpPassNone");
    }
    // RK512: the highest station address shows the last list value not above it, or 15.
    if (id == "AdrMax")
        return itemText(selectLastNotAbove(kStationItems, number(record, "AdrMax"), 0));
    if (id == "HSA")
        return std::to_string(shownHsa(record));
    if (id == "Address")
        return std::to_string(std::min(number(record, "Address"), shownHsa(record)));
    if (id == "SoftMode")
        return yesNo(number(record, "SoftMode") == 0);
    if (id == "NetType")
        return "MPI";
    if (id == "BusBaudrate")
        return itemText(selectLastNotAbove(kBusSpeedItems, number(record, "BusBaudrate"), 1));
    if (id == "Baudrate")
        return itemText(selectLastNotAbove(kBaudItems, number(record, "Baudrate"), 5));
    if (id == "Parity")
        return itemText(selectLastNotAbove(kParityItems, number(record, "Parity"), 0));
    if (id == "DataBits")
        return "8";
    if (id == "StopBits")
        return "1";
    if (id == "DialOut.Method")
        return LanguageStr(splitDial(record).tone ? "tsMFV" : "tsIWV");
    if (id == "DialOut.Number")
        return splitDial(record).number;
    if (id == "DialOut.WaitFree")
        return yesNo(splitDial(record).waitFree);
    if (id == "Init" || id == "HangUp" || id == "LoginTable[0].Name")
        return text(record, row.Fields[0]);
    // Left here: the RK512 numbers, Repeats, RepeatTime and the users' names and ringback numbers;
    // strings lose their blanks, numbers show in decimal.
    if (!row.Fields.empty()) {
        const FieldInfo& field = *FindField(row.Fields[0]);
        if (field.kind == FieldKind::String)
            return trimmed(text(record, field.name)); // user names and ringback numbers
        return std::to_string(GetNumber(record, field));
    }
    // Only a line without fields that no branch above names ends here.
    return {};
}

std::string RowLabelText(const TFieldRow& row) {
    std::string label = LanguageStr(row.Label);
    // "Name: " becomes "Name" before the qualifier is added.
    while (!label.empty() && (label.back() == ':' || label.back() == ' '))
        label.pop_back();
    if (!row.Qualifier.empty())
        label += " (" + LanguageStr(row.Qualifier) + ")";
    return label;
}

std::vector<TShownField> PresentFields(const ParamSetRecord& record,
                                       std::optional<AdapterMode> adapterMode) {
    // Given mode, else the header's, else RK512: a new set's header is zero after SetRkDefaults or
    // SetTsDefaults and names neither mode, so it shows as RK512.
    const AdapterMode mode = adapterMode.value_or(
        AdapterModeOfHeader(record.Header.AdapterMode).value_or(AdapterMode::Rk512));
    std::vector<TShownField> out;
    for (const TFieldRow& row : FieldRowsOfMode(mode)) {
        TShownField f;
        f.Row = &row;
        f.Page = LanguageStr(row.Page);
        // An empty group key gives an empty text without a lookup.
        f.Group = row.Group.empty() ? std::string() : LanguageStr(row.Group);
        f.Label = RowLabelText(row);
        f.Value = EditorValue(row, record);
        out.push_back(std::move(f));
    }
    return out;
}

std::vector<TCompareRow> CompareRows(const ParamSetRecord& left, const ParamSetRecord& right,
                                     AdapterMode adapterMode,
                                     std::span<const std::string> differing) {
    const auto isDiffering = [&](std::string_view field) {
        return std::find(differing.begin(), differing.end(), field) != differing.end();
    };
    const std::span<const TFieldRow> rows = FieldRowsOfMode(adapterMode);
    // The first pass appends one line per row in order, so out[i] belongs to rows[i] in the passes
    // below; lines added at the end lie beyond rows.size().
    std::vector<TCompareRow> out;
    for (const TFieldRow& row : rows) {
        TCompareRow c;
        c.Id = std::string(row.Id);
        c.Label = RowLabelText(row);
        c.Left = EditorValue(row, left);
        c.Right = EditorValue(row, right);
        out.push_back(std::move(c));
    }
    // Lines whose field differs: those that show the difference, or all of them where none
    // does (a password set on both sides, but not the same).
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::string_view field : rows[i].Fields) {
            if (!isDiffering(field)) {
                continue;
            }
            bool shownSomewhere = false;
            for (std::size_t j = 0; j < rows.size(); ++j) {
                const auto& fields = rows[j].Fields;
                if (out[j].Left != out[j].Right &&
                    std::find(fields.begin(), fields.end(), field) != fields.end()) {
                    shownSomewhere = true;
                }
            }
            if (!shownSomewhere || out[i].Left != out[i].Right) {
                out[i].Differs = true;
            }
        }
    }
    // Differing fields no line lists, such as header fields or TsVersion, get a line each; names
    // the table lacks are skipped.
    for (const std::string& field : differing) {
        const bool shown = std::any_of(rows.begin(), rows.end(), [&](const TFieldRow& row) {
            return std::find(row.Fields.begin(), row.Fields.end(), field) != row.Fields.end();
        });
        const FieldInfo* info = FindField(field);
        if (shown || info == nullptr)
            continue;
        const auto value = [&](const ParamSetRecord& r) {
            // Passwords are masked here as well.
            if (info->kind == FieldKind::Password) {
                const std::string stored = GetText(r, *info);
                return LanguageStr(
                    std::any_of(stored.begin(), stored.end(), [](char ch) { return ch != '0'; })
                        ? "fpPassSet"
                        : "fpPassNone");
            }
            if (info->kind == FieldKind::U8 || info->kind == FieldKind::U16 ||
                info->kind == FieldKind::U32)
                return std::to_string(GetNumber(r, *info));
            // String, DialOut and Magic fields show their stored text in UTF-8.
            return Latin1ToUtf8(GetText(r, *info));
        };
        // Id and label are both the field's name; the line is always marked.
        out.push_back({field, field, value(left), value(right), true});
    }
    return out;
}

} // namespace kvr4

/*
 * Tests the field table of the parameter record and the editing rules built on it. Names, offsets
 * and widths are pinned to the file format. Lookup by name and the number and text accessors work
 * in place on the record. SetFieldValue parses and checks one user value, and CheckSet then
 * applies the rules that join fields, given the fields just changed. A refused value must leave
 * every byte unchanged and name its field in the returned FieldProblem.
 */
#include "params/FieldTable.h"

#include "ParamsTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace kvr4 {
namespace {

using test::RecordBytes;

TEST(FieldTable, OffsetsAndWidthsAreThoseOfTheFileFormat) {
    // Maps each name to its offset and width in bytes. The RK512 and TS bodies both start at 32
    // and overlay the same bytes. No field covers bytes 8 to 11 or 16 to 31. The packed layout
    // puts the two-byte Address at odd offset 105, right after the one-byte SoftMode.
    const std::map<std::string_view, std::pair<int, int>> expected = {
        {"Magic", {0, 4}},
        {"RecordSize", {4, 2}},
        {"FormatVersion", {6, 2}},
        {"AdapterMode", {12, 4}},
        {"RkMarker[0]", {32, 2}},
        {"RkMarker[1]", {34, 2}},
        {"AdrMPI", {36, 2}},
        {"AdrCPU", {38, 2}},
        {"AdrMax", {40, 2}},
        {"TimeChar", {42, 2}},
        {"TimeEnd", {44, 2}},
        {"TimeReady", {46, 2}},
        {"TimeQuitt", {48, 2}},
        {"TimeAnswer", {50, 2}},
        {"TimeConect", {52, 2}},
        {"TsVersion", {32, 2}},
        {"Init", {34, 40}},
        {"HangUp", {74, 12}},
        {"DialOut", {86, 14}},
        {"Repeats", {100, 2}},
        {"RepeatTime", {102, 2}},
        {"SoftMode", {104, 1}},
        {"Address", {105, 2}},
        {"NetType", {107, 2}},
        {"BusBaudrate", {109, 4}},
        {"HSA", {113, 2}},
        {"Baudrate", {115, 4}},
        {"Parity", {119, 2}},
        {"LoginTable[0].Name", {121, 9}},
        {"LoginTable[0].Password", {130, 17}},
        {"LoginTable[0].Ringback", {147, 32}},
        {"LoginTable[1].Name", {179, 9}},
        {"LoginTable[1].Password", {188, 17}},
        {"LoginTable[1].Ringback", {205, 32}},
        {"LoginTable[2].Name", {237, 9}},
        {"LoginTable[2].Password", {246, 17}},
        {"LoginTable[2].Ringback", {263, 32}},
    };
    // Counts must match and every table name must appear in the map.
    ASSERT_EQ(AllFields().size(), expected.size());
    for (const FieldInfo& f : AllFields()) {
        ASSERT_TRUE(expected.count(f.name)) << f.name;
        EXPECT_EQ(f.offset, expected.at(f.name).first) << f.name;
        EXPECT_EQ(f.width, expected.at(f.name).second) << f.name;
    }
}

TEST(FieldTable, DiruRurozevFieldsCoverTheBodyExactlyOnce) {
    // 295 bytes is the record size, since the last field, LoginTable[2].Ringback, ends at 263 +
    // 32. Each body byte from 32 on must belong to exactly one TS field, so there is no gap and no
    // overlap. Header bytes are not checked.
    std::vector<int> cover(295, 0);
    for (const FieldInfo* f : FieldsOfMode(AdapterMode::Ts))
        for (int i = f->offset; i < f->offset + f->width; ++i)
            ++cover[static_cast<std::size_t>(i)];
    for (std::size_t i = 32; i < 295; ++i)
        EXPECT_EQ(cover[i], 1) << "offset " << i;
}

TEST(FieldTable, NamesAreFoundWithoutRegardToCase) {
    // Lookup ignores case and returns the table's own spelling.
    ASSERT_NE(FindField("adrmpi"), nullptr);
    EXPECT_EQ(FindField("adrmpi")->name, "AdrMPI");
    // Index and member parts also match without regard to case. Only login entries 0 to 2 exist.
    EXPECT_EQ(FindField("logintable[2].RINGBACK")->offset, 263);
    EXPECT_EQ(FindField("LoginTable[3].Name"), nullptr);
    EXPECT_EQ(FindField(""), nullptr);
}

TEST(FieldTable, NumbersAreReadAndWrittenInPlace) {
    ParamSetRecord r;
    SetTsDefaults(r);
    // Writes stay within their width: SoftMode at 104 and NetType at 107, the neighbours of
    // Address, remain 0.
    SetNumber(r, *FindField("BusBaudrate"), 19200);
    SetNumber(r, *FindField("Address"), 0x1234);
    // Packed members are compared by value (unary +): a reference to one may be misaligned.
    EXPECT_EQ(+r.Ts.BusBaudrate, 19200u);
    EXPECT_EQ(+r.Ts.Address, 0x1234);
    EXPECT_EQ(+r.Ts.SoftMode, 0);
    EXPECT_EQ(+r.Ts.NetType, 0);
    // Defaults read back: HSA is 31 and the first login name is ADMIN.
    EXPECT_EQ(GetNumber(r, *FindField("HSA")), 31u);
    EXPECT_EQ(GetText(r, *FindField("LoginTable[0].Name")), "ADMIN");
}

// One SetFieldValue case. stored is read only when no error is expected.
struct SetCase {
    const char* field;
    std::string value;
    FieldError error;
    const char* stored; // shown value afterwards (number or text); nullptr: unchanged
};

// Thirty-one digits: Ringback is 32 bytes, so this is the longest text it takes.
const std::string k31(31, '1');

class SetValue : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetValue, FollowsTheEditorRules) {
    const SetCase& c = GetParam();
    const FieldInfo* field = FindField(c.field);
    ASSERT_NE(field, nullptr);
    ParamSetRecord r;
    // Record defaults follow the field's group, and header fields get the TS defaults.
    if (field->group == FieldGroup::Rk)
        SetRkDefaults(r);
    else
        SetTsDefaults(r);
    // Snapshot taken so that a refused value can be shown to change no byte.
    const std::string before = RecordBytes(r);
    const FieldProblem p = SetFieldValue(r, *field, c.value);
    EXPECT_EQ(p.error, c.error);
    if (c.error != FieldError::None) {
        EXPECT_EQ(RecordBytes(r), before);
        EXPECT_EQ(p.field, field->name);
        return;
    }
    // Text kinds are compared as stored text; the rest as the decimal form of GetNumber.
    const bool isText = field->kind == FieldKind::String || field->kind == FieldKind::Password ||
                        field->kind == FieldKind::DialOut;
    EXPECT_EQ(isText ? GetText(r, *field) : std::to_string(GetNumber(r, *field)), c.stored);
}

// Ranges bind values, not steps, so TimeChar takes 160 to 2000 and 225 passes. Blanks and leading
// zeros are allowed, 65536 exceeds the 16-bit TimeEnd, and 4294967296, -500, 1e3 and empty do not
// parse. Listed fields take list values only, though PresentFields shows unlisted stored ones.
// Texts need room for the terminator, so Init takes 39 of its 40 bytes, and longer texts are
// refused, not cut. DialOut needs ATX3 or ATX4, DT or DP, then up to seven digits. Passwords are
// 16 uppercase hex digits, and an empty one becomes 16 zeros.
INSTANTIATE_TEST_SUITE_P(
    Rules, SetValue,
    ::testing::Values(
        SetCase{"TimeChar", "160", FieldError::None, "160"},
        SetCase{"TimeChar", "2000", FieldError::None, "2000"},
        SetCase{"TimeChar", "225", FieldError::None, "225"}, // the step binds only the buttons
        SetCase{"TimeChar", "159", FieldError::OutOfRange, nullptr},
        SetCase{"TimeChar", "2001", FieldError::OutOfRange, nullptr},
        SetCase{"TimeEnd", "15000", FieldError::None, "15000"},
        SetCase{"TimeEnd", "65536", FieldError::OutOfRange, nullptr},
        SetCase{"TimeEnd", "4294967296", FieldError::NotInteger, nullptr},
        SetCase{"TimeAnswer", "-500", FieldError::NotInteger, nullptr},
        SetCase{"TimeAnswer", "1e3", FieldError::NotInteger, nullptr},
        SetCase{"TimeAnswer", " 0700 ", FieldError::None, "700"},
        SetCase{"TimeAnswer", "", FieldError::NotInteger, nullptr},
        SetCase{"AdrMax", "63", FieldError::None, "63"},
        SetCase{"AdrMax", "64", FieldError::NotInList, nullptr},
        SetCase{"RkMarker[0]", "1", FieldError::NotEditable, nullptr},
        SetCase{"AdapterMode", "2", FieldError::NotEditable, nullptr},
        SetCase{"Magic", "XXXX", FieldError::NotEditable, nullptr},
        SetCase{"TsVersion", "1", FieldError::NotEditable, nullptr},
        SetCase{"Repeats", "255", FieldError::None, "255"},
        SetCase{"Repeats", "256", FieldError::OutOfRange, nullptr},
        SetCase{"RepeatTime", "0", FieldError::OutOfRange, nullptr},
        SetCase{"RepeatTime", "3600", FieldError::None, "3600"},
        SetCase{"SoftMode", "yes", FieldError::None, "1"},
        SetCase{"SoftMode", "Off", FieldError::None, "0"},
        SetCase{"SoftMode", "2", FieldError::NotInList, nullptr},
        SetCase{"NetType", "0", FieldError::None, "0"},
        SetCase{"NetType", "1", FieldError::NotInList, nullptr},
        SetCase{"BusBaudrate", "19200", FieldError::None, "19200"},
        SetCase{"BusBaudrate", "9600", FieldError::NotInList, nullptr},
        SetCase{"Baudrate", "115200", FieldError::None, "115200"},
        SetCase{"Baudrate", "1200", FieldError::NotInList, nullptr},
        SetCase{"Parity", "24", FieldError::None, "24"},
        SetCase{"Parity", "16", FieldError::NotInList, nullptr},
        SetCase{"HSA", "126", FieldError::None, "126"}, SetCase{"Init", "", FieldError::None, ""},
        SetCase{"Init", std::string(39, 'I'), FieldError::None,
                "IIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIII"},
        SetCase{"Init", std::string(40, 'I'), FieldError::TooLong, nullptr},
        SetCase{"HangUp", "+++ATH0ATH0", FieldError::None, "+++ATH0ATH0"},
        SetCase{"HangUp", "+++ATH0ATH00", FieldError::TooLong, nullptr},
        SetCase{"HangUp", "ATH\r\nX", FieldError::Control, nullptr},
        SetCase{"LoginTable[2].Ringback", "0815\t", FieldError::Control, nullptr},
        // Texts arrive as UTF-8 and are stored as Latin-1, counted in characters.
        SetCase{"LoginTable[1].Name", "M\xC3\xBCllerin", FieldError::None, "M\xFCllerin"},
        SetCase{"LoginTable[1].Name", "M\xC3\xBCllerinn", FieldError::TooLong, nullptr},
        SetCase{"Init", "Jos\xC3\xA9 \xE2\x82\xAC", FieldError::NotLatin1, nullptr},
        SetCase{"Init", "AT\x7F", FieldError::Control, nullptr},
        SetCase{"Init", "AT\xC2\x85", FieldError::Control, nullptr},   // U+0085, a C1 control
        SetCase{"Init", "AT\xFC", FieldError::InvalidUtf8, nullptr},   // Latin-1, not UTF-8
        SetCase{"Init", "AT\xC3", FieldError::InvalidUtf8, nullptr},   // cut sequence
        SetCase{"Init", "\xC0\xAF", FieldError::InvalidUtf8, nullptr}, // overlong '/'
        SetCase{"DialOut", "ATX3DT\n1", FieldError::Control, nullptr},
        SetCase{"DialOut", "ATX4DP1234567", FieldError::None, "ATX4DP1234567"},
        SetCase{"DialOut", "ATX3DT", FieldError::None, "ATX3DT"},
        SetCase{"DialOut", "ATX3DT12345678", FieldError::BadForm, nullptr},
        SetCase{"DialOut", "ATX5DT123", FieldError::BadForm, nullptr},
        SetCase{"DialOut", "ATDT123", FieldError::BadForm, nullptr},
        SetCase{"LoginTable[0].Name", "boss", FieldError::NotEditable, nullptr},
        SetCase{"LoginTable[1].Name", "12345678", FieldError::None, "12345678"},
        SetCase{"LoginTable[2].Name", "123456789", FieldError::TooLong, nullptr},
        SetCase{"LoginTable[1].Password", "0123456789ABCDEF", FieldError::None, "0123456789ABCDEF"},
        SetCase{"LoginTable[1].Password", "", FieldError::None, "0000000000000000"},
        SetCase{"LoginTable[1].Password", "0123456789abcdef", FieldError::BadForm, nullptr},
        SetCase{"LoginTable[1].Password", "secret", FieldError::BadForm, nullptr},
        SetCase{"LoginTable[0].Ringback", k31, FieldError::None, "1111111111111111111111111111111"},
        SetCase{"LoginTable[0].Ringback", k31 + "1", FieldError::TooLong, nullptr}));

// AdrMPI 100 passes SetFieldValue alone. Only CheckSet sees it exceed AdrMax, whose default is 15,
// and it reports that bound in max.
TEST(CheckSet, AddressesStayWithinTheHighestStationAddressWhateverTheOrder) {
    ParamSetRecord r;
    SetRkDefaults(r);
    const FieldInfo* mpi = FindField("AdrMPI");
    const FieldInfo* max = FindField("AdrMax");
    // AdrMPI before AdrMax and the other way round give the same result.
    ASSERT_EQ(SetFieldValue(r, *mpi, "100").error, FieldError::None);
    const FieldInfo* justMpi[] = {mpi};
    FieldProblem p = CheckSet(r, justMpi);
    EXPECT_EQ(p.error, FieldError::OutOfRange);
    EXPECT_EQ(p.field, "AdrMPI");
    EXPECT_EQ(p.max, 15);
    // With AdrMax raised to 126, both addresses fit.
    ASSERT_EQ(SetFieldValue(r, *max, "126").error, FieldError::None);
    const FieldInfo* both[] = {mpi, max};
    EXPECT_EQ(CheckSet(r, both).error, FieldError::None);

    // Lowering AdrMax below an address in use is refused, naming the address.
    ASSERT_EQ(SetFieldValue(r, *max, "63").error, FieldError::None);
    const FieldInfo* justMax[] = {max};
    // Only AdrMax changed, yet the problem names AdrMPI, the field that no longer fits.
    p = CheckSet(r, justMax);
    EXPECT_EQ(p.error, FieldError::OutOfRange);
    EXPECT_EQ(p.field, "AdrMPI");
}

TEST(CheckSet, EqualRk512AddressesAreRefused) {
    ParamSetRecord r;
    SetRkDefaults(r);
    const FieldInfo* cpu = FindField("AdrCPU");
    // AdrCPU 5 equals the default AdrMPI 5, so min and max both carry the clashing address.
    ASSERT_EQ(SetFieldValue(r, *cpu, "5").error, FieldError::None);
    const FieldInfo* changed[] = {cpu};
    const FieldProblem p = CheckSet(r, changed);
    EXPECT_EQ(p.error, FieldError::EqualAddress);
    EXPECT_EQ(p.min, 5);
    EXPECT_EQ(p.max, 5);
}

TEST(CheckSet, DiruRurozevAddressAtMostHsaAndUntouchedRulesAreLeftAlone) {
    ParamSetRecord r;
    SetTsDefaults(r);
    r.Ts.Address = 100; // an imported set may hold this; unrelated changes still pass
    const FieldInfo* init = FindField("Init");
    const FieldInfo* init1[] = {init};
    // Address 100 exceeds HSA 31, but only rules touching the changed fields are applied, so a
    // change to Init passes.
    EXPECT_EQ(CheckSet(r, init1).error, FieldError::None);
    const FieldInfo* hsa[] = {FindField("HSA")};
    // Changing HSA brings in the Address rule, which names Address and gives HSA's 31 as the max.
    const FieldProblem p = CheckSet(r, hsa);
    EXPECT_EQ(p.error, FieldError::OutOfRange);
    EXPECT_EQ(p.field, "Address");
    EXPECT_EQ(p.max, 31);
}

} // namespace
} // namespace kvr4

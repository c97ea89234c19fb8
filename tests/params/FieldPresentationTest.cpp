/*
 * Runs every presentation test once per program language, checking how a parameter set becomes
 * labelled display lines and compare rows. FieldRowsOfMode gives the rows a mode's editor shows,
 * and PresentFields turns a record into shown values. CompareRows pairs two records and marks
 * lines from a given list of differing field names. Expected words come from LanguageStr after
 * SetUp has loaded the language, so the same cases hold in German and English, while bare numbers
 * are fixed strings in both. No shown text may carry a stored password.
 */
#include "params/FieldPresentation.h"

#include "language/TextLookup.h"
#include "params/FieldTable.h"
#include "testkit/ProgramLanguage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kvr4 {
namespace {

class FieldPresentation : public ::testing::TestWithParam<TAppSprache> {
protected:
    // Loading must return 0, or the test stops before any text is looked up.
    void SetUp() override { ASSERT_EQ(test::LoadProgramLanguage(GetParam()), 0u); }
    void TearDown() override { Done_Language(); }
};

ParamSetRecord tsSet() {
    // Value-initialised first, so bytes the defaults do not write are zero. The adapter mode is
    // then set by hand.
    ParamSetRecord r{};
    SetTsDefaults(r);
    r.Header.AdapterMode = HeaderModeValue(AdapterMode::Ts);
    return r;
}

ParamSetRecord rkSet() {
    ParamSetRecord r{};
    SetRkDefaults(r);
    // SetRkDefaults leaves the header zero, as the byte image in DataTest shows, so the mode has
    // to be written here.
    r.Header.AdapterMode = HeaderModeValue(AdapterMode::Rk512);
    return r;
}

// Finds the line with this Id. A missing line is reported as a failure, and a static empty line is
// returned so the test goes on.
const TShownField& row(const std::vector<TShownField>& rows, std::string_view id) {
    for (const TShownField& f : rows)
        if (f.Row->Id == id)
            return f;
    static const TShownField none;
    ADD_FAILURE() << "no line " << id;
    return none;
}

// Every field the user edits in the editor of a mode has its line; nothing the editor does
// not show (header, markers, version) is listed.
TEST_P(FieldPresentation, EveryEditedFieldOfEachModeHasALine) {
    for (AdapterMode mode : {AdapterMode::Rk512, AdapterMode::Ts}) {
        // A set, so a field named by several rows counts only once.
        std::set<std::string_view> covered;
        for (const TFieldRow& r : FieldRowsOfMode(mode))
            for (std::string_view f : r.Fields) {
                // Each field a row names must exist in the field table.
                ASSERT_NE(FindField(f), nullptr) << r.Id << " names " << f;
                covered.insert(f);
            }
        for (const FieldInfo* f : FieldsOfMode(mode)) {
            // A field is expected on some line exactly when it is not in the header group, has no
            // Marker in its name and is not TsVersion.
            const bool shown = f->group != FieldGroup::Header &&
                               f->name.find("Marker") == f->name.npos && f->name != "TsVersion";
            EXPECT_EQ(covered.count(f->name) == 1, shown) << f->name;
        }
    }
}

// Pages, groups and labels come from the language files, in the editor's own keys.
TEST_P(FieldPresentation, EveryTextOfALineIsInTheLanguageFile) {
    for (AdapterMode mode : {AdapterMode::Rk512, AdapterMode::Ts})
        for (const TFieldRow& r : FieldRowsOfMode(mode))
            for (std::string_view key : {r.Page, r.Group, r.Label, r.Qualifier}) {
                // Empty keys are parts a row leaves out and are not looked up.
                if (!key.empty()) {
                    EXPECT_FALSE(LanguageStr(key, true).empty()) << r.Id << ": " << key;
                }
            }
    // The value words for yes/no fields and for the two password states must be present as well.
    for (const char* key : {"fpYes", "fpNo", "fpPassSet", "fpPassNone"})
        EXPECT_FALSE(LanguageStr(key, true).empty()) << key;
}

TEST_P(FieldPresentation, LabelsLoseTheirColonAndUsersAreToldApart) {
    const auto rows = PresentFields(tsSet());
    // LoginTable[0] is the ADMIN entry that cannot be edited, so index 1 is the first user and its
    // label carries the fpUser1 text.
    const std::string name1 = row(rows, "LoginTable[1].Name").Label;
    const std::string name2 = row(rows, "LoginTable[2].Name").Label;
    EXPECT_NE(name1, name2);
    EXPECT_NE(name1.find(LanguageStr("fpUser1")), std::string::npos);
    // Labels are shown without their trailing colon.
    EXPECT_EQ(row(rows, "Init").Label.back() == ':', false);
    EXPECT_EQ(row(rows, "Init").Page, LanguageStr("tsModem"));
    EXPECT_EQ(row(rows, "Init").Group, LanguageStr("tsModem01"));
}

// Values as the editor shows them, including its rules for values no list item holds.
TEST_P(FieldPresentation, ValuesAreShownAsTheEditorShowsThem) {
    // Each case changes one field of a fresh TS set through a captureless lambda, held as a plain
    // function pointer, and names the line to read.
    struct Case {
        const char* what;
        void (*change)(ParamSetRecord&);
        const char* id;
        std::string expected;
    };
    // Built in the test body after SetUp, so LanguageStr already returns the loaded language.
    // Stored values outside a list still get a text: parity 16 shows odd, bus speed 9600 shows
    // "187,5 kbit/s", and line speeds 1200 and 20000 show 57600 and 19200. SoftMode 0 means
    // ticked. DialOut splits into method (DP pulse, DT tone), number, and wait for tone (X4 yes,
    // X3 no).
    const Case cases[] = {
        {"odd parity between the items", [](ParamSetRecord& r) { r.Ts.Parity = 16; }, "Parity",
         LanguageStr("tsParityOdd")},
        {"even parity", [](ParamSetRecord& r) { r.Ts.Parity = 24; }, "Parity",
         LanguageStr("tsParityEven")},
        {"bus speed below the list", [](ParamSetRecord& r) { r.Ts.BusBaudrate = 9600; },
         "BusBaudrate", "187,5 kbit/s"},
        {"slow bus speed", [](ParamSetRecord& r) { r.Ts.BusBaudrate = 19200; }, "BusBaudrate",
         "19,2 kbit/s"},
        {"line speed below the list", [](ParamSetRecord& r) { r.Ts.Baudrate = 1200; }, "Baudrate",
         "57600"},
        {"line speed between items", [](ParamSetRecord& r) { r.Ts.Baudrate = 20000; }, "Baudrate",
         "19200"},
        {"address above the highest station address",
         [](ParamSetRecord& r) {
             // The address is shown bounded by HSA, so 100 with HSA 63 shows 63.
             r.Ts.HSA = 63;
             r.Ts.Address = 100;
         },
         "Address", "63"},
        {"highest station address between items", [](ParamSetRecord& r) { r.Ts.HSA = 100; }, "HSA",
         "63"},
        {"only master ticked", [](ParamSetRecord& r) { r.Ts.SoftMode = 0; }, "SoftMode",
         LanguageStr("fpYes")},
        {"only master not ticked", [](ParamSetRecord& r) { r.Ts.SoftMode = 1; }, "SoftMode",
         LanguageStr("fpNo")},
        {"pulse dialling", [](ParamSetRecord& r) { StoreFieldString(r.Ts.DialOut, "ATX4DP1234"); },
         "DialOut.Method", LanguageStr("tsIWV")},
        {"tone dialling", [](ParamSetRecord& r) { StoreFieldString(r.Ts.DialOut, "ATX3DT1234"); },
         "DialOut.Method", LanguageStr("tsMFV")},
        {"dial number", [](ParamSetRecord& r) { StoreFieldString(r.Ts.DialOut, "ATX4DP1234"); },
         "DialOut.Number", "1234"},
        {"wait for dial tone", [](ParamSetRecord& r) { StoreFieldString(r.Ts.DialOut, "ATX4DP1"); },
         "DialOut.WaitFree", LanguageStr("fpYes")},
        {"no wait for dial tone",
         [](ParamSetRecord& r) { StoreFieldString(r.Ts.DialOut, "ATX3DP1"); }, "DialOut.WaitFree",
         LanguageStr("fpNo")},
        {"user name without its blanks",
         [](ParamSetRecord& r) { StoreFieldString(r.Ts.LoginTable[1].Name, " max  "); },
         "LoginTable[1].Name", "max"},
        {"Latin-1 ringback as UTF-8",
         [](ParamSetRecord& r) {
             // The Latin-1 byte stored in the record comes back in its two-byte UTF-8 form.
             StoreFieldString(r.Ts.LoginTable[2].Ringback, "0\xE4"
                                                           "1");
         },
         "LoginTable[2].Ringback",
         "0\xC3\xA4"
         "1"},
        {"no password",
         [](ParamSetRecord& r) { StoreFieldString(r.Ts.LoginTable[0].Password, ""); },
         "LoginTable[0].Password", LanguageStr("fpPassNone")},
        {"password set",
         [](ParamSetRecord& r) {
             // A set password shows only the fpPassSet word, and an empty field shows fpPassNone.
             StoreFieldString(r.Ts.LoginTable[0].Password, "1DE402B6FD755548");
         },
         "LoginTable[0].Password", LanguageStr("fpPassSet")},
    };
    for (const Case& c : cases) {
        ParamSetRecord r = tsSet();
        c.change(r);
        // A fresh default set per case, so each change is seen alone.
        EXPECT_EQ(row(PresentFields(r), c.id).Value, c.expected) << c.what;
    }
}

TEST_P(FieldPresentation, Rk512HighestStationAddressTakesTheLastListValueNotAbove) {
    // AdrMax 100 shows 63 and AdrMax 7 shows 15. TimeEnd has no list, so 14950 is shown as stored.
    ParamSetRecord r = rkSet();
    r.Rk.AdrMax = 100;
    EXPECT_EQ(row(PresentFields(r), "AdrMax").Value, "63");
    r.Rk.AdrMax = 7;
    EXPECT_EQ(row(PresentFields(r), "AdrMax").Value, "15");
    r.Rk.TimeEnd = 14950;
    EXPECT_EQ(row(PresentFields(r), "TimeEnd").Value, "14950");
}

TEST_P(FieldPresentation, NoValueEverHoldsAStoredPassword) {
    ParamSetRecord r = tsSet();
    // Three distinct passwords, one per login entry. No shown value may contain any of them, even
    // as a substring.
    const char* stored[] = {"0123456789ABCDEF", "FEDCBA9876543210", "1111111111111111"};
    for (int k = 0; k < 3; ++k)
        StoreFieldString(r.Ts.LoginTable[k].Password, stored[k]);
    for (const TShownField& f : PresentFields(r))
        for (const char* s : stored)
            EXPECT_EQ(f.Value.find(s), std::string::npos) << f.Row->Id;
}

TEST_P(FieldPresentation, CompareMarksTheLinesThatDiffer) {
    const ParamSetRecord base = tsSet();
    struct Case {
        const char* what;
        void (*change)(ParamSetRecord&);
        std::vector<std::string> differing;
        std::set<std::string> marked;
    };
    // Only fields named in the differing list are marked. Init changed with an empty list marks
    // nothing, and TsVersion, which no line shows, still gets its own marked row. A changed dial
    // number marks DialOut.Number but not the method or wait lines.
    const Case cases[] = {
        {"identical", [](ParamSetRecord&) {}, {}, {}},
        {"one number", [](ParamSetRecord& r) { r.Ts.Repeats = 9; }, {"Repeats"}, {"Repeats"}},
        {"only the dial number of the dial command",
         [](ParamSetRecord& r) { StoreFieldString(r.Ts.DialOut, "ATX3DT999"); },
         {"DialOut"},
         {"DialOut.Number"}},
        {"two set passwords that are not the same",
         [](ParamSetRecord& r) {
             StoreFieldString(r.Ts.LoginTable[1].Password, "0000000000000001");
         },
         {"LoginTable[1].Password"},
         {"LoginTable[1].Password"}},
        {"shown otherwise, stored alike",
         [](ParamSetRecord& r) { StoreFieldString(r.Ts.Init, "X"); },
         {},
         {}},
        {"a field no line shows",
         [](ParamSetRecord& r) { r.Ts.TsVersion = 7; },
         {"TsVersion"},
         {"TsVersion"}},
    };
    // The left side holds a set password, so the password case compares two different set
    // passwords.
    ParamSetRecord withPass = base;
    StoreFieldString(withPass.Ts.LoginTable[1].Password, "ABCDEF0123456789");
    for (const Case& c : cases) {
        ParamSetRecord right = withPass;
        c.change(right);
        std::set<std::string> marked;
        for (const TCompareRow& row : CompareRows(withPass, right, AdapterMode::Ts, c.differing))
            if (row.Differs) {
                marked.insert(row.Id);
                // Marked rows, password rows included, must show neither side's stored password.
                EXPECT_EQ(row.Left.find("ABCDEF"), std::string::npos);
                EXPECT_EQ(row.Right.find("0000000000000001"), std::string::npos);
            }
        EXPECT_EQ(marked, c.marked) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, FieldPresentation, ::testing::Values(spDeutsch, spEnglish),
                         [](const auto& p) {
                             // Case names are taken from the language, because gtest names must be
                             // identifiers.
                             return std::string(p.param == spDeutsch ? "German" : "English");
                         });

} // namespace
} // namespace kvr4

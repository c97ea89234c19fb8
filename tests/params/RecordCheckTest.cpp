// The rules of a whole set before it goes to the adapter or into a file.
#include "params/RecordCheck.h"

#include <gtest/gtest.h>

#include <functional>

namespace kvr4 {
namespace {

// One case: how to change a default set, and the issue, field name and limits that CheckRecord
// must report for it.
struct RecordCase {
    const char* name;
    AdapterMode mode;
    std::function<void(ParamSetRecord&)> change;
    eRecordIssue issue;
    const char* field;
    std::int64_t min, max;
};

// CheckRecord reports only the first broken rule in field order. MpiAboveHighest also puts the CPU
// address at 80, but it must report AdrMPI against the range 0 to AdrMax, 63. For equal addresses,
// min and max both carry the shared address, 4.
TEST(RecordCheck, FirstBrokenRuleInFieldOrder) {
    const RecordCase cases[] = {
        {"RkDefaults", AdapterMode::Rk512, [](ParamSetRecord&) {}, eRecordIssue::riNone, "", 0, 0},
        {"TsDefaults", AdapterMode::Ts, [](ParamSetRecord&) {}, eRecordIssue::riNone, "", 0, 0},
        {"MpiAboveHighest", AdapterMode::Rk512,
         [](ParamSetRecord& r) { r.Rk.AdrMax = 63, r.Rk.AdrMPI = 70, r.Rk.AdrCPU = 80; },
         eRecordIssue::riOutOfRange, "AdrMPI", 0, 63},
        {"EqualAddresses", AdapterMode::Rk512,
         [](ParamSetRecord& r) { r.Rk.AdrMPI = 4, r.Rk.AdrCPU = 4; }, eRecordIssue::riEqualAddress,
         "AdrCPU", 4, 4},
        {"CharacterDelay", AdapterMode::Rk512, [](ParamSetRecord& r) { r.Rk.TimeChar = 5; },
         eRecordIssue::riOutOfRange, "TimeChar", 160, 2000},
        {"EndTime", AdapterMode::Rk512, [](ParamSetRecord& r) { r.Rk.TimeEnd = 60000; },
         eRecordIssue::riOutOfRange, "TimeEnd", 1000, 15000},
        {"RepeatTimeZero", AdapterMode::Ts, [](ParamSetRecord& r) { r.Ts.RepeatTime = 0; },
         eRecordIssue::riOutOfRange, "RepeatTime", 1, 3600},
        {"AddressAboveHsa", AdapterMode::Ts,
         [](ParamSetRecord& r) { r.Ts.HSA = 15, r.Ts.Address = 16; }, eRecordIssue::riOutOfRange,
         "Address", 0, 15},
        {"HangUpUmlaut", AdapterMode::Ts,
         [](ParamSetRecord& r) { StoreFieldString(r.Ts.HangUp, "ATH0\xFC"); },
         eRecordIssue::riAdapterChar, "HangUp", 0, 0},
        // The RK512 body's rules do not apply to a DiruRurozev set, and the other way round.
        {"RkRulesNotForTs", AdapterMode::Ts, [](ParamSetRecord& r) { r.Rk.TimeChar = 5; },
         eRecordIssue::riNone, "", 0, 0},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the defaults of its own mode, so only the change made by the case
        // can break a rule.
        ParamSetRecord r{};
        if (c.mode == AdapterMode::Ts)
            SetTsDefaults(r);
        else
            SetRkDefaults(r);
        // This case sets TimeChar to 5, which the CharacterDelay case shows breaks the Rk512 range
        // of 160 to 2000. Riding on Ts defaults with Ts mode, it must still yield riNone.
        if (c.name == std::string("RkRulesNotForTs")) {
            SetRkDefaults(r);
            c.change(r);
            SetTsDefaults(r);
            r.Rk.TimeChar = 5; // the bytes overlap: only the mode decides which rules hold
        } else {
            c.change(r);
        }
        const RecordIssue issue = CheckRecord(r, c.mode);
        EXPECT_EQ(issue.issue, c.issue);
        EXPECT_EQ(issue.field, c.field);
        // Limits are compared only for issues that carry a range.
        if (c.issue == eRecordIssue::riOutOfRange || c.issue == eRecordIssue::riEqualAddress) {
            EXPECT_EQ(issue.min, c.min);
            EXPECT_EQ(issue.max, c.max);
        }
    }
}

// Any byte of 0x80 or above in the hang-up string is refused. The position is a byte offset: 4 for
// the byte after "ATH0". The character is the byte value taken as a Latin-1 code point.
TEST(RecordCheck, HangUpKeepsSevenBitCharactersOnly) {
    EXPECT_FALSE(FirstHangUpRefusal("+++ATH0"));
    EXPECT_FALSE(FirstHangUpRefusal(""));
    const auto bad = FirstHangUpRefusal("ATH0\xFC");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->character, U'\u00FC');
    EXPECT_EQ(bad->position, 4u);
    EXPECT_EQ(FirstHangUpRefusal("\x80")->character, 0x80u);
}

} // namespace
} // namespace kvr4

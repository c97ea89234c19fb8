#include "jobs/VerifyJob.h"

#include "jobs/StepLists.h"
#include "jobs/Telegrams.h"
#include "language/Settings.h"

#include <array>

namespace kvr4 {

namespace {

using std::chrono::milliseconds;

// Status line numbers of the verification (key "bnInfo" followed by the number).
constexpr int kInfoRkReadBack = 2003; // RK512: reading the data block back
constexpr int kInfoCompare = 2110;    // comparing the set written with the set read back
constexpr int kInfoTsReadBack = 2112; // 2112, 2114, 2116, 2118: modem, 3964R, bus, login table
constexpr int kTsVerifyTelegrams = 9; // identification, four writes, four reads

} // namespace

std::string_view JobKindName(TJobKind kind) {
    switch (kind) {
    case TJobKind::Read:
        return "read";
    case TJobKind::Write:
        return "write";
    case TJobKind::Verify:
        return "verify";
    }
    return "read";
}

// DiruRurozev: the write list up to its last telegram, then the four read requests (into the
// read-back record), the comparison and the end. Every failed telegram jumps to entry 2,
// which ends the job with the code its evaluation left.
// RK512: the send, then the fetch (into the read-back record) and the comparison; each
// outcome of the two exchanges jumps, as in the plain lists, to an end entry of its own.
void AppendVerifySteps(TAuftrag& e, AdapterMode mode) {
    // The step carries the mode as the header stores it.
    const auto adapterMode = static_cast<std::int32_t>(HeaderModeValue(mode));
    e.AppendStep(soJump, 2001);
    e.AppendStep(soEnd, -1);
    e.AppendStep(soFail, -1);
    e.AppendStep(soLabel, 2001);
    if (mode == AdapterMode::Ts) {
        e.AppendStep(soStatusText, 2001);
        e.AppendStep(soSettingsTs);
        e.AppendStep(soLine38400);
        e.AppendStep(soStatusText, 2100);
        e.AppendStep(soTsIdent);
        for (int k = 0; k < 4; ++k) {
            e.AppendStep(soJumpIfFailed, 2);
            e.AppendStep(soSleep, 100);
            e.AppendStep(soStatusText, 2103 + 2 * k);
            e.AppendStep(static_cast<std::uint8_t>(soTsWriteModem + k));
        }
        for (int k = 0; k < 4; ++k) {
            e.AppendStep(soJumpIfFailed, 2);
            e.AppendStep(soSleep, 100);
            e.AppendStep(soStatusText, kInfoTsReadBack + 2 * k);
            e.AppendStep(static_cast<std::uint8_t>(soTsReadModem + k));
        }
        e.AppendStep(soJumpIfFailed, 2);
        e.AppendStep(soStatusText, kInfoCompare);
        e.AppendStep(soVerify, adapterMode);
        e.AppendStep(soEnd, -1);
        return;
    }
    e.AppendStep(soStatusText, 2002);            // 4
    e.AppendStep(soLine19200);                   // 5
    e.AppendStep(soSettingsRk);                  // 6
    e.AppendStep(soRkSend);                      // 7
    e.AppendStep(soJumpDistance);                // 8: 9 sent, 10 not accepted
    e.AppendStep(soSkip, 2);                     // 9: on to 11
    e.AppendStep(soFail, kResultSendIncomplete); // 10
    e.AppendStep(soStatusText, kInfoRkReadBack); // 11
    e.AppendStep(soRkFetch);                     // 12
    e.AppendStep(soJumpDistance);                // 13: 14 read, 15 wrong length, 16 failed
    e.AppendStep(soSkip, 3);                     // 14: on to 17
    e.AppendStep(soFail, kResultFetchLength);    // 15
    e.AppendStep(soFail, kResultFetchFailed);    // 16
    e.AppendStep(soStatusText, kInfoCompare);    // 17
    e.AppendStep(soVerify, adapterMode);         // 18
    e.AppendStep(soEnd, 0);                      // 19
}

TJobOutcome RunJob(TJobKind kind, AdapterMode mode, ParamSetRecord& record,
                   const AuftragTarget& target, IAuftragWindow& window) {
    const auto start = std::chrono::steady_clock::now();
    TJobOutcome out;
    // The read-back set starts as a read from the adapter starts: empty, and for
    // DiruRurozev with the layout version every creation of such a set carries.
    if (mode == AdapterMode::Ts) {
        out.ReadBack.Ts.TsVersion = kTsVersion;
    }
    out.ReadBack.Header.AdapterMode = HeaderModeValue(mode);

    TAuftrag& e = Auftrag();
    e.Reset();
    const bool ts = mode == AdapterMode::Ts;
    switch (kind) {
    case TJobKind::Read:
    case TJobKind::Write:
        if (ts) {
            e.Rec().TelegramMax = kind == TJobKind::Write ? 4 : 5;
            e.Rec().TelegramCount = 0;
            AppendTsSteps(e, kind == TJobKind::Write);
        } else {
            AppendRkSteps(e, kind == TJobKind::Write);
        }
        break;
    case TJobKind::Verify:
        if (ts) {
            e.Rec().TelegramMax = kTsVerifyTelegrams;
            e.Rec().TelegramCount = 0;
        }
        AppendVerifySteps(e, mode);
        e.SetReadBack(&out.ReadBack);
        break;
    }
    e.SetParamSet(&record);
    if (target.AnswerTimeout.count() > 0) {
        e.SetAnswerTimeout(target.AnswerTimeout);
    } else if (milliseconds t{}; ParseAnswerTimeout(GetINI("Application", kAnswerTimeoutKey), t)) {
        e.SetAnswerTimeout(t);
    }
    {
        TAuftragMonitor monitor(e, target, mode, &window);
        window.RunModal(monitor);
        if (!monitor.Finished()) {
            monitor.Abort();
        }
    }
    e.SetParamSet(nullptr);
    e.SetReadBack(nullptr);
    const TAuftragRecord& r = e.Rec();
    out.Result = r.Result;
    out.Aborted = r.Aborted != 0;
    out.Identity = e.Identity();
    out.Differences = e.Differences();
    if (r.State == csReady) {
        if (ts) {
            out.Ok = r.Success != 0 && r.AnswerReceived != 0;
        } else {
            out.Ok = r.Result == (kind == TJobKind::Read ? -2 : 0);
        }
    }
    out.Duration =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    return out;
}

bool TsRead(ParamSetRecord& record, const AuftragTarget& target, IAuftragWindow& window) {
    return RunJob(TJobKind::Read, AdapterMode::Ts, record, target, window).Ok;
}
bool TsWrite(ParamSetRecord& record, const AuftragTarget& target, IAuftragWindow& window) {
    return RunJob(TJobKind::Write, AdapterMode::Ts, record, target, window).Ok;
}
bool RkRead(ParamSetRecord& record, const AuftragTarget& target, IAuftragWindow& window) {
    return RunJob(TJobKind::Read, AdapterMode::Rk512, record, target, window).Ok;
}
bool RkWrite(ParamSetRecord& record, const AuftragTarget& target, IAuftragWindow& window) {
    return RunJob(TJobKind::Write, AdapterMode::Rk512, record, target, window).Ok;
}

ParamSetRecord AsAdapterStores(const ParamSetRecord& record, AdapterMode adapterMode) {
    ParamSetRecord out = record;
    if (adapterMode == AdapterMode::Ts) {
        std::array<std::uint8_t, kTsTelegramMax> telegram{};
        for (int write = soTsWriteModem; write <= soTsWriteLogin; ++write) {
            const std::size_t n = BuildTsTelegram(write, record, telegram);
            // The answer to the matching read request carries the data at the same offsets.
            const int read = write - (soTsWriteModem - soTsReadModem);
            telegram[1] = static_cast<std::uint8_t>(TsCommandOfStep(read) | 0x80);
            EvaluateTsAnswer(read, std::span(telegram.data(), n), out);
        }
        return out;
    }
    std::array<std::uint8_t, kRkSendLength> telegram{};
    BuildRkSend(record, telegram);
    StoreRkImage(
        std::span<const std::uint8_t, kRkImageLength>(telegram.data() + 10, kRkImageLength), out);
    return out;
}

bool FieldTravels(const FieldInfo& field, AdapterMode adapterMode) {
    if (adapterMode == AdapterMode::Ts) {
        return field.group == FieldGroup::Ts && field.name != "TsVersion" &&
               field.name != "NetType";
    }
    return field.group == FieldGroup::Rk && field.name.rfind("RkMarker[", 0) != 0;
}

std::vector<TFieldDifference> CompareWithAdapter(const ParamSetRecord& set,
                                                 const ParamSetRecord& adapter, AdapterMode mode) {
    std::vector<TFieldDifference> out;
    for (TFieldDifference& d : DiffRecords(AsAdapterStores(set, mode), adapter, mode)) {
        const FieldInfo* f = FindField(d.Field);
        if (f == nullptr || !FieldTravels(*f, mode)) {
            continue;
        }
        d.Left = ShownValue(set, *f);
        out.push_back(std::move(d));
    }
    return out;
}

} // namespace kvr4

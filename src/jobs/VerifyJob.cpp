/*
 * Runs read, write and verify jobs of either adapter mode on the shared job engine, and works out
 * what a verification compares. RunJob resets the engine and appends the step list for the kind
 * and mode. It then points the engine at the record, and for Verify also at the outcome's
 * read-back set, and runs the monitor modally in the window. Afterwards it detaches both pointers
 * and collects the result. AsAdapterStores round-trips a set through the telegram builders and
 * answer evaluators. CompareWithAdapter diffs that result against what the adapter holds, keeps
 * only fields that travel, and shows the set's own value on the left.
 */
#include "jobs/VerifyJob.h"

#include "jobs/StepLists.h"
#include "jobs/Telegrams.h"
#include "language/Settings.h"

#include <array>

namespace kvr4 {

namespace {

using std::chrono::milliseconds;

// Maximum of the telegram bar for a DiruRurozev verification; a plain write counts 4 telegrams and
// a plain read 5 (identification and four reads).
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
    // Reached only for a value outside the enumerators, which then reads as "read".
    return "read";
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
        // Verify reads back into out.ReadBack and never into the record, so the record written
        // stays unchanged.
        e.SetReadBack(&out.ReadBack);
        break;
    }
    e.SetParamSet(&record);
    // A timeout on the target wins; otherwise the INI value is used if it parses, else no timeout
    // is set here.
    if (target.AnswerTimeout.count() > 0) {
        e.SetAnswerTimeout(target.AnswerTimeout);
    } else if (milliseconds t{}; ParseAnswerTimeout(GetINI("Application", kAnswerTimeoutKey), t)) {
        e.SetAnswerTimeout(t);
    }
    {
        // The monitor lives only in this block; a window that returned before the job finished
        // gets the job aborted before the monitor is destroyed.
        TAuftragMonitor monitor(e, target, mode, &window);
        window.RunModal(monitor);
        if (!monitor.Finished()) {
            monitor.Abort();
        }
    }
    // The engine is shared and outlives this call, so it must not keep pointers to the caller's
    // record or to out.ReadBack, which is returned by value.
    e.SetParamSet(nullptr);
    e.SetReadBack(nullptr);
    const TAuftragRecord& r = e.Rec();
    out.Result = r.Result;
    out.Aborted = r.Aborted != 0;
    out.Identity = e.Identity();
    out.Differences = e.Differences();
    // Ok is only true when the engine reached csReady. DiruRurozev needs the success flag and a
    // received answer; RK512 judges by the result code, -2 for a good read and 0 for a good write.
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
        // Each write step from soTsWriteModem to soTsWriteLogin builds its telegram, which is then
        // evaluated as the answer of the read step at the same distance from soTsReadModem, e.g.
        // the modem write as the modem read's answer.
        for (int write = soTsWriteModem; write <= soTsWriteLogin; ++write) {
            const std::size_t n = BuildTsTelegram(write, record, telegram);
            // The answer to the matching read request carries the data at the same offsets.
            const int read = write - (soTsWriteModem - soTsReadModem);
            // The command byte becomes the read command with bit 0x80 set, so EvaluateTsAnswer
            // takes it as that read's answer; on a mismatch nothing is stored and the set's own
            // values remain.
            telegram[1] = static_cast<std::uint8_t>(TsCommandOfStep(read) | 0x80);
            EvaluateTsAnswer(read, std::span(telegram.data(), n), out);
        }
        return out;
    }
    // The send request holds the 22-byte image after its 10-byte header; storing those bytes back
    // decodes them as a fetch would, marker words included.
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
    // The set is diffed as the adapter would store it, so values the encoding alters, such as a
    // wider number cut to its low byte, count as equal. Unknown fields and fields that do not
    // travel are then dropped, and Left is replaced by the set's own shown value.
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

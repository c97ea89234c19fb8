#include "jobs/StepLists.h"

namespace kvr4 {

namespace {

// Status line numbers of the verification (key "bnInfo" followed by the number).
constexpr int kInfoRkReadBack = 2003; // RK512: reading the data block back
constexpr int kInfoCompare = 2110;    // comparing the set written with the set read back
constexpr int kInfoTsReadBack = 2112; // 2112, 2114, 2116, 2118: modem, 3964R, bus, login table

// The head of every list: entry 0 jumps over the two end entries to the label 2001; entry 2
// ends a job with the code its evaluation left (where a failed DiruRurozev telegram jumps).
void appendHead(TAuftrag& e) {
    e.AppendStep(soJump, 2001);
    e.AppendStep(soEnd, -1);
    e.AppendStep(soFail, -1);
    e.AppendStep(soLabel, 2001);
}

// DiruRurozev: the line set up and the adapter's identification asked for.
void appendTsOpening(TAuftrag& e) {
    e.AppendStep(soStatusText, 2001);
    e.AppendStep(soSettingsTs);
    e.AppendStep(soLine38400);
    e.AppendStep(soStatusText, 2100);
    e.AppendStep(soTsIdent);
}

// The four DiruRurozev telegrams from `first` on (modem, 3964R, bus, login table), each after
// a pause and with its status text; the failure of the telegram before ends the job.
void appendTsTelegrams(TAuftrag& e, int first, int firstText) {
    for (int k = 0; k < 4; ++k) {
        e.AppendStep(soJumpIfFailed, 2);
        e.AppendStep(soSleep, 100);
        e.AppendStep(soStatusText, firstText + 2 * k);
        e.AppendStep(static_cast<std::uint8_t>(first + k));
    }
}

} // namespace

void AppendTsSteps(TAuftrag& e, bool write) {
    appendHead(e);
    appendTsOpening(e);
    appendTsTelegrams(e, write ? soTsWriteModem : soTsReadModem, write ? 2103 : 2102);
    e.AppendStep(soJumpIfFailed, 2);
    e.AppendStep(soEnd, -1);
}

void AppendRkSteps(TAuftrag& e, bool write) {
    appendHead(e);
    e.AppendStep(soStatusText, write ? 2002 : 2001);
    e.AppendStep(soLine19200);
    e.AppendStep(soSettingsRk);
    e.AppendStep(write ? soRkSend : soRkFetch);
    e.AppendStep(soJumpDistance);
    if (write) {
        e.AppendStep(soEnd, 0);
        e.AppendStep(soFail, kResultSendIncomplete);
    } else {
        e.AppendStep(soEnd, -2);
        e.AppendStep(soFail, kResultFetchLength);
        e.AppendStep(soFail, kResultFetchFailed);
    }
}

// DiruRurozev: the write list up to its last telegram, then the four read requests (into the
// read-back record), the comparison and the end. Every failed telegram jumps to entry 2,
// which ends the job with the code its evaluation left.
// RK512: the send, then the fetch (into the read-back record) and the comparison; each
// outcome of the two exchanges jumps, as in the plain lists, to an end entry of its own.
void AppendVerifySteps(TAuftrag& e, AdapterMode mode) {
    // The step carries the mode as the header stores it.
    const auto adapterMode = static_cast<std::int32_t>(HeaderModeValue(mode));
    appendHead(e);
    if (mode == AdapterMode::Ts) {
        appendTsOpening(e);
        appendTsTelegrams(e, soTsWriteModem, 2103);
        appendTsTelegrams(e, soTsReadModem, kInfoTsReadBack);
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

const T3964Timing* TimingOfStep(std::uint8_t op) {
    switch (op) {
    case soSettingsTs:
        return &kTsTiming;
    case soSettingsRk:
        return &kRk512Timing;
    default:
        return nullptr;
    }
}

} // namespace kvr4

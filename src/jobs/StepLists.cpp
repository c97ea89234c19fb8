#include "jobs/StepLists.h"

namespace kvr4 {

// Step lists. Entry 0 jumps over the two end entries to the label 2001; a failed
// DiruRurozev telegram jumps back to entry 2, which ends the job with the code its
// evaluation left.
void AppendTsSteps(TAuftrag& e, bool write) {
    e.AppendStep(soJump, 2001);
    e.AppendStep(soEnd, -1);
    e.AppendStep(soFail, -1);
    e.AppendStep(soLabel, 2001);
    e.AppendStep(soStatusText, 2001);
    e.AppendStep(soSettingsTs);
    e.AppendStep(soLine38400);
    e.AppendStep(soStatusText, 2100);
    e.AppendStep(soTsIdent);
    for (int k = 0; k < 4; ++k) {
        e.AppendStep(soJumpIfFailed, 2);
        e.AppendStep(soSleep, 100);
        e.AppendStep(soStatusText, 2102 + 2 * k + (write ? 1 : 0));
        e.AppendStep(static_cast<std::uint8_t>((write ? soTsWriteModem : soTsReadModem) + k));
    }
    e.AppendStep(soJumpIfFailed, 2);
    e.AppendStep(soEnd, -1);
}

void AppendRkSteps(TAuftrag& e, bool write) {
    e.AppendStep(soJump, 2001);
    e.AppendStep(soEnd, -1);
    e.AppendStep(soFail, -1);
    e.AppendStep(soLabel, 2001);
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

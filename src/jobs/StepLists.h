#pragma once
// The step lists of the four jobs: which steps, and so which telegrams, a read or a write of
// each adapter mode runs. The engine (Auftrag.h) runs whatever list it is given; the write
// with verification builds its own list from the same steps (VerifyJob.h).

#include "jobs/Auftrag.h"

namespace kvr4 {

// Builds the step list of one job into the engine (after Reset).
void AppendTsSteps(TAuftrag& engine, bool write);
void AppendRkSteps(TAuftrag& engine, bool write);

// The serial settings a step applies: the DiruRurozev or the RK512 table for the two settings
// steps, null for every other step.
const T3964Timing* TimingOfStep(std::uint8_t op);

} // namespace kvr4

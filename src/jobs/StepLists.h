#pragma once
// The step lists of the four jobs: which steps, and so which telegrams, a read or a write of
// each adapter mode runs, and the write with verification. The engine (Auftrag.h) runs
// whatever list it is given.

#include "jobs/Auftrag.h"
#include "params/Data.h"

namespace kvr4 {

// Builds the step list of one job into the engine (after Reset).
void AppendTsSteps(TAuftrag& engine, bool write);
void AppendRkSteps(TAuftrag& engine, bool write);
// The write's steps, the read-back steps and the comparison, for the verifying write.
void AppendVerifySteps(TAuftrag& engine, AdapterMode mode);

// The serial settings a step applies: the DiruRurozev or the RK512 table for the two settings
// steps, null for every other step.
const T3964Timing* TimingOfStep(std::uint8_t op);

} // namespace kvr4

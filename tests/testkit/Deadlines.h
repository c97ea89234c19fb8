#pragma once
// The bound for tests that check that something ends at once: an abort, a port that cannot be
// opened, a line that was closed. It must hold on a loaded machine (the suite beside two busy
// loops on two cores), so it is generous; the tests arrange that the fault they guard against
// would cost far more (an answer time-out of 60 s, an abort ignored until the job's own end).

#include <chrono>

namespace kvr4::test {

inline constexpr std::chrono::seconds kPromptly{5};

} // namespace kvr4::test

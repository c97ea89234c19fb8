#pragma once
// Runs the adapter simulator on a pseudo-terminal of its own for one test, and stops it
// (SIGTERM, then a bounded wait) when the test is done.

#include "testkit/ChildProcess.h"

#include <string>
#include <vector>

namespace kvr4::test {

class SimProcess {
public:
    // Starts KVR4_BIN_DIR/kvr4sim --pty with the given extra arguments and waits for the
    // slave path on its first output line. Ok() tells whether that worked.
    explicit SimProcess(const std::vector<std::string>& args);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool Ok() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    // Stops the simulator; returns its exit status (-1 when it had to be killed).
    int Stop();

    static std::string Binary();

private:
    int pid_ = -1;
    int out_ = -1;
    std::string path_;
};

} // namespace kvr4::test

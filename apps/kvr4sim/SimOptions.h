#pragma once
// The command line of kvr4sim.

#include "kvr4sim/FaultPlan.h"
#include "kvr4sim/Partner3964.h"
#include "params/Data.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvr4::sim {

struct SimOptions {
    bool help = false;
    bool version = false;
    bool pty = false;
    std::string device;
    std::optional<AdapterMode> mode;
    std::string stateFile;
    bool pace = false;
    int charBits = 0; // 0: from the line's settings
    long baud = 0;    // --device only: line speed to set; 0 keeps the device's
    FaultPlan faults;
    Timing timing;
    int answerDelayMs = 0;
    std::uint8_t rkErrorNumber = 10;
    bool verbose = false;
    std::string logFile;
};

// Parses the arguments after the program name; false with a message on bad input.
bool parseSimOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error);
std::string simUsage();

} // namespace kvr4::sim

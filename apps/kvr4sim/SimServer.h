#pragma once
// The simulator's serve loop: receive a telegram, let the adapter model answer it,
// send the answer, until asked to stop.

#include "kvr4sim/AdapterModel.h"
#include "kvr4sim/FaultPlan.h"
#include "kvr4sim/Partner3964.h"
#include "kvr4sim/SimLine.h"

#include <cstdio>
#include <string>

namespace kvr4::sim {

struct ServeSettings {
    Timing timing;
    bool pace = false;
    int charBits = 0; // see SimLine::setCharBits
    // Time the adapter takes before it starts an answer.
    int answerDelayMs = 0;
    std::FILE* trace = nullptr;
    // The pty slave the program opens; lets an idle simulator sleep until it is opened.
    std::string partnerPath;
};

class SimServer {
public:
    enum class End : std::uint8_t {
        Stopped, // the stop descriptor became readable
        HungUp,  // the fault "hangup" fired: the caller closes the line
        Failed,  // an I/O error; see error()
    };

    // fd: the line (a pty master or a device); stopFd: readable = stop. Neither is owned.
    SimServer(int fd, int stopFd, AdapterModel& model, FaultPlan& faults, ServeSettings settings);

    End run();
    const std::string& error() const { return error_; }
    // Telegrams answered so far.
    unsigned answered() const { return answered_; }

private:
    SimLine line_;
    AdapterModel& model_;
    FaultPlan& faults_;
    ServeSettings settings_;
    Partner3964 partner_;
    std::string error_;
    unsigned answered_ = 0;
};

} // namespace kvr4::sim

#pragma once
// What the simulated adapter holds and how it answers the program's telegrams, in
// either of its two modes:
//   ts     DiruRurozev command telegrams: 03 cmd 00 len 00 data; answers carry
//          cmd | 0x80. Identification (0), read/write of modem (2/3), 3964R (4/5),
//          bus (6/7) and login-table (8/9) parameters.
//   rk512  RK512 fetch ('E') and send ('A') of data block 0, eleven 16-bit words,
//          big-endian on the line; the answer is a reaction telegram 00 00 00 err
//          followed, for a fetch, by the data.
// The parameters live in a ParamSetRecord, the program's own file image, so that a
// state file is an ordinary parameter file.

#include "kvr4sim/FaultPlan.h"
#include "kvr4sim/SimOptions.h"
#include "params/Data.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kvr4::sim {

// Reads a parameter file: the record and the mode it holds. False with a message when
// the file cannot be read or is no usable parameter file; record and mode are then
// unchanged.
bool loadStateFile(const std::string& path, ParamSetRecord& record, AdapterMode& mode,
                   std::string& error);
// Writes the record with a stamped header, through a temporary file renamed over the
// target, so that an interrupted write never leaves a broken file behind.
bool saveStateFile(const std::string& path, const ParamSetRecord& record, AdapterMode mode,
                   std::string& error);

class AdapterModel {
public:
    explicit AdapterModel(AdapterMode mode);

    // Takes the parameters from the state file when it exists (its mode must agree with
    // wanted, when given), else starts from the defaults of wanted (ts when not given)
    // and creates the file. Later writes rewrite it.
    bool useStateFile(const std::string& path, std::optional<AdapterMode> wanted,
                      std::string& error);

    struct Answer {
        std::optional<std::vector<std::uint8_t>> reply; // nothing: no answer is sent
        std::string note;                               // for the trace
        std::string saveError;                          // the state file could not be written
    };
    Answer answer(std::span<const std::uint8_t> request, FaultPlan& faults);

    // The telegram the adapter sends of its own accord when it provokes a start conflict.
    std::vector<std::uint8_t> conflictTelegram() const;

    AdapterMode mode() const { return mode_; }
    const ParamSetRecord& record() const { return record_; }
    void setRecord(const ParamSetRecord& record) { record_ = record; }
    void setRkErrorNumber(std::uint8_t n) { rkErrorNumber_ = n; }

private:
    Answer answerTs(std::span<const std::uint8_t> request, FaultPlan& faults);
    Answer answerRk(std::span<const std::uint8_t> request, FaultPlan& faults);
    std::string save();

    AdapterMode mode_;
    ParamSetRecord record_{};
    std::string statePath_;
    std::uint8_t rkErrorNumber_ = 10;
};

} // namespace kvr4::sim

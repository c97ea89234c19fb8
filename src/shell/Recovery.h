#pragma once
// What an ended run leaves for the next start, under $XDG_STATE_HOME/KVR4par/ (by default
// ~/.local/state/KVR4par/): the set with unsaved changes of a run ended by the session
// (SIGTERM), and the mark of a write to the adapter that did not come to its end.

#include "params/Data.h"

#include <optional>
#include <string>

namespace kvr4 {

// $XDG_STATE_HOME/KVR4par/, or ~/.local/state/KVR4par/; with a trailing "/".
std::string StateFolder();

struct TRecoveredSet {
    ParamSetRecord Record{};
    std::string Origin; // the file the set came from; empty for a set read or new
};

// Keeps the set (in the parameter file format, adapter mode from its header) and the name
// of its file. False when it cannot be written.
bool KeepRecoverySet(const ParamSetRecord& record, std::optional<AdapterMode> adapterMode,
                     const std::string& origin);
// The kept set, when there is one that loads.
std::optional<TRecoveredSet> FindRecoverySet();
// Removes the kept set (taken or refused).
void DropRecoverySet();

// Set before a write to the adapter starts, cleared when the job has returned: a mark left
// behind means the write was cut short (the program was ended or crashed meanwhile).
void BeginWriteMark(const std::string& port, const std::string& origin);
void EndWriteMark();
struct TWriteMark {
    std::string Port;
    std::string Origin;
};
// The mark of a write cut short, removed as it is read.
std::optional<TWriteMark> TakeWriteMark();

} // namespace kvr4

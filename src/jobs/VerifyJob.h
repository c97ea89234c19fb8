#pragma once
// Jobs with an outcome beyond "succeeded": the adapter's identity, the time taken, and for a
// write with verification the set read back and the fields the adapter holds otherwise than
// written. All of them run on the one job engine (Auftrag.h): a verification is the write's
// steps followed by the read's steps into a record of its own and a comparison step, in one
// step list, so the progress window shows every step and one port opening serves the whole.

#include "jobs/Auftrag.h"
#include "jobs/AuftragMonitor.h"
#include "params/Data.h"
#include "params/RecordDiff.h"
#include "platform/AdapterIdentity.h"

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kvr4 {

enum class TJobKind : std::uint8_t {
    Read,   // fills the record from the adapter
    Write,  // sends the record
    Verify, // sends the record, reads it back and compares
};
// "read", "write", "verify": the job's name in the commissioning record.
std::string_view JobKindName(TJobKind kind);

struct TJobOutcome {
    bool Ok = false;
    int Result = 0;       // the job's result code when it ended (Auftrag.h, AuftragMonitor.h)
    bool Aborted = false; // the user aborted
    // How the adapter named itself in the identification answer; empty for RK512 and when
    // the job failed before.
    TAdapterIdentity Identity;
    // Verify: the set as read back after the write (only the fields that travel are filled).
    ParamSetRecord ReadBack{};
    // Verify: every field that travels whose value the adapter holds otherwise than it would
    // store the set written. Left: the value written (as in the set), Right: the adapter's.
    std::vector<TFieldDifference> Differences;
    std::chrono::milliseconds Duration{0}; // from the job's start to its end
};

// Runs one job of the mode on the target with the window. Read fills `record`; Write and
// Verify send it (and leave it unchanged). A verification that finds differences fails with
// kResultVerifyDiffers and the window shows its message for that code; one that cannot read
// back fails with the read's own result code.
TJobOutcome RunJob(TJobKind kind, AdapterMode mode, ParamSetRecord& record,
                   const AuftragTarget& target, IAuftragWindow& window);

// The set as the adapter stores it after it was written: the fields that travel are encoded
// into the write telegrams and decoded back as the read decodes the adapter's answers (bus
// and 3964R speed codes, the low byte of wider numbers, 7-bit hang-up characters, packed
// passwords, cut strings, the fixed RK512 marker); every other byte is the set's own.
ParamSetRecord AsAdapterStores(const ParamSetRecord& record, AdapterMode adapterMode);

// Whether a field of the mode travels to the adapter (TsVersion and NetType do not, nor the
// header; the RkMarker words travel as a fixed marker and are no parameter).
bool FieldTravels(const FieldInfo& field, AdapterMode adapterMode);

// The fields that travel whose values differ between the set (taken as the adapter would store
// it) and what the adapter holds. Left shows the set's own value, Right the adapter's.
std::vector<TFieldDifference> CompareWithAdapter(const ParamSetRecord& set,
                                                 const ParamSetRecord& adapter,
                                                 AdapterMode adapterMode);

} // namespace kvr4

#pragma once
// The commissioning record's entry for a finished job, put together the same way by both
// programs.

#include "jobs/VerifyJob.h"
#include "platform/History.h"

#include <string>
#include <string_view>

namespace kvr4 {

// Result code of the record for a comparison that found differences (a verification that
// found some ends with the same code).
inline constexpr int kHistoryDiffers = kResultVerifyDiffers;

// An entry for a job of `program` ("kvr4", "KVR4par"): job "read", "write", "verify" or
// "compare"; the port name (COM1..COM4, mapped through target.Lookup) or the device path of
// the target; the identity and duration of the outcome; the file and the fingerprint of
// `record` (RecordSha256; empty for a read that failed). Result 0 and the text "OK" on
// success, else the result code and `failureText`.
THistoryEntry MakeJobHistoryEntry(std::string_view program, std::string_view job, AdapterMode mode,
                                  const AuftragTarget& target, const TJobOutcome& outcome,
                                  const std::string& file, const ParamSetRecord& record,
                                  const std::string& failureText);

// The result text of a failed job for the record: its error message (AuftragErrorMessage) on
// one line, or "aborted".
std::string JobFailureText(const TJobOutcome& outcome);

} // namespace kvr4

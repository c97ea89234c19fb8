#pragma once
// Telegrams exchanged with the adapter, and the evaluation of its answers into the
// current parameter set.
//
// DiruRurozev mode: command telegrams carried as plain 3964R blocks,
//   03, command (answer: command | 0x80), 00, data length, 00, data...
// RK512 mode: fetch and send of the 11-word data image (data block 0, word 0), words
// big-endian on the line, little-endian in the record.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/AdapterIdentity.h"

namespace kvr4 {

struct ParamSetRecord;

// Command bytes of the DiruRurozev telegrams.
enum TTsCommand : std::uint8_t {
    tcIdent = 0,
    tcReadModem = 2,
    tcWriteModem = 3,
    tcRead3964 = 4,
    tcWrite3964 = 5,
    tcReadBus = 6,
    tcWriteBus = 7,
    tcReadLogin = 8,
    tcWriteLogin = 9,
};

// Largest telegram the program sends: the login-table write (5 + 3 * 49).
inline constexpr std::size_t kTsTelegramMax = 152;
inline constexpr std::size_t kRkFetchLength = 10;
inline constexpr std::size_t kRkSendLength = 32;
inline constexpr std::size_t kRkImageLength = 22;

// Step results of the answer evaluation (-1 = good).
inline constexpr int kAnswerWrongStep = 21;
inline constexpr int kAnswerWrongAdapter = 22;
inline constexpr int kAnswerNotAnswer = 23;
inline constexpr int kAnswerUnknownCommand = 24;

// The command a sending job step (21..29) puts on the line; -1 for any other step.
int TsCommandOfStep(int step);

// Clears `out` and fills the telegram of a sending step (21..29) from the record.
// Returns its total length, or 0 when the step sends nothing or `out` is too small.
std::size_t BuildTsTelegram(int step, const ParamSetRecord& record, std::span<std::uint8_t> out);

// Evaluates a complete answer block received while `currentStep` runs. Returns -1 when
// the answer is good (its values are then stored into the record), else 21..24; nothing
// is stored on a mismatch. Bytes the adapter did not send read as 0.
int EvaluateTsAnswer(int currentStep, std::span<const std::uint8_t> answer, ParamSetRecord& record);

// The four strings of an identification answer (command 0), each cut at its NUL or its
// field's end; empty strings for bytes the answer lacks.
TAdapterIdentity ParseIdentity(std::span<const std::uint8_t> answer);

// The 10-byte fetch request of the data image.
std::size_t BuildRkFetch(std::span<std::uint8_t> out);

// The 32-byte send request: header and the data image, words big-endian, the two marker
// words replaced by 55 AA AA 55.
std::size_t BuildRkSend(const ParamSetRecord& record, std::span<std::uint8_t> out);

// Stores 22 fetched bytes (big-endian words) as the data image, marker words included.
void StoreRkImage(std::span<const std::uint8_t, kRkImageLength> wire, ParamSetRecord& record);

// A stored password (16 hex digits) as 8 bytes, first digit in the high half. Digits are
// '0'..'9' and 'A'..'F'; any other character counts as 0; packing stops at the first NUL
// that starts a pair. Reads at most 17 bytes of `text`.
void PackPassword(const char* text, std::span<std::uint8_t, 8> out);

// The 16 upper-case hex digits of 8 packed bytes.
std::string UnpackPassword(std::span<const std::uint8_t, 8> packed);

} // namespace kvr4

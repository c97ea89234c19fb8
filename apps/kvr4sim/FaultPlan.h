#pragma once
// Faults the simulated adapter injects on request, each limited to a window of its
// occurrences so that a test can let the program's retries succeed.
//
// Syntax: NAME[:COUNT][@SKIP]. The first SKIP occurrences of the fault's
// situation pass normally, the next COUNT are faulty, later ones pass again. Without
// COUNT every occurrence after the skipped ones is faulty.
//   nak-stx:2      refuse the first two starts (STX) with NAK
//   hangup@2       close the line when the third request has been received

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvr4::sim {

enum class Fault : std::uint8_t {
    NakStx,     // the program's STX is answered with NAK
    NakBlock,   // a good block of the program is answered with NAK
    NoAck,      // a good block of the program gets no closing DLE
    Silence,    // the program's STX gets no answer at all
    Conflict,   // the program's STX is answered with STX: a start conflict
    BadBcc,     // an answer block goes out with a wrong block check character
    Slow,       // an answer block pauses in its middle for longer than the character delay time
    NoAnswer,   // a request is acknowledged but never answered
    WrongIdent, // the identification answer names another adapter
    OtherCmd,   // a DiruRurozev answer carries the command of another request
    UnknownCmd, // a DiruRurozev answer carries a command the program does not know
    NoBit7,     // a DiruRurozev answer lacks bit 7 in its command byte
    RkError,    // an RK512 reaction carries an error number
    RkLength,   // an RK512 fetch reaction carries one data word too few
    HangUp,     // the line is closed once a request has been received
    KeepOld,    // a write is acknowledged, but the adapter keeps its old values
    StoreWrong, // a write is stored with one field changed (DiruRurozev Repeats, RK512 TimeAnswer)
};
inline constexpr std::size_t kFaultCount = static_cast<std::size_t>(Fault::StoreWrong) + 1;

std::string_view faultName(Fault f);
// One line per fault: its name and what it does, for --help.
std::string faultHelp();

class FaultPlan {
public:
    // Adds one rule; returns false and sets error on a bad rule (the plan is unchanged).
    bool add(std::string_view text, std::string& error);

    // Counts one occurrence of the fault's situation and says whether it is to be faulty.
    bool fire(Fault f);

    bool armed(Fault f) const { return rules_[index(f)].armed; }
    // Occurrences seen and faults injected so far.
    std::uint32_t seen(Fault f) const { return rules_[index(f)].seen; }
    std::uint32_t injected(Fault f) const { return rules_[index(f)].injected; }

private:
    struct Rule {
        bool armed = false;
        std::uint32_t skip = 0;
        std::uint32_t count = 0; // 0 = no limit
        std::uint32_t seen = 0;
        std::uint32_t injected = 0;
    };
    static std::size_t index(Fault f) { return static_cast<std::size_t>(f); }
    std::array<Rule, kFaultCount> rules_{};
};

} // namespace kvr4::sim

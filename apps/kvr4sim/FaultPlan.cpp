/*
 * Keeps one rule per fault, filled from command-line texts by add and asked through fire wherever
 * the simulator could inject a fault. The kFaults table ties each Fault to its name and help text
 * and is indexed by the enum's value, so its entries must stay in enum order. A rule counts
 * occurrences only while armed, and its skip and count decide whether the current occurrence is
 * faulty.
 */
#include "kvr4sim/FaultPlan.h"

#include <charconv>

namespace kvr4::sim {

namespace {

struct FaultInfo {
    Fault fault;
    std::string_view name;
    std::string_view help;
};

// Entry i must hold Fault i: faultName finds names by the enum's numeric value, not by searching.
constexpr std::array<FaultInfo, kFaultCount> kFaults{{
    {Fault::NakStx, "nak-stx", "answer the program's STX with NAK"},
    {Fault::NakBlock, "nak-block", "answer a good block of the program with NAK"},
    {Fault::NoAck, "no-ack", "give no closing DLE after a good block of the program"},
    {Fault::Silence, "silence", "give no answer at all to the program's STX"},
    {Fault::Conflict, "conflict", "answer the program's STX with an STX of its own"},
    {Fault::BadBcc, "bad-bcc", "send an answer block with a wrong block check"},
    {Fault::Slow, "slow", "pause inside an answer block longer than the character delay"},
    {Fault::NoAnswer, "no-answer", "acknowledge a request but never answer it"},
    {Fault::WrongIdent, "wrong-ident", "name another adapter in the identification"},
    {Fault::OtherCmd, "other-cmd", "answer with the command of another request"},
    {Fault::UnknownCmd, "unknown-cmd", "answer with a command the program does not know"},
    {Fault::NoBit7, "no-bit7", "answer without bit 7 in the command byte"},
    {Fault::RkError, "rk-error", "RK512 reaction with an error number (--rk-error)"},
    {Fault::RkLength, "rk-length", "RK512 fetch reaction with one data word too few"},
    {Fault::HangUp, "hangup", "close the line once a request has arrived, then end"},
    {Fault::KeepOld, "keep-old", "acknowledge every write but keep the old parameters"},
    {Fault::StoreWrong, "store-wrong",
     "store a written set with one field changed (Repeats + 1; RK512 TimeAnswer + 100)"},
}};

// Accepts only a whole run of decimal digits that fits in 32 bits. Empty text, a sign, trailing
// characters or overflow make it return false.
bool parseNumber(std::string_view text, std::uint32_t& value) {
    if (text.empty()) {
        return false;
    }
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

std::string_view faultName(Fault f) {
    return kFaults[static_cast<std::size_t>(f)].name;
}

std::string faultHelp() {
    std::string text;
    for (const FaultInfo& info : kFaults) {
        text += "  ";
        text += info.name;
        // Pads each name to 14 columns: "nak-stx" (7 characters) gets 7 spaces. Every name in the
        // table is shorter than 14.
        text.append(14 - info.name.size(), ' ');
        text += info.help;
        text += '\n';
    }
    return text;
}

bool FaultPlan::add(std::string_view text, std::string& error) {
    std::string_view name = text;
    std::string_view countText;
    std::string_view skipText;
    bool hasCount = false;
    bool hasSkip = false;
    // The '@' part is split off first, so COUNT must come before SKIP. "nak-stx:2@3" gives count 2
    // and skip 3, while "nak-stx@3:2" leaves "3:2" as SKIP and is refused.
    if (auto at = name.find('@'); at != std::string_view::npos) {
        skipText = name.substr(at + 1);
        name = name.substr(0, at);
        hasSkip = true;
    }
    if (auto colon = name.find(':'); colon != std::string_view::npos) {
        countText = name.substr(colon + 1);
        name = name.substr(0, colon);
        hasCount = true;
    }
    const FaultInfo* found = nullptr;
    for (const FaultInfo& info : kFaults) {
        if (info.name == name) {
            found = &info;
        }
    }
    if (found == nullptr) {
        error = "unknown fault \"" + std::string(name) + "\" in \"" + std::string(text) + "\"";
        return false;
    }
    Rule rule;
    rule.armed = true;
    // An empty or zero COUNT is refused, because 0 inside a Rule means no limit.
    if (hasCount && (!parseNumber(countText, rule.count) || rule.count == 0)) {
        error = "fault \"" + std::string(text) + "\": COUNT must be a number of at least 1";
        return false;
    }
    if (hasSkip && !parseNumber(skipText, rule.skip)) {
        error = "fault \"" + std::string(text) + "\": SKIP must be a number";
        return false;
    }
    // The rule is stored only after every check has passed. A second rule for the same fault
    // replaces the first and restarts its seen and injected counters at zero.
    rules_[index(found->fault)] = rule;
    return true;
}

bool FaultPlan::fire(Fault f) {
    Rule& rule = rules_[index(f)];
    if (!rule.armed) {
        return false;
    }
    // Example with skip 2 and count 3: occurrences 1 and 2 pass, 3 to 5 are faulty (5 <= 2 + 3),
    // and 6 and later pass again. Occurrences of unarmed faults are not counted.
    ++rule.seen;
    if (rule.seen <= rule.skip) {
        return false;
    }
    if (rule.count != 0 && rule.seen > rule.skip + rule.count) {
        return false;
    }
    ++rule.injected;
    return true;
}

} // namespace kvr4::sim

#pragma once
// Facts about the computer for the about window.

#include <cstdint>
#include <string>

namespace kvr4 {

// Total physical memory in kilobytes (1024 bytes); 0 when unknown.
std::uint64_t TotalMemoryKb();
// The logged-on user's name (the account of the real user id); empty when unknown.
std::string LoggedOnUser();
// The computer's network name; empty when unknown.
std::string ComputerName();

} // namespace kvr4

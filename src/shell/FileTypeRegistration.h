#pragma once
// The parameter file type, registered with the desktop at every start.

#include <string>

namespace kvr4 {

inline constexpr const char* kSkfMimeType = "application/x-kvr4par-skf";
inline constexpr const char* kDesktopId = "kvr4par";

// Registers *.skf/*.SKF with the program (program %f /LOAD) in the user's data folder.
// False when a file of the association could not be written.
bool RegisterSkfFileType(const std::string& program);

// At start-up: registers, and while "Startup" has never been set, sets it to "TRUE" after a
// success or shows "NotRegistered" after a failure.
void StartupRegistration();

} // namespace kvr4

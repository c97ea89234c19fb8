#pragma once
// The parameter file type, registered with the desktop at every start.

#include <string>

namespace kvr4 {

inline constexpr const char* kSkfMimeType = "application/x-kvr4par-skf";
inline constexpr const char* kDesktopId = "kvr4par";          // the packaged entry
inline constexpr const char* kUserDesktopId = "kvr4par-user"; // a program not installed

// Associates *.skf with the program (program %f /LOAD): nothing to do for an installed
// program whose package's entry serves it; otherwise a registration of its own in the
// user's data folder. False when a file of the association could not be written.
bool RegisterSkfFileType(const std::string& program);

// At start-up: registers, and while "Startup" has never been set, sets it to "TRUE" after a
// success or shows "NotRegistered" after a failure.
void StartupRegistration();

} // namespace kvr4

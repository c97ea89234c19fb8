#pragma once
// Files and folders: the small set of operations the core needs, on POSIX paths.

#include "platform/FileError.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kvr4 {

bool FileExists(const std::string& path);        // a regular file (or a link to one)
bool PathExists(const std::string& path);        // anything at all, even a dangling link
bool DirectoryExists(const std::string& path);   // a folder
bool DirectoryWritable(const std::string& path); // a folder where files can be created
// Creates the folder and its missing parents; true when it exists afterwards.
bool MakeDirectories(const std::string& path);

// Reads a regular file as bytes; nullopt when it is missing, not a regular file, larger
// than maxSize or cannot be read; `failure`, when given, then says why (frTooLarge for a
// file above maxSize). Never blocks on a pipe or device.
std::optional<std::string> ReadFileBytes(const std::string& path, std::size_t maxSize,
                                         FileFailure* failure = nullptr);

// The regular files of one folder (no subfolders) whose names end with the extension,
// compared without regard to case (".LTF" finds "a.ltf" too), as full paths sorted by
// name so that the choice between two files never depends on the file system's order.
std::vector<std::string> ListFiles(const std::string& directory, const std::string& extension);

// The full path of the running program (from /proc/self/exe); empty if unknown.
std::string ProgramFilePath();

// The folder part of a path: "." for a bare name, "/" for a file in the root folder.
std::string FolderOf(const std::string& path);

// "dir/" for any folder path: one trailing "/" exactly.
std::string WithTrailingSlash(std::string path);

} // namespace kvr4

#pragma once
// A file path shortened for a window caption: "/a/b/c/set.skf" gives "/../c/set.skf",
// "/c/set.skf" and "set.skf" stay as they are.

#include <string>

namespace kvr4 {

std::string ShortenPath(const std::string& path);

} // namespace kvr4

#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace kwfile {

// A regular file's whole content, or a pipe's the caller names (read to its
// end, as a shell's process substitution gives one). A folder, device or
// socket is refused without being read (opened non-blocking, so nothing
// waits), and so is a pipe with RefusePipes (a file the program keeps
// itself): "open <path>: is a folder", "open <path>: not a regular file";
// other failures "open|read <path>: <strerror>". Never throws.
std::expected<std::string, std::string> ReadRegularFile(const std::filesystem::path &path,
                                                        bool RefusePipes = false);

} // namespace kwfile

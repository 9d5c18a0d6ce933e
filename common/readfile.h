#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace kwfile {

// A regular file's whole content. A folder, device, FIFO or socket is
// refused without being read (opened non-blocking, so nothing waits for a
// writer): "open <path>: is a folder", "open <path>: not a regular file";
// other failures "open|read <path>: <strerror>". Never throws.
std::expected<std::string, std::string> ReadRegularFile(const std::filesystem::path &path);

} // namespace kwfile

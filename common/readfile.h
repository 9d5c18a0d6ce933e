#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace kwfile {

// Why a read failed, for a caller that words it itself (filled when given).
struct ReadError
{
  int Errno = 0;       // the system's reason; 0 when the file's kind refused it
  mode_t FileType = 0; // the refused kind: S_IFDIR, S_IFIFO, S_IFCHR, S_IFBLK, S_IFSOCK
};

// A regular file's whole content, or a pipe's the caller names (read to its
// end, as a shell's process substitution gives one). A folder, device or
// socket is refused without being read (opened non-blocking, so nothing
// waits), and so is a pipe with RefusePipes (a file the program keeps
// itself, or one a user names in a window, where a pipe is never meant): "open <path>: is a
// folder", "open <path>: not a regular file"; other failures "open|read <path>: <strerror>". Never
// throws.
std::expected<std::string, std::string> ReadRegularFile(const std::filesystem::path &path,
                                                        bool RefusePipes = false,
                                                        ReadError *Why = nullptr);

} // namespace kwfile

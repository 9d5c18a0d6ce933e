#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace kwfile {

// Why a read failed, for a caller that words it itself (filled when given).
struct ReadError
{
  int Errno = 0;            // the system's reason; 0 when the file's kind refused it
  mode_t FileType = 0;      // the refused kind: S_IFDIR, S_IFIFO, S_IFCHR, S_IFBLK, S_IFSOCK
  std::size_t TooLarge = 0; // the bound the content went past; 0 when it did not
  bool TimedOut = false;    // a pipe not written to its end in time
};

// How long a pipe a caller names may take to be written to its end: long
// enough for a shell's process substitution, short enough that a pipe
// nobody writes to does not hold the run.
inline constexpr std::chrono::milliseconds KPipeTime{10000};

// A regular file's whole content, at most MaxBytes, or a pipe's the caller
// names (read to its end within PipeTime, as a shell's process substitution
// gives one). Nothing is opened waiting: a pipe without a writer waits only
// PipeTime for one. A folder, device or socket is refused without being
// read, and so is a pipe with RefusePipes (a file the program keeps itself,
// or one a user names in a window, where a pipe is never meant): "open
// <path>: is a folder", "open <path>: not a regular file"; past the bound
// "read <path>: larger than <bound>"; a pipe out of time "read <path>: the
// pipe was not written to its end within <n> s"; other failures
// "open|read <path>: <strerror>". Never throws.
std::expected<std::string, std::string>
ReadRegularFile(const std::filesystem::path &path, std::size_t MaxBytes, bool RefusePipes = false,
                ReadError *Why = nullptr, std::chrono::milliseconds PipeTime = KPipeTime);

// Bounds of what the programs read whole, each well past what a real file
// of its kind holds.
inline constexpr std::size_t KConfigFileBound = 1 << 20;       // a KEY=value file
inline constexpr std::size_t KCertificateBound = 1 << 20;      // a certificate, key or PEM pair
inline constexpr std::size_t KSignedRequestBound = 1 << 20;    // a signed login request
inline constexpr std::size_t KInvoiceBound = 16 << 20;         // an invoice's XML
inline constexpr std::size_t KPageDescriptionBound = 16 << 20; // a page description's JSON
inline constexpr std::size_t KSchemaBound = 16 << 20;          // an XML schema
inline constexpr std::size_t KStoredDataBound = 16 << 20;      // a token or session kept encrypted
inline constexpr std::size_t KPictureFileBound = 40'000'000;   // a picture to embed
inline constexpr std::size_t KFontFileBound = 64 << 20;        // a TrueType font

// A bound in words: "64 MB", "512 KB", "100 bytes".
std::string BoundText(std::size_t bytes);

} // namespace kwfile

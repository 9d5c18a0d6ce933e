#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

// Replacing a file so that a reader sees either the old or the whole new
// content: written to a unique temporary file "<name>.tmp-XXXXXX" beside it,
// synced, renamed. The temporary is 0600 until it is complete and holds an
// open-file-description write lock (fcntl F_OFD_SETLK) while its writer
// lives, so a temporary that no lock holds was left by a writer that died.
// A device, FIFO or socket is never replaced. A symbolic link is replaced
// itself, unless the file is a user's own (KeepReplacedMode): then the file
// it names is replaced, in that file's folder, and the link stays.
namespace kwfile {

struct WriteError
{
  // "follow", "type", "create", "lock", "chmod", "write", "sync", "rename"
  std::string Op;
  std::filesystem::path Path; // the temporary file for "create", else the target
  int Errno = 0;
  // For "type": the kind of what stands there (S_IFCHR, S_IFBLK, S_IFIFO, S_IFSOCK).
  mode_t FileType = 0;

  std::string Reason() const; // strerror of Errno; for "type" "<kind>, not a regular file"
  // "<op> <path>: <reason>"; for "type" "not replacing <path>: <reason>".
  std::string Text() const;
};

// The file path names once its symbolic links are followed (itself when it
// is none, the last link's target when that does not exist yet); "follow"
// with ELOOP for a loop.
std::expected<std::filesystem::path, WriteError> FollowLinks(const std::filesystem::path &path);

// Whether a writer to path would be refused for what stands there (a
// device, FIFO or socket: "type"), with links followed as for a user's own
// file when followLinks; asked before a question about replacing the file.
std::expected<void, WriteError> CheckReplaceable(const std::filesystem::path &path,
                                                 bool followLinks);

// The same for a content made while it is written: nothing is in place
// before Commit, and a failed step or a writer dropped uncommitted removes
// its temporary file.
// The finished file's mode as a user's own file gets it: that of the file
// replaced (its permission bits), or for a new one New less the umask. A
// link in its place is followed, as any program the user runs would.
struct KeepReplacedMode
{
  mode_t New = 0666;
};

class AtomicWriter
{
public:
  // The finished file gets exactly this mode.
  AtomicWriter(std::filesystem::path path, mode_t mode);
  AtomicWriter(std::filesystem::path path, KeepReplacedMode mode);
  ~AtomicWriter();
  AtomicWriter(const AtomicWriter &) = delete;
  AtomicWriter &operator=(const AtomicWriter &) = delete;

  std::expected<void, WriteError> Open();
  std::expected<void, WriteError> Write(std::string_view content);
  std::expected<void, WriteError> Commit();
  // Removes the temporary file; the target stays as it was.
  void Discard();
  // The temporary file while one is open, else empty.
  const std::string &TempPath() const { return FTemp; }

private:
  std::unexpected<WriteError> Fail(const char *op);
  mode_t FinalMode() const;

  std::filesystem::path FPath;
  std::filesystem::path FTarget; // FPath with its links followed, once opened
  mode_t FMode;
  bool FKeepReplaced = false;
  std::string FTemp;
  int FFd = -1;
};

std::expected<void, WriteError> WriteAtomically(const std::filesystem::path &path,
                                                std::string_view content, mode_t mode);
// The same for a content held in pieces, written in their order.
std::expected<void, WriteError> WriteAtomically(const std::filesystem::path &path,
                                                std::span<const std::string_view> parts,
                                                mode_t mode);
// The same for a file a user or a caller names: a link is followed, the
// replaced file's mode kept.
std::expected<void, WriteError> WriteAtomically(const std::filesystem::path &path,
                                                std::string_view content, KeepReplacedMode mode);
std::expected<void, WriteError> WriteAtomically(const std::filesystem::path &path,
                                                std::span<const std::string_view> parts,
                                                KeepReplacedMode mode);

// Removes the temporary files of writers to path ("<name>.tmp-XXXXXX" beside
// it, or with followLinks beside the file its links name, of this user) that
// no live writer holds; returns how many went.
// Best effort: what cannot be looked at stays.
std::size_t RemoveStaleTemporaries(const std::filesystem::path &path, bool followLinks = false);

} // namespace kwfile

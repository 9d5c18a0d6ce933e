#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

// Replacing a file so that a reader sees either the old or the whole new
// content: written to a unique temporary file beside it, synced, renamed.
namespace kwfile {

struct WriteError
{
  std::string Op;             // "create", "chmod", "write", "sync", "close", "rename"
  std::filesystem::path Path; // the temporary file for "create", else the target
  int Errno = 0;

  std::string Reason() const; // strerror of Errno
  std::string Text() const;   // "<op> <path>: <reason>"
};

// The same for a content made while it is written: nothing is in place
// before Commit, and a failed step or a writer dropped uncommitted removes
// its temporary file.
class AtomicWriter
{
public:
  AtomicWriter(std::filesystem::path path, mode_t mode);
  ~AtomicWriter();
  AtomicWriter(const AtomicWriter &) = delete;
  AtomicWriter &operator=(const AtomicWriter &) = delete;

  std::expected<void, WriteError> Open();
  std::expected<void, WriteError> Write(std::string_view content);
  std::expected<void, WriteError> Commit();
  // Removes the temporary file; the target stays as it was.
  void Discard();

private:
  std::unexpected<WriteError> Fail(const char *op);

  std::filesystem::path FPath;
  mode_t FMode;
  std::string FTemp;
  int FFd = -1;
};

std::expected<void, WriteError> WriteAtomically(const std::filesystem::path &path,
                                                std::string_view content, mode_t mode);
// The same for a content held in pieces, written in their order.
std::expected<void, WriteError> WriteAtomically(const std::filesystem::path &path,
                                                std::span<const std::string_view> parts,
                                                mode_t mode);

} // namespace kwfile

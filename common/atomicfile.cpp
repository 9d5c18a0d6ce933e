#include "common/atomicfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kwfile {

std::string WriteError::Reason() const
{
  return std::strerror(Errno);
}

std::string WriteError::Text() const
{
  return Op + " " + Path.string() + ": " + Reason();
}

AtomicWriter::AtomicWriter(std::filesystem::path path, mode_t mode)
    : FPath(std::move(path)), FMode(mode)
{
}

AtomicWriter::~AtomicWriter()
{
  Discard();
}

void AtomicWriter::Discard()
{
  if (FFd >= 0)
    ::close(FFd);
  FFd = -1;
  if (!FTemp.empty())
    ::unlink(FTemp.c_str());
  FTemp.clear();
}

std::unexpected<WriteError> AtomicWriter::Fail(const char *op)
{
  int err = errno;
  Discard();
  return std::unexpected(WriteError{op, FPath, err});
}

std::expected<void, WriteError> AtomicWriter::Open()
{
  Discard();
  std::string tmp = FPath.string() + ".tmp-XXXXXX";
  // Created 0600, so nobody reads it half-written; not handed to children
  // started while it is open.
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0)
    return std::unexpected(WriteError{"create", tmp, errno});
  FFd = fd;
  FTemp = tmp;
  if (::fchmod(FFd, FMode) != 0)
    return Fail("chmod");
  return {};
}

std::expected<void, WriteError> AtomicWriter::Write(std::string_view content)
{
  if (FFd < 0) {
    errno = EBADF;
    return Fail("write");
  }
  const char *p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(FFd, p, left);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return Fail("write");
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, WriteError> AtomicWriter::Commit()
{
  if (FFd < 0) {
    errno = EBADF;
    return Fail("write");
  }
  if (::fsync(FFd) != 0)
    return Fail("sync");
  const int fd = FFd;
  FFd = -1;
  if (::close(fd) != 0)
    return Fail("close");
  if (::rename(FTemp.c_str(), FPath.c_str()) != 0)
    return Fail("rename");
  FTemp.clear();
  // Make the rename itself durable; a failure here still leaves a whole file.
  std::filesystem::path dir = FPath.parent_path();
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

std::expected<void, WriteError> WriteAtomically(const std::filesystem::path &path,
                                                std::string_view content, mode_t mode)
{
  return WriteAtomically(path, std::span<const std::string_view>(&content, 1), mode);
}

std::expected<void, WriteError> WriteAtomically(const std::filesystem::path &path,
                                                std::span<const std::string_view> parts,
                                                mode_t mode)
{
  AtomicWriter w(path, mode);
  if (auto r = w.Open(); !r)
    return r;
  for (std::string_view content : parts)
    if (auto r = w.Write(content); !r)
      return r;
  return w.Commit();
}

} // namespace kwfile

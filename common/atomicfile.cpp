#include "common/atomicfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kwfile {

std::string WriteError::Reason() const
{
  return std::strerror(Errno);
}

std::string WriteError::Text() const
{
  return Op + " " + Path.string() + ": " + Reason();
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
  std::string tmp = path.string() + ".tmp-XXXXXX";
  int fd = ::mkstemp(tmp.data()); // created 0600, so nobody reads it half-written
  if (fd < 0)
    return std::unexpected(WriteError{"create", tmp, errno});
  auto fail = [&](const char *op) {
    int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return std::unexpected(WriteError{op, path, err});
  };
  if (::fchmod(fd, mode) != 0)
    return fail("chmod");
  for (std::string_view content : parts) {
    const char *p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
      ssize_t n = ::write(fd, p, left);
      if (n < 0) {
        if (errno == EINTR)
          continue;
        return fail("write");
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  if (::fsync(fd) != 0)
    return fail("sync");
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(WriteError{"close", path, err});
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(WriteError{"rename", path, err});
  }
  // Make the rename itself durable; a failure here still leaves a whole file.
  std::filesystem::path dir = path.parent_path();
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

} // namespace kwfile

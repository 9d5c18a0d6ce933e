#include "readfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kwfile {

namespace {

std::string SysError(const char *op, const std::filesystem::path &path, int err)
{
  return std::string(op) + " " + path.string() + ": " + std::strerror(err);
}

struct Fd
{
  int Value;
  ~Fd()
  {
    if (Value >= 0)
      ::close(Value);
  }
};

} // namespace

std::expected<std::string, std::string> ReadRegularFile(const std::filesystem::path &path,
                                                        bool RefusePipes, ReadError *Why)
{
  const auto failed = [&](const char *op, int err) {
    if (Why)
      *Why = ReadError{err, 0};
    return std::unexpected(SysError(op, path, err));
  };
  const auto refused = [&](mode_t type, const char *what) {
    if (Why)
      *Why = ReadError{0, type};
    return std::unexpected("open " + path.string() + ": " + what);
  };
  // A pipe is opened waiting for its writer; anything else without waiting.
  struct stat named
  {
  };
  const bool pipe = !RefusePipes && ::stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode);
  Fd fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (pipe ? 0 : O_NONBLOCK))};
  if (fd.Value < 0)
    return failed("open", errno);
  struct stat st
  {
  };
  if (::fstat(fd.Value, &st) != 0)
    return failed("stat", errno);
  if (S_ISDIR(st.st_mode))
    return refused(S_IFDIR, "is a folder");
  if (!S_ISREG(st.st_mode) && !(pipe && S_ISFIFO(st.st_mode)))
    return refused(st.st_mode & S_IFMT, "not a regular file");
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.Value, buf, sizeof buf);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return failed("read", errno);
    if (n == 0)
      break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

} // namespace kwfile

#include "readfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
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

std::string BoundText(std::size_t bytes)
{
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
    return std::to_string(bytes >> 20) + " MB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0)
    return std::to_string(bytes >> 10) + " KB";
  return std::to_string(bytes) + " bytes";
}

std::expected<std::string, std::string> ReadRegularFile(const std::filesystem::path &path,
                                                        std::size_t MaxBytes, bool RefusePipes,
                                                        ReadError *Why,
                                                        std::chrono::milliseconds PipeTime)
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
  const auto tooLarge = [&] {
    if (Why)
      *Why = ReadError{0, 0, MaxBytes};
    return std::unexpected("read " + path.string() + ": larger than " + BoundText(MaxBytes));
  };
  // Never opened waiting: a pipe's writer is waited for below, in time.
  Fd fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  if (fd.Value < 0)
    return failed("open", errno);
  struct stat st
  {
  };
  if (::fstat(fd.Value, &st) != 0)
    return failed("stat", errno);
  if (S_ISDIR(st.st_mode))
    return refused(S_IFDIR, "is a folder");
  const bool pipe = S_ISFIFO(st.st_mode) && !RefusePipes;
  if (!S_ISREG(st.st_mode) && !pipe)
    return refused(st.st_mode & S_IFMT, "not a regular file");
  // A sparse or huge file is refused by its size, before a byte is read.
  if (!pipe && static_cast<unsigned long long>(st.st_size) > MaxBytes)
    return tooLarge();
  std::string out;
  if (!pipe)
    out.reserve(static_cast<std::size_t>(st.st_size));
  const auto deadline = std::chrono::steady_clock::now() + PipeTime;
  char buf[65536];
  for (;;) {
    if (pipe) {
      // Until a writer has come and gone the pipe reports nothing, so a
      // pipe nobody opens for writing ends here when the time is up.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{fd.Value, POLLIN, 0};
      const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
      if (ready < 0 && errno == EINTR)
        continue;
      if (ready < 0)
        return failed("read", errno);
      if (ready == 0) {
        if (Why)
          *Why = ReadError{0, 0, 0, true};
        return std::unexpected("read " + path.string() +
                               ": the pipe was not written to its end within " +
                               std::to_string((PipeTime.count() + 999) / 1000) + " s");
      }
    }
    // One byte past the bound tells a file that is larger (or grows).
    const std::size_t room = MaxBytes - out.size() + 1;
    ssize_t n = ::read(fd.Value, buf, std::min(sizeof buf, room));
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (n < 0)
      return failed("read", errno);
    if (n == 0)
      break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > MaxBytes)
      return tooLarge();
  }
  return out;
}

} // namespace kwfile

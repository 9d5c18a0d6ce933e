#pragma once

// What a reader of a named file must stop on: a sparse file of 4 GB, a FIFO
// whose writer never stops and a FIFO nobody writes to, made in a test's own
// folder. The endless writer is a process of its own, serving one reader
// after the other, ended with the fixture.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kwtest {

// The most memory this process has ever reserved, in kB: a read sized by
// what a file claims shows here even before a page of it is touched.
inline long VmPeakKb()
{
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmPeak:", 0) == 0)
      return std::stol(line.substr(7));
  return 0;
}

class BoundedInputs
{
public:
  BoundedInputs(const std::filesystem::path &dir, const std::string &ext)
      : Sparse(dir / ("sparse" + ext)), Endless(dir / ("endless" + ext)),
        Unwritten(dir / ("unwritten" + ext))
  {
    std::filesystem::create_directories(dir);
    const int fd = ::open(Sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << Sparse;
    EXPECT_EQ(::ftruncate(fd, 4LL << 30), 0) << Sparse;
    ::close(fd);
    EXPECT_EQ(::mkfifo(Endless.c_str(), 0644), 0) << Endless;
    EXPECT_EQ(::mkfifo(Unwritten.c_str(), 0644), 0) << Unwritten;
    FWriter = ::fork();
    if (FWriter == 0) {
      // The writer never closes its end, so a reader never sees the pipe
      // end; a reader that leaves only fails the writes until the next one
      // comes.
      ::signal(SIGPIPE, SIG_IGN);
      static char chunk[65536];
      for (char &c : chunk)
        c = 'x';
      const int w = ::open(Endless.c_str(), O_WRONLY | O_CLOEXEC);
      if (w < 0)
        ::_exit(0);
      for (;;)
        if (::write(w, chunk, sizeof chunk) < 0)
          ::usleep(1000);
    }
    EXPECT_GT(FWriter, 0);
  }
  ~BoundedInputs()
  {
    if (FWriter > 0) {
      ::kill(FWriter, SIGKILL);
      ::waitpid(FWriter, nullptr, 0);
    }
  }
  BoundedInputs(const BoundedInputs &) = delete;
  BoundedInputs &operator=(const BoundedInputs &) = delete;

  const std::filesystem::path Sparse, Endless, Unwritten;

  struct Input
  {
    const char *What;
    const std::filesystem::path &Path;
  };
  Input List[3] = {{"a sparse file of 4 GB", Sparse},
                   {"a FIFO written to without end", Endless},
                   {"a FIFO nobody writes to", Unwritten}};

private:
  pid_t FWriter = -1;
};

} // namespace kwtest

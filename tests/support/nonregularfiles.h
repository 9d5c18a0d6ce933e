#pragma once

// What a writer must never replace nor write into, made in a test's own
// folder: a FIFO, a link to it, a socket and a device. The device is a node
// of its own (the null device's numbers) where the test may make one, so
// a writer that failed to refuse it would replace only that node; elsewhere
// it is a link to /dev/null, which such a writer cannot replace either.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kwtest {

struct NonRegularFile
{
  std::string What;
  std::filesystem::path Path;
  std::filesystem::file_type Type; // what stays there
  mode_t Kind;                     // S_IFIFO, S_IFSOCK, S_IFCHR
};

class NonRegularFiles
{
public:
  // Named "<stem>-fifo<ext>", "<stem>-to-fifo<ext>", "<stem>-sock<ext>",
  // "<stem>-dev<ext>" in dir; the FIFO comes first, so a run that stops at
  // its first failed refusal never reaches the device.
  NonRegularFiles(const std::filesystem::path &dir, const std::string &stem, const std::string &ext)
  {
    namespace fs = std::filesystem;
    const fs::path fifo = dir / (stem + "-fifo" + ext), toFifo = dir / (stem + "-to-fifo" + ext),
                   sock = dir / (stem + "-sock" + ext), dev = dir / (stem + "-dev" + ext);
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0644), 0) << fifo;
    fs::create_symlink(fifo.filename(), toFifo);
    FSocket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    EXPECT_LT(sock.string().size(), sizeof addr.sun_path) << sock;
    std::strncpy(addr.sun_path, sock.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::bind(FSocket, reinterpret_cast<const sockaddr *>(&addr), sizeof addr), 0) << sock;
    if (::mknod(dev.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
      fs::create_symlink("/dev/null", dev);
    List = {{"a FIFO", fifo, fs::file_type::fifo, S_IFIFO},
            {"a link to a FIFO", toFifo, fs::file_type::fifo, S_IFIFO},
            {"a socket", sock, fs::file_type::socket, S_IFSOCK},
            {"a device", dev, fs::file_type::character, S_IFCHR}};
  }
  ~NonRegularFiles()
  {
    if (FSocket >= 0)
      ::close(FSocket);
  }
  NonRegularFiles(const NonRegularFiles &) = delete;
  NonRegularFiles &operator=(const NonRegularFiles &) = delete;

  std::vector<NonRegularFile> List;

private:
  int FSocket = -1;
};

// A FIFO with a writer behind it, for a reader that must refuse it: one that
// does not still ends, since the writer hands it Content and closes (the
// reader sees the end of the file), so a test of the refusal never waits.
// The writer serves Readers readers in turn (a path that hands the file to
// several); one no reader met is let go when the FIFO is dropped: its own
// read end, opened without waiting, meets it.
class FedFifo
{
public:
  FedFifo(std::filesystem::path path, std::string content, int Readers = 1) : Path(std::move(path))
  {
    EXPECT_EQ(::mkfifo(Path.c_str(), 0644), 0) << Path;
    // A reader that left at once makes the pipe refuse the write: no matter.
    ::signal(SIGPIPE, SIG_IGN);
    FWriter = std::thread([this, Readers, content = std::move(content)] {
      for (int i = 0; i < Readers; ++i) {
        const int fd = ::open(Path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
          return;
        if (FDropped) {
          ::close(fd);
          return;
        }
        [[maybe_unused]] const ssize_t n = ::write(fd, content.data(), content.size());
        ::close(fd);
      }
    });
  }
  ~FedFifo()
  {
    FDropped = true;
    const int fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    FWriter.join();
    if (fd >= 0)
      ::close(fd);
  }
  FedFifo(const FedFifo &) = delete;
  FedFifo &operator=(const FedFifo &) = delete;

  const std::filesystem::path Path;

private:
  std::atomic_bool FDropped = false;
  std::thread FWriter;
};

} // namespace kwtest

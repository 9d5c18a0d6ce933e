#pragma once

// What a writer must never replace nor write into, made in a test's own
// folder: a FIFO, a link to it, a socket and a device. The device is a node
// of its own (the null device's numbers) where the test may make one, so
// a writer that failed to refuse it would replace only that node; elsewhere
// it is a link to /dev/null, which such a writer cannot replace either.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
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

} // namespace kwtest

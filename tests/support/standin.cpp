/*
 * Runs a Python server script as a child process for as long as the object lives. The constructor
 * forks, then reads the child's standard output through a pipe until a first full line gives the
 * port and, where there is one, the certificate file. FPid is the state the methods share: above
 * zero it names a child not yet reaped, and both Running and Stop set it to -1 after reaping, so a
 * later Stop does nothing.
 */
#include "support/standin.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kwtest {

StandIn::StandIn(const std::string &script, const Options &options) : FTls(options.Tls)
{
  std::vector<std::string> argv = {"/usr/bin/python3",
                                   (SourceDir() / "tests" / "standins" / script).string(),
                                   "--state-dir", FState.path().string(), "--lifetime",
                                   std::to_string(options.LifetimeSeconds)};
  if (options.Tls)
    argv.push_back("--tls");
  argv.insert(argv.end(), options.ExtraArgs.begin(), options.ExtraArgs.end());

  int fds[2];
  // Close-on-exec drops both pipe ends in the child when Python starts; only the copy made by dup2
  // as standard output stays open.
  if (pipe2(fds, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  FPid = fork();
  if (FPid < 0)
    throw std::runtime_error("fork failed");
  if (FPid == 0) {
    dup2(fds[1], 1);
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0)
      dup2(devnull, 0);
    std::vector<char *> args;
    for (auto &a : argv)
      args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only if execv failed. It leaves without running the exit handlers copied from the
    // test program.
    _exit(127);
  }
  // While the parent held a write end, read would never report the end of output from a child that
  // died early.
  close(fds[1]);

  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      break;
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
      continue;
    char buf[256];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0)
      break;
    line.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  auto pos = line.find("READY port=");
  if (pos == std::string::npos) {
    // A constructor that throws gets no destructor call, so the child must be stopped here.
    Stop();
    throw std::runtime_error("stand-in " + script + " did not start: " + line);
  }
  // The marker is 11 characters long and stoi stops at the first non-digit: "READY port=4711
  // ca=/tmp/ca.pem" gives 4711.
  FPort = std::stoi(line.substr(pos + 11));
  auto ca = line.find(" ca=", pos);
  if (ca != std::string::npos) {
    FCaFile = line.substr(ca + 4);
    FCaFile.erase(FCaFile.find_last_not_of("\r\n ") + 1);
  }
}

StandIn::~StandIn() { Stop(); }

std::string StandIn::BaseUrl() const
{
  return std::string(FTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(FPort);
}

std::vector<std::string> StandIn::Journal() const
{
  std::vector<std::string> lines;
  std::ifstream f(JournalPath());
  for (std::string l; std::getline(f, l);)
    if (!l.empty())
      lines.push_back(l);
  return lines;
}

bool StandIn::Running()
{
  if (FPid <= 0)
    return false;
  int status = 0;
  pid_t r = waitpid(FPid, &status, WNOHANG);
  if (r == FPid) {
    FPid = -1;
    return false;
  }
  return true;
}

void StandIn::Stop()
{
  if (FPid <= 0)
    return;
  // The child gets about five seconds, 500 waits of 10 ms, to end by itself before it is killed.
  kill(FPid, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    int status = 0;
    if (waitpid(FPid, &status, WNOHANG) == FPid) {
      FPid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(FPid, SIGKILL);
  waitpid(FPid, nullptr, 0);
  FPid = -1;
}

} // namespace kwtest

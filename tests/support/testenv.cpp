/*
 * Gives tests their surroundings: paths of the source and build trees, temporary folders, a
 * replaced home, whole-file reading and writing, and child processes with captured output. TempDir
 * and ScopedHome undo their work in their destructors, so a test holds them for as long as it
 * needs the folder or the variables. ScopedHome changes the environment of the whole process,
 * which children started by RunProcess inherit.
 */
#include "support/testenv.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace kwtest {

namespace fs = std::filesystem;

// A variable set to an empty text counts as unset and gives the fallback.
static fs::path EnvOr(const char *name, const char *fallback)
{
  const char *v = std::getenv(name);
  return fs::path(v && *v ? v : fallback);
}

fs::path SourceDir()
{
  return EnvOr("KW_SOURCE_DIR", KW_SOURCE_DIR_DEFAULT);
}
fs::path BinaryDir()
{
  return EnvOr("KW_BINARY_DIR", KW_BINARY_DIR_DEFAULT);
}
fs::path DataDir()
{
  return SourceDir() / "tests" / "data";
}
fs::path ProgramPath(const std::string &name)
{
  return BinaryDir() / "bin" / name;
}

TempDir::TempDir()
{
  // mkdtemp writes the unique name over the X's in place, so the path is kept in a string of its
  // own and stored only after the call.
  std::string tmpl = (fs::temp_directory_path() / "kwtest-XXXXXX").string();
  if (!mkdtemp(tmpl.data()))
    throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  FPath = tmpl;
}

TempDir::~TempDir()
{
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(FPath, ec);
}

ScopedHome::ScopedHome()
{
  const std::pair<const char *, fs::path> vars[] = {
      {"HOME", FDir.path()},
      {"XDG_CONFIG_HOME", config()},
      {"XDG_DATA_HOME", data()},
      {"XDG_CACHE_HOME", cache()},
      {"XDG_STATE_HOME", FDir.path() / ".local/state"},
  };
  for (const auto &[name, value] : vars) {
    const char *old = std::getenv(name);
    // The old value is copied before setenv, which may invalidate the pointer getenv returned. An
    // absent variable is saved as nullopt, so that it is unset again later and not left empty.
    FSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    fs::create_directories(value);
    setenv(name, value.c_str(), 1);
  }
}

ScopedHome::~ScopedHome()
{
  for (const auto &[name, old] : FSaved) {
    if (old)
      setenv(name.c_str(), old->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
}

std::string ReadFile(const fs::path &p)
{
  std::ifstream f(p, std::ios::binary);
  if (!f)
    throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteFile(const fs::path &p, const std::string &content)
{
  if (p.has_parent_path())
    fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  if (!f)
    throw std::runtime_error("cannot write " + p.string());
  f << content;
}

// ExitCode is the child's own code if it exited, -1 if a signal ended it and -2 if the time ran
// out. A program that could not be started shows as 127.
ProcessResult RunProcess(const std::vector<std::string> &argv, int timeoutSeconds,
                         const std::vector<std::string> &extraEnv)
{
  ProcessResult r;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Both streams share one pipe, so Output holds them together in the order they were written to
    // it.
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0)
      dup2(devnull, 0);
    // "NAME=value" sets a variable for the child, while a bare "NAME" removes it. putenv keeps the
    // pointer it is given, which is enough here because the strings last until exec.
    for (const auto &e : extraEnv)
      if (e.find('=') == std::string::npos)
        unsetenv(e.c_str());
      else
        putenv(const_cast<char *>(e.c_str()));
    std::vector<char *> args;
    for (const auto &a : argv)
      args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // The search uses PATH as the entries above left it.
    execvp(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  char buf[4096];
  bool timedOut = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      continue;
    ssize_t got = read(fds[0], buf, sizeof buf);
    // The end of output comes once every holder of the write end has closed it, including
    // processes the child itself started.
    if (got <= 0)
      break;
    r.Output.append(buf, static_cast<size_t>(got));
  }
  close(fds[0]);
  if (timedOut)
    kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  // wait4 reaps the child and reports the usage for it, so the peak memory is not mixed with that
  // of children run earlier.
  wait4(pid, &status, 0, &usage);
  r.MaxRssKb = usage.ru_maxrss;
  // The timeout is tested first, since the kill above would otherwise be reported as -1.
  if (timedOut)
    r.ExitCode = -2;
  else if (WIFEXITED(status))
    r.ExitCode = WEXITSTATUS(status);
  else
    r.ExitCode = -1;
  return r;
}

} // namespace kwtest

/*
 * Makes an invoice PDF with an outside program and, when that fails and the settings permit, with
 * the built-in preview. GenerateInvoicePDFWithExe settles the program, absolute paths and time
 * limit, RunWithTimeout starts the program and gathers its output, and the outcome goes into a
 * PDFGeneratorResult. GenerateInvoicePDFWithFallback reads Status from that record, and if the
 * preview has to step in it goes on filling the same record, with the first failure kept as a
 * warning.
 */
#include "pdfgen/generator.h"

#include "internal/ksef2api/client_curl.h"

#include "pdfgen/invoicexmlpdf.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace pdfgen {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

bool IsExecutableFile(const fs::path &p)
{
  struct stat st
  {
  };
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

std::string TrimBlanks(const std::string &s)
{
  const char *blanks = " \t\r\n\v\f";
  std::size_t a = s.find_first_not_of(blanks);
  if (a == std::string::npos)
    return {};
  return s.substr(a, s.find_last_not_of(blanks) - a + 1);
}

// On a time-out Failure stays empty, so TimedOut has to be looked at before an empty Failure is
// taken as success.
struct RunOutcome
{
  bool TimedOut = false;
  std::string Failure; // "" when it ran and exited with 0
  std::string Output;
};

// Starts the program with an argument vector in a process group of its own
// (so a time-out ends whatever it started too), collects standard output
// and error together, and waits at most `timeout`.
RunOutcome RunWithTimeout(const std::vector<std::string> &argv, std::chrono::milliseconds timeout)
{
  RunOutcome out;
  int fds[2];
  // The child's copies on descriptors 1 and 2, made by dup2, do not inherit the close-on-exec
  // flag; the original ends close by themselves when the program starts.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    out.Failure = std::string("cannot create a pipe: ") + std::strerror(errno);
    return out;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is empty, so a program that reads it gets end of file instead of waiting for a
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Group 0 means a new group numbered like the child, which is what lets kill reach it as -pid
  // below.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  std::vector<char *> args;
  for (const std::string &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
  // The parent's write end is closed along with these: while it stayed open, reading would never
  // meet the end of the output.
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    out.Failure = fmt::format("fork/exec {}: {}", argv[0], std::strerror(rc));
    return out;
  }

  auto deadline = Clock::now() + timeout;
  bool pipeOpen = true, exited = false;
  int status = 0;
  char buf[4096];
  // Output is read while waiting, since a child that fills the pipe would block and never exit.
  // Poll waits at most 20 ms, so the deadline and the child's exit are looked at again even when
  // nothing is printed.
  while (!exited) {
    // The group is killed first, then the child by itself; the blocking waitpid afterwards
    // collects it so that no zombie stays.
    if (Clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ::close(fds[0]);
      out.TimedOut = true;
      return out;
    }
    if (pipeOpen) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0)
          out.Output.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
          pipeOpen = false;
      }
    } else {
      ::usleep(10000);
    }
    exited = ::waitpid(pid, &status, WNOHANG) == pid;
  }
  // What is left in the pipe; a process the generator left behind may still
  // hold it open, so only what is there now.
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  for (ssize_t n; pipeOpen && (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    out.Output.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    out.Failure = fmt::format("exit status {}", WEXITSTATUS(status));
  else if (WIFSIGNALED(status))
    out.Failure = fmt::format("signal: {}", strsignal(WTERMSIG(status)));
  return out;
}

std::string Absolute(const std::string &path)
{
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  // An absolute path starts with a slash, so a file named "-q.xml" is not taken for an option.
  // When no absolute form can be made, the path is used as given.
  return (ec ? fs::path(path) : p).lexically_normal().string();
}

} // namespace

PDFGeneratorConfig DefaultGeneratorConfig()
{
  return {"", 30, true, true};
}

ksef2api::Result<std::string> FindGeneratorExe()
{
  std::error_code ec;
  // The link names the running binary itself, so the search does not depend on the working folder
  // or on how the program was called.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path beside = self.parent_path() / kGeneratorFile;
    if (IsExecutableFile(beside))
      return beside.string();
  }
  // The search path; empty and relative entries would mean the working
  // folder, which is not searched.
  if (const char *path = std::getenv("PATH")) {
    std::string_view rest = path;
    while (true) {
      // For "/usr/bin:/bin" the first turn takes "/usr/bin"; the second finds no colon, takes the
      // rest and ends the loop.
      std::size_t colon = rest.find(':');
      std::string_view dir = rest.substr(0, colon);
      if (!dir.empty() && dir.front() == '/') {
        fs::path candidate = fs::path(dir) / kGeneratorFile;
        if (IsExecutableFile(candidate))
          return candidate.string();
      }
      if (colon == std::string_view::npos)
        break;
      rest.remove_prefix(colon + 1);
    }
  }
  return ksef2api::Fail(
      ksef2api::Errorf("{} not found next to application or in PATH", kGeneratorFile));
}

PDFGeneratorResult GenerateInvoicePDFWithExe(const PDFGeneratorConfig &config,
                                             const std::string &inputXMLPath,
                                             const std::string &outputPDFPath)
{
  auto start = Clock::now();
  PDFGeneratorResult r;
  r.UsedExe = true;
  // Each return goes through here, so Duration is set for failures as well.
  auto done = [&]() {
    r.Duration =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return r;
  };

  std::string exe = config.ExePath;
  if (exe.empty()) {
    auto found = FindGeneratorExe();
    if (!found) {
      r.Status = "error";
      r.Message = "ksef-pdf-generator not found";
      r.Error = found.error().Message();
      return done();
    }
    exe = *found;
  }

  std::string input = Absolute(inputXMLPath);
  std::error_code ec;
  if (!fs::exists(input, ec)) {
    r.Status = "error";
    r.Message = "Input XML file not found";
    r.Error = fmt::format("cannot access {}", inputXMLPath);
    return done();
  }
  // Without a name the PDF goes beside the input: "/in/fa.xml" gives "/in/fa.pdf".
  std::string output =
      outputPDFPath.empty() ? StripExtension(input) + ".pdf" : Absolute(outputPDFPath);

  std::vector<std::string> argv{exe, input, "-o", output, "-q"};
  if (config.Overwrite)
    argv.push_back("-w");
  int seconds = config.Timeout == 0 ? 30 : config.Timeout;
  // With 20 seconds left for the whole run, three quarters are 15, which replace a 30-second
  // setting.
  std::chrono::milliseconds limit = std::chrono::seconds(seconds);
  // Within the run's own time limit too, leaving a part of it for the preview.
  if (auto left = ksef2api::RunTimeLeft(); left && *left * 3 / 4 < limit)
    limit = *left * 3 / 4;
  RunOutcome run = RunWithTimeout(argv, limit);
  if (run.TimedOut) {
    r.Status = "error";
    r.Message = fmt::format("Generator timed out after {} seconds",
                            std::chrono::duration<double>(limit).count());
    r.Error = "process killed after timeout";
  } else if (!run.Failure.empty()) {
    r.Status = "error";
    r.Message = "Generator execution failed";
    r.Error = run.Failure + "; output: " + TrimBlanks(run.Output);
  } else if (struct stat st{}; ::stat(output.c_str(), &st) != 0) {
    // Exit status 0 is not enough; the file has to be there as well.
    r.Status = "error";
    r.Message = "Generator completed but output file not found";
    r.Error = fmt::format("stat {}: {}", output, std::strerror(errno));
  } else {
    r.Status = "ok";
    r.Message = "PDF generated successfully";
    r.FilePath = output;
  }
  return done();
}

std::pair<PDFGeneratorResult, std::optional<ksef2api::Error>>
GenerateInvoicePDFWithFallback(const std::string &inputXMLPath, const std::string &outputPDFPath,
                               const PDFGeneratorConfig &config)
{
  PDFGeneratorResult r = GenerateInvoicePDFWithExe(config, inputXMLPath, outputPDFPath);
  if (r.Status == "ok")
    return {r, std::nullopt};
  if (!config.FallbackToLegacy)
    return {r, ksef2api::Error(r.Error)};
  // The text is copied into the warning now because a failing preview overwrites Error.
  r.Warnings.push_back(fmt::format(
      "ksef-pdf-generator failed: {} \u2014 falling back to legacy Brell generator.", r.Error));
  r.UsedExe = false;
  if (auto legacy = GenerateInvoiceXMLPDF(inputXMLPath, outputPDFPath); !legacy) {
    r.Status = "error";
    r.Message = "Both generators failed";
    r.Error = legacy.error().Message();
    return {r, legacy.error()};
  }
  r.Status = "ok";
  r.Message = "PDF generated with legacy Brell generator (exe unavailable)";
  r.FilePath = outputPDFPath;
  return {r, std::nullopt};
}

} // namespace pdfgen

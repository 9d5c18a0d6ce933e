#pragma once

#include "einvoice/ksefclientparser.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// A secret for one run: put into the child's environment under EnvName (the
// command line names the variable, e.g. "--pin-env NAME"), never on the
// command line and never in the log.
struct TKsefSecret
{
  QString EnvName;
  QString Value;
};

struct TKsefProgress
{
  int64_t Done = 0;
  int64_t Total = 0;
};

using TDownloadProgressEvent = std::function<void(int64_t ADownloaded, int64_t ATotal)>;

// Runs govlink, one command per run: an argument vector (no shell), standard
// output and error both in the log, no standard input, a time-out after
// which the child and its process group are ended. The result file is read
// into Parser afterwards; the exit code is not used. A run that leaves no
// result has govlink's last words as its error: its error output, else the
// last line it printed. One run at a time.
class TKsefClientRunner
{
public:
  static constexpr uint32_t DefaultTimeoutMs = 60000;
  static constexpr uint32_t DownloadTimeoutMs = 600000;
  // The time govlink is given for a run waited for TimeoutMs: less, so that
  // it ends by itself and writes its result before the wait ends (every
  // request, poll and wait of the run keeps within it).
  static uint32_t GovlinkTimeLimitMs(uint32_t TimeoutMs);

  // Raises with a Polish message when govlink cannot be found or started,
  // or while another run is in progress (Parser is then left untouched).
  void RunClientCommand(const QStringList &Args, QStringList &Log,
                        uint32_t TimeoutMs = DefaultTimeoutMs,
                        const QList<TKsefSecret> &Secrets = {});
  bool Running() const { return FRunning; }
  // Whether the last run was ended at its time-out.
  bool TimedOut() const { return FTimedOut; }
  // What the last run wrote to its standard error: govlink does so only when
  // the system's credential store fails it, and then ends without a result.
  const QString &ErrorOutput() const { return FErrorOutput; }

  // The bytes done and in all, one number per line; 0 and 0 when the file
  // cannot be read after 20 attempts 50 ms apart.
  static TKsefProgress ReadProgressFile(const QString &Path);

  // govlink next to the program first, then in the absolute folders of PATH;
  // never the current folder. Empty when there is none.
  static QString FindGovlink(const QString &AppDir, const QString &PathVariable);
  // The log form of a command line: values of password options masked.
  static QString LogCommandLine(const QStringList &Args);

  TKsefClientParser Parser;
  // The limit handed to govlink instead of GovlinkTimeLimitMs of the wait
  // when not 0: lets a caller fix which of the two limits ends a run first.
  uint32_t GovlinkLimitMs = 0;
  // Polled while a run goes on when not empty; set by the download task.
  QString ProgressFileName;
  TDownloadProgressEvent OnProgress;

private:
  bool FRunning = false;
  bool FTimedOut = false;
  QString FErrorOutput;
};

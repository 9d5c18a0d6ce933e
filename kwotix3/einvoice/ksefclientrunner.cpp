#include "einvoice/ksefclientrunner.h"

#include "core/exception.h"
#include "core/helpers.h"
#include "einvoice/ksefutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

const char kProgram[] = "govlink";

// "-p" is a PIN or password only for these commands; elsewhere it names a
// file (the progress file of "downloadfile").
bool TakesSecretP(const QString &command)
{
  return command == QLatin1String("login") || command == QLatin1String("installcert") ||
         command == QLatin1String("certenrollmentrequest");
}

bool IsPasswordOption(const QString &a, bool secretP)
{
  return (secretP && a == QLatin1String("-p")) || a == QLatin1String("--pin") ||
         a == QLatin1String("--password");
}

QString Quoted(const QString &a)
{
  if (!a.isEmpty() && !a.contains(QRegularExpression(QStringLiteral("[\\s\"'\\\\$`]"))))
    return a;
  QString q = a;
  q.replace(QLatin1Char('\''), QLatin1String("'\\''"));
  return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Ends the child and everything it started (its own process group).
void KillGroup(QProcess &proc)
{
  const qint64 pid = proc.processId();
  if (pid > 0)
    ::kill(-static_cast<pid_t>(pid), SIGKILL);
  proc.kill();
  proc.waitForFinished(5000);
}

// The last line of a child's output that holds anything but the end mark.
QString LastLine(const QString &Text)
{
  const QStringList lines = Text.split(QRegularExpression(QStringLiteral("[\r\n]+")));
  for (auto it = lines.crbegin(); it != lines.crend(); ++it)
    if (const QString l = it->trimmed(); !l.isEmpty() && l != QLatin1String("."))
      return l;
  return QString();
}

} // namespace

QString TKsefClientRunner::FindGovlink(const QString &AppDir, const QString &PathVariable)
{
  auto executable = [](const QString &dir) -> QString {
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir))
      return {};
    const QFileInfo fi(QDir(dir).filePath(QLatin1String(kProgram)));
    return fi.isFile() && fi.isExecutable() ? fi.absoluteFilePath() : QString();
  };
  if (QString p = executable(AppDir); !p.isEmpty())
    return p;
  // Empty and relative entries would mean the current folder: skipped.
  for (const QString &dir : PathVariable.split(QLatin1Char(':')))
    if (QString p = executable(dir); !p.isEmpty())
      return p;
  return {};
}

QString TKsefClientRunner::LogCommandLine(const QStringList &Args)
{
  QStringList shown{QLatin1String(kProgram)};
  const bool secretP = !Args.isEmpty() && TakesSecretP(Args.first());
  bool maskNext = false;
  for (const QString &a : Args) {
    if (maskNext) {
      shown << QStringLiteral("********");
      maskNext = false;
      continue;
    }
    const qsizetype eq = a.indexOf(QLatin1Char('='));
    if (eq > 0 && a.startsWith(QLatin1String("--")) && IsPasswordOption(a.left(eq), secretP)) {
      shown << a.left(eq + 1) + QStringLiteral("********");
      continue;
    }
    maskNext = IsPasswordOption(a, secretP);
    shown << Quoted(a);
  }
  return shown.join(QLatin1Char(' '));
}

TKsefProgress TKsefClientRunner::ReadProgressFile(const QString &Path)
{
  auto number = [](const QByteArray &line) {
    bool ok = false;
    const qlonglong v = line.trimmed().toLongLong(&ok);
    return ok ? int64_t(v) : int64_t(0);
  };
  for (int attempt = 0; attempt < 20; ++attempt) {
    QFile f(Path);
    if (f.open(QIODevice::ReadOnly)) {
      const QList<QByteArray> lines = f.readAll().split('\n');
      TKsefProgress p;
      // A file ending in a line feed splits into one more, empty, piece.
      const qsizetype count = lines.size() - (!lines.isEmpty() && lines.last().isEmpty() ? 1 : 0);
      if (count >= 2) {
        p.Done = number(lines[0]);
        p.Total = number(lines[1]);
      }
      return p;
    }
    QThread::msleep(50);
  }
  return {};
}

uint32_t TKsefClientRunner::GovlinkTimeLimitMs(uint32_t TimeoutMs)
{
  // Room to write and read the result: a sixth of the wait, 1 to 5 s.
  const uint32_t room = std::clamp<uint32_t>(TimeoutMs / 6, 1000, 5000);
  return TimeoutMs > 2 * room ? TimeoutMs - room : TimeoutMs / 2;
}

void TKsefClientRunner::RunClientCommand(const QStringList &Args, QStringList &Log,
                                         uint32_t TimeoutMs, const QList<TKsefSecret> &Secrets)
{
  const QString shown = LogCommandLine(Args);
  if (FRunning)
    throw Exception(QString::fromUtf8("Polecenie govlink jest już wykonywane; poczekaj na jego "
                                      "zakończenie. Nie uruchomiono: ") +
                    shown);
  FRunning = true;
  FTimedOut = false;
  FErrorOutput.clear();
  struct Reset
  {
    bool &Flag;
    ~Reset() { Flag = false; }
  } reset{FRunning};

  Log << QStringLiteral("> ") + shown;

  const QString program =
      FindGovlink(QCoreApplication::applicationDirPath(), qEnvironmentVariable("PATH"));
  if (program.isEmpty())
    throw Exception(QString::fromUtf8("Błąd uruchamiania polecenia: ") + shown +
                    QString::fromUtf8(" Błąd: nie znaleziono programu govlink obok programu "
                                      "ani w folderach ze zmiennej PATH."));

  // A result left by an earlier run must never pass for this one's.
  const QString resultFile = KsefClientPathTool().LocalAppData() + QStringLiteral("output.json");
  QFile::remove(resultFile);

  QProcess proc;
  proc.setProgram(program);
  proc.setArguments(Args);
  // Its error output apart: a run that ends without a result is told by it.
  proc.setProcessChannelMode(QProcess::SeparateChannels);
  proc.setStandardInputFile(QProcess::nullDevice());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const TKsefSecret &s : Secrets)
    env.insert(s.EnvName, s.Value);
  env.insert(QStringLiteral("GOVLINK_TIME_LIMIT_MS"),
             QString::number(GovlinkLimitMs ? GovlinkLimitMs : GovlinkTimeLimitMs(TimeoutMs)));
  proc.setProcessEnvironment(env);
  // Its own process group, so a time-out ends whatever it started too.
  proc.setChildProcessModifier([] { ::setpgid(0, 0); });

  proc.start(QIODevice::ReadOnly);
  if (!proc.waitForStarted(30000)) {
    const QString why = proc.errorString();
    KillGroup(proc);
    throw Exception(QString::fromUtf8("Błąd uruchamiania polecenia: ") + shown +
                    QString::fromUtf8(" Błąd: ") + why);
  }

  QStringDecoder decoder(QStringDecoder::Utf8), errorDecoder(QStringDecoder::Utf8);
  QString output; // its last lines, for a run that leaves no result
  QElapsedTimer clock;
  clock.start();
  qint64 lastPoll = -1000;
  for (;;) {
    if (proc.bytesAvailable() == 0 && proc.state() != QProcess::NotRunning)
      proc.waitForReadyRead(50);
    const QByteArray chunk = proc.read(4096);
    const QByteArray errorChunk = proc.readAllStandardError();
    if (!chunk.isEmpty()) {
      // The decoder keeps a character cut between two chunks for the next one.
      QString text = decoder(chunk);
      output = (output + text).right(4096);
      Log << TrimText(text);
    }
    if (!errorChunk.isEmpty()) {
      QString text = errorDecoder(errorChunk);
      FErrorOutput = (FErrorOutput + text).right(4096);
      Log << TrimText(text);
    }
    if (chunk.isEmpty() && errorChunk.isEmpty() && proc.state() == QProcess::NotRunning)
      break;
    if (clock.elapsed() > qint64(TimeoutMs)) {
      FTimedOut = true;
      break;
    }
    if (!ProgressFileName.isEmpty() && clock.elapsed() - lastPoll >= 100) {
      lastPoll = clock.elapsed();
      try {
        const TKsefProgress p = ReadProgressFile(ProgressFileName);
        if (OnProgress)
          OnProgress(p.Done, p.Total);
      } catch (...) {
        // A failing progress handler must not end the run.
      }
    }
  }

  if (FTimedOut) {
    KillGroup(proc);
    Log << QString::fromUtf8("Polecenie przerwane po przekroczeniu limitu czasu (%1 ms).")
               .arg(TimeoutMs);
  }

  const bool resultWritten = QFileInfo::exists(resultFile);
  Parser.ReadResponse();
  if (!resultWritten && !FTimedOut) {
    // govlink's own last words say more than the missing file.
    QString reason = LastLine(FErrorOutput);
    if (reason.isEmpty())
      reason = LastLine(output);
    if (proc.exitStatus() == QProcess::CrashExit)
      reason = QString::fromUtf8("program govlink zakończył się awaryjnie. ") + reason;
    if (!reason.trimmed().isEmpty())
      Parser.Response.Error = reason.trimmed();
  }
  if (FTimedOut && !Parser.Response.Success)
    Parser.Response.Error =
        QString::fromUtf8("Przekroczono limit czasu polecenia (%1 ms); program govlink został "
                          "zakończony. ")
            .arg(TimeoutMs) +
        Parser.Response.Error;
}

#pragma once

// Another program on the test's database: this test program started again
// with a filter that runs only its stand-in for a second user. It says
// "READY" once it is set, does its work when told "GO" on its standard
// input, and prints what came of it as lines "KEY value".

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>

namespace apptest {

class TOtherProgram
{
public:
  // Starts the test Filter with the variables Env; returns once it is ready
  // (false when it did not get so far).
  bool Start(const QString &Filter, const QList<QPair<QString, QString>> &Env)
  {
    FChild.setProgram(QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe")));
    FChild.setArguments({"--gtest_filter=" + Filter});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[k, v] : Env)
      env.insert(k, v);
    FChild.setProcessEnvironment(env);
    FChild.setProcessChannelMode(QProcess::MergedChannels);
    FChild.start();
    if (!FChild.waitForStarted(30000))
      return false;
    QDeadlineTimer up(120000);
    while (!FOut.contains("READY\n") && FChild.state() == QProcess::Running && !up.hasExpired())
      Read(1000);
    Read(0);
    return FOut.contains("READY\n");
  }
  void Go()
  {
    FChild.write("GO\n");
    FChild.waitForBytesWritten(30000);
  }
  // Reads what it printed so far, waiting up to Ms for more.
  void Read(int Ms)
  {
    if (FChild.state() == QProcess::Running && Ms > 0)
      FChild.waitForReadyRead(Ms);
    FOut += FChild.readAll();
  }
  bool Printed(const QString &Key)
  {
    Read(0);
    return FOut.contains("\n" + Key.toUtf8() + " ");
  }
  // Waits for it to end; true when its test passed.
  bool Finish()
  {
    FChild.closeWriteChannel();
    if (!FChild.waitForFinished(300000))
      FChild.kill();
    FChild.waitForFinished(30000);
    Read(0);
    return FChild.exitStatus() == QProcess::NormalExit && FChild.exitCode() == 0 &&
           FOut.contains("[  PASSED  ] 1 test");
  }
  // The value of the line "Key value" it printed last ("" when none).
  QString Value(const QString &Key)
  {
    Read(0);
    QString v;
    for (const QString &l : QString::fromUtf8(FOut).split('\n'))
      if (l.startsWith(Key + " "))
        v = l.mid(Key.size() + 1);
    return v;
  }
  std::string Output() const { return FOut.toStdString(); }

private:
  QProcess FChild;
  QByteArray FOut = "\n";
};

} // namespace apptest

#pragma once

// What the tests of two programs on one MariaDB database share.

#include "core/anydacmodule.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "docwindows/dokloader.h"
#include "support/mariadbenv.h"
#include "support/testenv.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

namespace apptest {

// An empty VAT invoice of 2026-03-05 paid by transfer, opened in l.
inline TDokSprzedazy *OpenEmptyInvoice(TDokLoader &l)
{
  l.DokFactory = [](int32_t typ) { return CreateDokOfClass(*DokTypeClass(typ)); };
  auto d = CreateDokOfClass(*DokTypeClass(30));
  d->Clear();
  l.OpenFromStream(
      TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + d->SaveToString().toUtf8()));
  auto *s = dynamic_cast<TDokSprzedazy *>(l.Dok());
  if (s) {
    s->NewGUID();
    s->SetDataWyst(QDate(2026, 3, 5));
    s->SetFormaPl(1, "przelew");
  }
  return s;
}

// A VAT invoice of 2026-03-05 with one line of Qty for each goods id, in
// the order given (-1: goods not in the catalogue).
inline void NewInvoice(TDokLoader &l, const QList<int> &Goods, double Qty = 1)
{
  TDokSprzedazy *s = OpenEmptyInvoice(l);
  for (int id : Goods)
    s->Towary().NewTowar(id < 0 ? "N" : "T" + QString::number(id), id < 0 ? "Nowy towar" : "Towar",
                         "", "", "szt.", "", "", id, Qty, Currency::FromInt(10), false, false, 0,
                         Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(), {}, false);
}

// The definition "test" of the database Db on the run's server, in the
// module of the other program.
inline void AddServerDef(TAnyDacModule &Module, const kwtest::MariaDbEnv &Env, const QString &Db)
{
  TDbConnDef d;
  d.SetParam("DriverID", "SrvMariaDbDriver");
  d.SetParam("Database", Db);
  d.SetParam("Server", QString::fromStdString(Env.Host));
  d.SetParam("Port", QString::number(Env.Port));
  d.SetParam("User_Name", QString::fromStdString(Env.User));
  d.SetParam("Password", QString::fromStdString(Env.Password));
  d.SetParam("CreateDatabase", "0");
  d.Name = "test";
  Module.ConnDefs.Add(d);
}

// The other program's side of TOtherProgram: says it is ready, then waits
// until it is told to go.
inline void ReadyThenWaitForGo()
{
  std::cout << "READY" << std::endl;
  std::string go;
  std::getline(std::cin, go);
  ASSERT_EQ(go, "GO");
}

// Another program on the test's database: this test program started again
// with a filter that runs only its stand-in for a second user. It says
// "READY" once it is set, does its work when told "GO" on its standard
// input, and prints what came of it as lines "KEY value".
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
    for (const char *v : kwtest::KShardVariables)
      env.remove(v);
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
  // Ends it at once, as a program killed with -9 ends: nothing of it runs
  // after this.
  void Kill()
  {
    FChild.kill();
    FChild.waitForFinished(30000);
    Read(0);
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

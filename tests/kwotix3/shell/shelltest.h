#pragma once

// What the shell's tests share: a program start with its database open, and
// the main window shown until its start-up has run.

#include "documents/dokument.h"
#include "shell/appstartup.h"
#include "shell/ui/customfrmdok.h"
#include "shell/ui/frmmain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <memory>

namespace kwtest {

// Settings and database as the main window makes them; any message fails.
inline std::unique_ptr<TAppStartup> StartWithDatabase()
{
  auto s = std::make_unique<TAppStartup>();
  s->OnShowMessage = [](const QString &text, TMsgDlgType) { ADD_FAILURE() << text.toStdString(); };
  EXPECT_TRUE(s->OpenDatabase());
  return s;
}

// Shows the window and waits (at most 10 s) until its first-show start-up ends.
inline void ShowAndWaitForStartup(TfrmMain &w)
{
  bool finished = false;
  QObject::connect(&w, &TfrmMain::StartupFinished, [&finished] { finished = true; });
  w.show();
  QDeadlineTimer deadline(10000);
  while (!finished && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_TRUE(finished);
}

// A document window that only holds a new document named after its file.
class TFileDok : public TCustomFrmDok
{
public:
  explicit TFileDok(const QString &file, int typ = 501) : FDok(std::make_unique<TDokument>(typ))
  {
    FDok->Clear(); // a new GUID and the document settings printing reads
    if (!file.isEmpty())
      FDok->ChangeFileName(file);
  }
  TDokument *Dok() const override { return FDok.get(); }
  void SaveToFile(const QString &) override {}
  void MakePdfDocument(const QString &, int) override {}

private:
  std::unique_ptr<TDokument> FDok;
};

// Makes those windows and lists what it was asked for.
class TFileFactory : public IFrmDokFactory
{
public:
  QStringList Made; // file names, "new" for a new document
  TCustomFrmDok *CreateNew(int, int) override
  {
    Made << "new";
    return new TFileDok(QString());
  }
  TCustomFrmDok *CreateSimilar(TDokument *, int) override { return nullptr; }
  TCustomFrmDok *CreateFromFile(const QString &FileName) override
  {
    Made << FileName;
    return new TFileDok(FileName);
  }
  TCustomFrmDok *CreateFromStream(QIODevice &) override { return nullptr; }
};

} // namespace kwtest

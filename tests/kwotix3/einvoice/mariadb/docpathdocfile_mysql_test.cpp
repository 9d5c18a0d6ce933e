// The main window on a MariaDB database: an issued document saved as a file,
// changed meanwhile by another program on the same database, opened from the
// file and stored with "Gotowe": the user is told, and the other program's
// change is replaced only when the user says so.
#include "kwotix3/core/appdbfixture.h"
#include "kwotix3/docwindows/mariadb/twousers.h"
#include "kwotix3/einvoice/docpathstoreagain.h"
#include "kwotix3/einvoice/mariadb/docpathonserver.h"
#include "support/mariadbenv.h"

#include <QUuid>

#include <iostream>
#include <string>

namespace {

using namespace docpath;

// The wired main window started on a fresh database of the run's server.
class DocPathDocFileMySql : public OnServer<StoreAgainSteps<DocPathTest>>
{
protected:
  kwtest::TempDir Tmp;
};

TEST_F(DocPathDocFileMySql, AnotherProgramsChangeIsReplacedFromTheFileOnlyWhenTheUserSaysSo)
{
  TVrReportDokForm *f = Issued(501);
  ASSERT_NE(f, nullptr);
  const int id = f->Dok()->ID();
  const QString caption = f->windowTitle();
  const QString kw3 = QString::fromStdString((Tmp.path() / "FV.kw3").string());
  W->SaveFileNameHook = [&](const QString &, const QString &, const QString &) { return kw3; };
  Trigger("actFileSaveAs");
  f->Dok()->SetModified(false);
  qobject_cast<QMdiSubWindow *>(f->parentWidget())->close();
  QCoreApplication::processEvents();

  // The other program renames the first line and stores the document.
  apptest::TOtherProgram other;
  ASSERT_TRUE(other.Start("DocFileOtherProgram.RenamesTheFirstLine",
                          {{"KW_OTHER_DB", DbName}, {"KW_OTHER_OP", QString::number(id)}}))
      << other.Output();
  other.Go();
  ASSERT_TRUE(other.Finish()) << other.Output();
  ASSERT_EQ(other.Value("RESULT"), "ok") << other.Output();
  const QString before = Stored(Conn(), id);
  ASSERT_TRUE(before.startsWith(KOtherLine + " | ")) << before.toStdString();

  W->OpenFileNameHook = [&](const QString &, const QString &, const QString &) { return kw3; };
  Trigger("actFileOpen");
  auto *g = dynamic_cast<TVrReportDokForm *>(W->ActiveFrmDok());
  ASSERT_TRUE(g && g->Dok()->FileName() == kw3);
  ChangeSellerInfo(*g);
  const QString told =
      QStringLiteral(
          "Dokument %1 (ID: %2) zapisany w bazie danych został zmieniony od chwili zapisania pliku "
          "\"%3\".\r\n\r\nZapisanie dokumentu z tego okna zastąpi dokument zapisany w bazie "
          "danych, a zmiany wprowadzone w nim od tamtej chwili zostaną utracone. Czy zastąpić "
          "dokument zapisany w bazie danych?")
          .arg(caption)
          .arg(id)
          .arg(kw3);
  for (int answer : {mrNo, mrYes}) {
    SCOPED_TRACE(answer == mrYes ? "replaced" : "kept");
    const bool saved = Gotowe(g, {mrYes, answer});
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_EQ(Boxes.Shown[1].Msg, told);
    EXPECT_EQ(saved, answer == mrYes);
    EXPECT_EQ(Stored(Conn(), id), answer == mrYes ? "Blat dębowy | " + KOwnInfo : before);
  }
}

// The other program of the test above; started only by it.
class DocFileOtherProgram : public apptest::AppDbTest
{
protected:
  std::optional<kwtest::MariaDbEnv> Env = kwtest::ConfiguredMariaDb();
  QString DbName = qEnvironmentVariable("KW_OTHER_DB");
  void SetUp() override
  {
    if (DbName.isEmpty() || !Env)
      GTEST_SKIP() << "the other program of DocPathDocFileMySql, started by it";
    AppDbTest::SetUp();
    apptest::AddServerDef(*Module, *Env, DbName);
  }
};

TEST_F(DocFileOtherProgram, RenamesTheFirstLine)
{
  Module->OpenDatabase(Module->MainADConnection, "test");
  apptest::ReadyThenWaitForGo();
  if (HasFatalFailure())
    return;
  QString result = "ok";
  try {
    TDokStore store(Module->MainADConnection, App.get());
    auto *d = dynamic_cast<TDokSprzedazy *>(
        store.OpenDokToMemory(qEnvironmentVariable("KW_OTHER_OP").toInt()));
    if (!d)
      throw Exception("no document");
    d->Towary()[0]->SetNazwa(1, KOtherLine);
    store.UpdateDok(store.DokLoader);
  } catch (const std::exception &e) {
    result = TDokument::ErrorText(e);
  }
  std::cout << "RESULT " << result.toStdString() << std::endl;
}

} // namespace

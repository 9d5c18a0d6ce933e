// Documents export runs over documents stored in a SQLite database.
#include "common/atomicfile.h"
#include "core/formatsettings.h"
#include "core/pathtool.h"
#include "core/ui/dateedit.h"
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "docwindows/ui/vrreportdokform.h"
#include "einvoice/ksefclientrunner.h"
#include "einvoice/ksefqrcode.h"
#include "einvoice/ksefutils.h"
#include "kwotix3/einvoice/dokexportfixture.h"
#include "kwotix3/einvoice/testksefdocenv.h"
#include "shell/ui/frmsettings.h"
#include "support/scriptedmessages.h"

#include <QBuffer>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/capability.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <tuple>
#include <unistd.h>

namespace {

using namespace dokexporttest;

class DokExportTest : public DokExportFixture<AppDbTest>
{
protected:
  void OpenDb() override { Module->ADManagerOnStartup(); }
  static void AddLine(TDokSprzedazy &d, const char *name, const char *price, const char *rate,
                      bool service)
  {
    d.Towary().NewTowar("U2", QString::fromUtf8(name), "", "", "szt.", "", "", -1, 1,
                        Currency::Parse(QString::fromLatin1(price)), false, service, 0,
                        Currency::Parse(QString::fromLatin1(rate)), {}, -1, {}, "", "", QDate(), {},
                        false);
  }
  // What a run left beside the file of that name in the output folder.
  QStringList LeftBeside(const QString &name) const
  {
    return QDir(Out).entryList({name + ".*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
  }
};

// The export's temporary file beside Target, open in this process, turned
// into /dev/full: its next write fails as on a full disk.
bool FillDiskUnder(const QString &Target)
{
  const QFileInfo t(Target);
  const std::string prefix =
      QFile::encodeName(QDir(t.dir().canonicalPath()).filePath(t.fileName())).toStdString() +
      ".tmp-";
  for (const auto &e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string to = std::filesystem::read_symlink(e.path(), ec).string();
    if (ec || !to.starts_with(prefix))
      continue;
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    const bool ok = full >= 0 && ::dup2(full, std::stoi(e.path().filename().string())) >= 0;
    if (full >= 0)
      ::close(full);
    return ok;
  }
  return false;
}

// A folder this thread may not write in, also when the tests run as root:
// its write bits off and the override of file permissions dropped.
struct TReadOnlyFolder
{
  explicit TReadOnlyFolder(const QString &Folder) : Path(QFile::encodeName(Folder).toStdString())
  {
    ::syscall(SYS_capget, &Header, Saved);
    std::memcpy(Dropped, Saved, sizeof Saved);
    Dropped[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    ::syscall(SYS_capset, &Header, Dropped);
    ::chmod(Path.c_str(), 0555);
  }
  ~TReadOnlyFolder()
  {
    ::syscall(SYS_capset, &Header, Saved);
    ::chmod(Path.c_str(), 0755);
  }
  std::string Path;
  __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct Saved[2]{}, Dropped[2]{};
};

TEST_F(DokExportTest, Selection)
{
  ExpectSelection();
}

TEST_F(DokExportTest, JpkFaOfTheMonth)
{
  const QDate d(2026, 3, 5);
  Issue({30, "FV/1/26", d, "5260250274", "7010002137", "PL", "PLN"});
  Issue({10, "PAR/1/26", d, "5260250274", "", "PL", "PLN"});          // not a JPK_FA kind
  Issue({30, "FV/2/26", d, "1234563218", "7010002137", "PL", "PLN"}); // another seller
  const int de = Issue({30, "FV/3/26", d, "5260250274", "DE123456789", "", "PLN"});
  Issue({30, "FV/4/26", QDate(2026, 2, 27), "5260250274", "7010002137", "PL", "PLN"});
  Issue({1, "KOS/1/26", d, "5260250274", "7010002137", "PL", "PLN"});
  Issue({30, "FV/5/26", d, "5260250274", "7010002137", "PL", "EUR", "PL", "4.3"}); // other currency
  Options(1);
  Export->ExportDocuments();

  EXPECT_EQ(Proposed, "JPK-FA_20260301-20260331_PLN.xml");
  const QByteArray file = Read("jpk.xml");
  ASSERT_TRUE(file.startsWith("\xEF\xBB\xBF"));
  EXPECT_EQ(kwtest::JpkSchemaErrors(file.toStdString(), "Schemat_JPK_FA(4)_v1-0.xsd"),
            std::vector<std::string>());
  EXPECT_EQ(file.count("<tns:Faktura>"), 2);
  EXPECT_TRUE(file.contains("<tns:P_2A>FV/1/26</tns:P_2A>"));
  EXPECT_TRUE(file.contains("<tns:P_5A>DE</tns:P_5A>"));
  EXPECT_TRUE(file.contains("<tns:LiczbaFaktur>2</tns:LiczbaFaktur>\r\n"
                            "  <tns:WartoscFaktur>246</tns:WartoscFaktur>"));
  EXPECT_EQ(LeftBeside("jpk.xml"), QStringList());

  ASSERT_EQ(Opened, QStringList{QDir(Out).filePath("jpk_log.txt")});
  const QByteArray raw = Read("jpk_log.txt");
  EXPECT_FALSE(raw.startsWith("\xFF\xFE"));
  const QString log = Utf16Le(raw);
  EXPECT_TRUE(log.contains("[Eksport dokumentów]: Przygotowanie zbioru danych.\r\n"));
  // Each document by its own place in the selection (FV/1, PAR/1, FV/2, FV/3).
  EXPECT_TRUE(log.contains("Błąd. Pomijam dokument 3 (ID ")) << log.toStdString();
  EXPECT_TRUE(log.contains(". NIP sprzedawcy niezgodny.\r\n"));
  EXPECT_TRUE(log.contains(QString("Uwaga. Dokument 4 (ID %1. ").arg(de)));
  EXPECT_TRUE(log.contains(". Uznano DE jako kod kraju nabywcy.\r\n"));
  EXPECT_FALSE(log.contains("PAR/1/26"));
  EXPECT_TRUE(log.contains("[MakeJPKFADokRow]: ..................Pole P_12: Stawka vat: 23"));
  EXPECT_TRUE(log.contains("Eksportowanie zakończone.\r\n"));
  ASSERT_FALSE(Boxes.isEmpty());
  EXPECT_TRUE(Boxes.first().startsWith("Uwagi do eksportu pliku JPK-FA: "));
  EXPECT_EQ(Boxes.last(),
            "Kwotix 3: Dane zostały zapisane w pliku: " + QDir(Out).filePath("jpk.xml"));

  // The invoices of another currency: the control sum in that currency, as
  // each record's P_15 is.
  Export->ShowSheet = [](TfrmExportDokSheet &s) {
    s.show();
    s.cmbFileFormat->setCurrentIndex(1);
    s.rdbCurrentMonth->click();
    s.cbxWaluta->setChecked(true);
    s.cmbWaluta->setCurrentText("EUR (Euro)");
    s.bsSkinButton2->click();
    return true;
  };
  Export->ExportDocuments();
  const QString eur = QString::fromUtf8(Read("jpk.xml"));
  EXPECT_EQ(eur.count("<tns:Faktura>"), 1);
  EXPECT_TRUE(eur.contains("<tns:KodWaluty>EUR</tns:KodWaluty>"));
  const auto value = [&eur](const QString &tag) {
    const QRegularExpressionMatch m =
        QRegularExpression("<tns:" + tag + ">([0-9.]+)</tns:" + tag + ">").match(eur);
    return m.hasMatch() ? Currency::Parse(m.captured(1)) : Currency::FromInt(-1);
  };
  EXPECT_EQ(value("P_15"), Currency::FromInt(123)) << eur.toStdString();
  EXPECT_EQ(value("WartoscFaktur"), value("P_15"));
}

// A JPK_FA file of 40 invoices KSeF has taken shows no QR code: the export
// runs no govlink (a wrapper on PATH logs each run) and leaves no picture.
// The invoice opened in a window twice gets its picture made once.
TEST_F(DokExportTest, JpkFaOfSentInvoicesMakesNoQrPicture)
{
  kwtest::TTestKsefDocEnv env;
  SetKsefDocEnv(&env);
  kwtest::TempDir bin;
  const std::filesystem::path runs = bin.path() / "runs.log";
  kwtest::WriteFile(bin.path() / "govlink",
                    "#!/bin/sh\necho \"$1\" >> '" + runs.string() + "'\nexec '" +
                        kwtest::ProgramPath("govlink").string() + "' \"$@\"\n");
  std::filesystem::permissions(bin.path() / "govlink", std::filesystem::perms::owner_all);
  const QByteArray savedPath = qgetenv("PATH");
  qputenv("PATH", QByteArray(bin.path().c_str()) + ":" + savedPath);
  KsefClientPathTool().RefreshPaths();
  TKsefClientRunner runner;
  QStringList log;
  const TDokLoader::TQRCodeEvent govlink = [&](const QString &text, const QString &file) {
    TaskMakeQRCode(runner, text, file, log);
  };
  const TDokLoader::TQRCodeEvent saved = TDokLoader::DefaultMakeQRCode();
  TDokLoader::DefaultMakeQRCode() = govlink;
  Store->DokLoader.OnMakeQRCode = govlink;

  int id = -1;
  for (int n = 1; n <= 40; ++n)
    id = Issue({501, QString("FV/%1/26").arg(n).toUtf8().constData(), QDate(2026, 3, 5),
                "5260250274", "7010002137", "PL", "PLN", "PL", nullptr, [n](TDokSprzedazy &d) {
                  auto &k = dynamic_cast<TDokKSeFBase &>(d);
                  k.SetInvoicingDate(QDateTime(QDate(2026, 3, 6), QTime(10, 0)));
                  // Each file KSeF took has its own hash.
                  k.SetInvoiceHash(QString::fromLatin1(QByteArray(32, char(n)).toBase64()));
                }});
  ASSERT_FALSE(dynamic_cast<TDokKSeFBase &>(*Store->OpenDokToMemory(id)).InvoiceLink().isEmpty());
  Options(1);
  Export->ExportDocuments();
  EXPECT_EQ(QString::fromUtf8(Read("jpk.xml")).count("<tns:Faktura>"), 40);
  const QDir img(PathTool().LocalAppData() + "img");
  EXPECT_FALSE(std::filesystem::exists(runs)) << kwtest::ReadFile(runs);
  EXPECT_EQ(img.entryList(QDir::Files), QStringList());

  for (int n = 0; n < 2; ++n) {
    QByteArray blob =
        C().ExecSQLScalar("select fileblob from dokblob where dok_id = :id", {{"id", id}})
            .toByteArray();
    QBuffer buf(&blob);
    ASSERT_TRUE(buf.open(QIODevice::ReadOnly));
    std::unique_ptr<TVrReportDokForm> w(TVrReportDokForm::CreateFromStream(buf));
    EXPECT_FALSE(dynamic_cast<TDokKSeFBase *>(w->Dok())->QRCode1File().isEmpty())
        << log.join("\n").toStdString();
  }
  EXPECT_EQ(kwtest::ReadFile(runs), "makeqrcode\n");
  EXPECT_EQ(img.entryList(QDir::Files).size(), 1);

  TDokLoader::DefaultMakeQRCode() = saved;
  qputenv("PATH", savedPath);
  KsefClientPathTool().RefreshPaths();
  SetKsefDocEnv(nullptr);
}

// The line records follow the invoices' control record, in the file and in
// the log, each document's own after its "Zapisywanie pozycji" line; a
// document gone from the database by then stops the run.
TEST_F(DokExportTest, LineRecordsAfterTheControlRecordInFileAndLog)
{
  const int first =
      Issue({30, "FV/1/26", QDate(2026, 3, 2), "5260250274", "7010002137", "PL", "PLN"});
  Issue({30, "FV/2/26", QDate(2026, 3, 3), "5260250274", "7010002137", "PL", "PLN"});
  Options(1);
  Export->ExportDocuments();
  const QByteArray file = Read("jpk.xml");
  QList<qsizetype> at;
  for (const char *part :
       {"<tns:P_2A>FV/1/26</tns:P_2A>", "<tns:P_2A>FV/2/26</tns:P_2A>", "<tns:FakturaCtrl>",
        "<tns:P_2B>FV/1/26</tns:P_2B>", "<tns:P_2B>FV/2/26</tns:P_2B>", "<tns:FakturaWierszCtrl>"})
    at << file.indexOf(part);
  EXPECT_EQ(at.count(-1), 0) << file.toStdString();
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << file.toStdString();

  QStringList steps;
  for (const QString &line : Utf16Le(Read("jpk_log.txt")).split("\r\n")) {
    const QString t = line.mid(line.indexOf(": [") + 2);
    if (t.contains("]: Eksportowanie dokumentu "))
      steps << "doc " + t.section(' ', 4, 4);
    else if (t.endsWith("]: Zapisywanie sum kontrolnych."))
      steps << "ctrl";
    else if (t.contains("]: ......Zapisywanie pozycji z dokumentu "))
      steps << "rows " + t.section(' ', -1);
    else if (t.startsWith("[MakeJPKFADokRows]: ............Pozycja "))
      steps << "line " + t.section(' ', -1);
    else if (t.startsWith("[MakeJPKFADokRow]: ..................Pole P_11:"))
      steps << "P_11";
    else if (t.startsWith("[MakeJPKFADokRow]: ..................Pole P_12: Stawka vat: 23"))
      steps << "P_12";
    else if (t.endsWith("]: Zapisywanie sum kontrolnych pozycji."))
      steps << "rows ctrl";
  }
  EXPECT_EQ(steps, QStringList({"doc 1", "doc 2", "ctrl", "rows FV/1/26", "line 1", "P_11", "P_12",
                                "rows FV/2/26", "line 1", "P_11", "P_12", "rows ctrl"}));

  Export->AfterDocument = [this, first](int n) {
    if (n == 2)
      C().ExecSQL("delete from dokument where dok_id = :id", {{"id", first}});
  };
  EXPECT_EQ(Error([this] { Export->ExportDocuments(); }),
            QString("Nie można ponownie otworzyć dokumentu %1").arg(first));
  EXPECT_EQ(Read("jpk.xml"), file);
  EXPECT_EQ(LeftBeside("jpk.xml"), QStringList());
}

TEST_F(DokExportTest, CancelAfterThreeDocumentsKeepsTheEarlierFile)
{
  for (int i = 1; i <= 5; ++i)
    Issue({30, QString("FV/%1/26").arg(i).toUtf8().constData(), QDate(2026, 3, i), "5260250274",
           "7010002137", "PL", "PLN"});
  QFile old(QDir(Out).filePath("jpk.xml"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("earlier");
  old.close();
  Options(2);
  Export->AfterDocument = [this](int n) {
    if (n == 3)
      Progress.Terminated = true;
  };
  // Said as a failure is: what became of the file.
  const QString kept = "Eksportowanie dokumentów przerwane przez użytkownika. Wcześniejszy plik "
                       "pozostał bez zmian.";
  EXPECT_EQ(Error([this] { Export->ExportDocuments(); }), kept);
  EXPECT_TRUE(Boxes.contains(
      "Plik istnieje: Zastąpić istniejący plik: " + QDir(Out).filePath("jpk.xml") + " ?"));
  // Neither the earlier file replaced nor the unfinished one left beside it.
  EXPECT_EQ(Read("jpk.xml"), "earlier");
  EXPECT_EQ(LeftBeside("jpk.xml"), QStringList());
  EXPECT_EQ(Opened, QStringList{QDir(Out).filePath("jpk_log.txt")});
  EXPECT_FALSE(Utf16Le(Read("jpk_log.txt")).contains("Eksportowanie zakończone."));
  EXPECT_TRUE(Utf16Le(Read("jpk_log.txt")).contains(kept + "\r\n"));

  // Without an earlier file none is made.
  Chosen = "nowy.xml";
  EXPECT_EQ(Error([this] { Export->ExportDocuments(); }),
            "Eksportowanie dokumentów przerwane przez użytkownika. Plik nie został utworzony.");
  EXPECT_FALSE(QFile::exists(QDir(Out).filePath("nowy.xml")));
  EXPECT_EQ(LeftBeside("nowy.xml"), QStringList());
}

// A run log that cannot be put beside the file (a folder, or a FIFO, which
// stays as it is) is shown where it is.
TEST_F(DokExportTest, RunLogThatCannotBeMovedIsShownWhereItIs)
{
  Issue({30, "FV/1/26", QDate(2026, 3, 2), "5260250274", "7010002137", "PL", "PLN"});
  const std::filesystem::path beside =
      QFile::encodeName(QDir(Out).filePath("jpk_log.txt")).toStdString();
  const struct
  {
    const char *What;
    std::function<void()> Make;
    std::filesystem::file_type Type;
  } cases[] = {
      {"a folder", [&] { std::filesystem::create_directory(beside); },
       std::filesystem::file_type::directory},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(beside.c_str(), 0644), 0); },
       std::filesystem::file_type::fifo},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    std::filesystem::remove(beside);
    c.Make();
    Opened.clear();
    Options(2);
    Export->ExportDocuments();
    EXPECT_EQ(Read("jpk.xml").count("<tns:SprzedazWiersz>"), 1);
    const QString log = QDir(DataFolder).filePath("dokexportlog.txt");
    EXPECT_EQ(Opened, QStringList{log});
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(Utf16Le(f.readAll()).contains("Eksportowanie zakończone."));
    EXPECT_EQ(std::filesystem::symlink_status(beside).type(), c.Type);
  }
}

// JPK_V7 leaves out a record that would carry no amount (an intra-EU advance
// and its correction are no tax event), numbering only what it writes; an
// amount at a rate the register has no field for is said in the run log and
// in the closing notice.
TEST_F(DokExportTest, V7LeavesOutEmptyRecordsAndSaysWhatItPassesOver)
{
  const QDate d(2026, 3, 5);
  auto eInvoice = [](int of, std::function<void(TDokSprzedazy &)> more) {
    return [of, more](TDokSprzedazy &f) {
      f.Stngs().SetBoolean("SprzedVAT", true);
      if (auto *k = dynamic_cast<TDokKSeFKorekta *>(&f)) {
        k->SetDotyczyDokTyp(of);
        k->SetDotyczyNr("FZ/1/26");
      }
      if (auto *k = dynamic_cast<TDokKSeFBase *>(&f); k && k->IsKsefZaliczka())
        k->SetWielkoscZaliczki(Currency::FromInt(60));
      if (more)
        more(f);
    };
  };
  Issue({652, "FZ/1/26", d, "5260250274", "DE123456789", "DE", "PLN", "PL", nullptr,
         eInvoice(0, {})});
  Issue({551, "FK/1/26", d, "5260250274", "DE123456789", "DE", "PLN", "PL", nullptr,
         eInvoice(652, {})});
  Issue({501, "FA/1/26", d, "5260250274", "7010002137", "PL", "PLN", "PL", nullptr,
         eInvoice(0, [](TDokSprzedazy &f) { AddLine(f, "Taksówka", "100", "0.04", true); })});
  Options(2);
  Export->ExportDocuments();
  const QByteArray v7 = Read("jpk.xml");
  EXPECT_EQ(kwtest::JpkSchemaErrors(v7.toStdString(), "Schemat_JPK_V7M(3)_v1-0E.xsd"),
            std::vector<std::string>());
  EXPECT_EQ(v7.count("<tns:SprzedazWiersz>"), 1);
  EXPECT_TRUE(v7.contains("<tns:LpSprzedazy>1</tns:LpSprzedazy>"));
  EXPECT_TRUE(v7.contains("<tns:DowodSprzedazy>FA/1/26<"));
  EXPECT_TRUE(v7.contains("<tns:LiczbaWierszySprzedazy>1</tns:LiczbaWierszySprzedazy>"));
  EXPECT_TRUE(v7.contains("<tns:K_19>100.00</tns:K_19>\r\n    <tns:K_20>23.00</tns:K_20>"));
  const QString log = Utf16Le(Read("jpk_log.txt"));
  EXPECT_TRUE(log.contains(
      ". Pominięto 100,00 netto w stawce 4 % (FA/1/26): ewidencja sprzedaży nie ma pola dla tej "
      "stawki.\r\n"))
      << log.toStdString();
  EXPECT_TRUE(log.contains("Brak kwot do ewidencji sprzedaży: dokument pominięto."));
  ASSERT_FALSE(Boxes.isEmpty());
  EXPECT_TRUE(Boxes.last().endsWith("nie trafiły one do pliku:\n"
                                    "Pominięto 100,00 netto w stawce 4 % (FA/1/26)"))
      << Boxes.last().toStdString();
}

// A file only its owner may read stays so when an export replaces it, and
// the content is never readable by others while it is written; a new file
// gets the umask's mode. What an export killed midway left beside the file
// goes with the next export to it, what a running one holds stays.
TEST_F(DokExportTest, ReplacingKeepsTheModeAndSweepsAKilledExportsTemporary)
{
  Issue({30, "FV/1/26", QDate(2026, 3, 2), "5260250274", "7010002137", "PL", "PLN"});
  const QString target = QDir(Out).filePath("jpk.xml");
  const std::string path = QFile::encodeName(target).toStdString();
  kwtest::WriteFile(path, "earlier");
  ::chmod(path.c_str(), 0600);
  // No lock on it: its writer is gone.
  kwtest::WriteFile(path + ".tmp-Ab12Cd", "half of a killed run");
  kwfile::AtomicWriter running(path, 0644);
  ASSERT_TRUE(running.Open());
  const QString held = QFileInfo(QString::fromStdString(running.TempPath())).fileName();
  auto modeOf = [](const QString &p) {
    struct stat st
    {
    };
    ::stat(QFile::encodeName(p).constData(), &st);
    return int(st.st_mode & 0777);
  };
  QStringList duringRun;
  Export->AfterDocument = [&](int) {
    for (const QString &n : LeftBeside("jpk.xml"))
      duringRun << n + " " + QString::number(modeOf(QDir(Out).filePath(n)), 8);
  };
  Options(2);
  Export->ExportDocuments();
  EXPECT_TRUE(Read("jpk.xml").startsWith("\xEF\xBB\xBF<?xml"));
  EXPECT_EQ(modeOf(target), 0600);
  // Meanwhile: the run's own temporary, private, and the running one's; the
  // killed one's gone.
  ASSERT_EQ(duringRun.size(), 2) << duringRun.join(", ").toStdString();
  EXPECT_TRUE(duringRun.contains(held + " 600")) << duringRun.join(", ").toStdString();
  duringRun.removeAll(held + " 600");
  EXPECT_TRUE(duringRun.first().startsWith("jpk.xml.tmp-")) << duringRun.first().toStdString();
  EXPECT_TRUE(duringRun.first().endsWith(" 600")) << duringRun.first().toStdString();
  EXPECT_EQ(LeftBeside("jpk.xml"), QStringList{held});
  running.Discard();

  const mode_t saved = ::umask(027);
  Chosen = "nowy.xml";
  Export->ExportDocuments();
  ::umask(saved);
  EXPECT_EQ(modeOf(QDir(Out).filePath("nowy.xml")), 0640);
}

// An export over a link replaces the file the link names, in that file's
// folder, and the link stays; over a FIFO or a device (also behind a link)
// it is refused in Polish before the question, and what stands there stays.
TEST_F(DokExportTest, ALinkIsFollowedAndADeviceOrFifoRefused)
{
  namespace fs = std::filesystem;
  Issue({30, "FV/1/26", QDate(2026, 3, 2), "5260250274", "7010002137", "PL", "PLN"});
  const fs::path out = QFile::encodeName(Out).toStdString();
  const fs::path elsewhere = out.parent_path() / "inne";
  fs::create_directories(elsewhere);
  kwtest::WriteFile(elsewhere / "jpk.xml", "earlier");
  ::chmod((elsewhere / "jpk.xml").c_str(), 0600);
  fs::create_symlink("../inne/jpk.xml", out / "jpk.xml");
  Options(1);
  Export->ExportDocuments();
  EXPECT_TRUE(fs::is_symlink(out / "jpk.xml"));
  EXPECT_EQ(fs::read_symlink(out / "jpk.xml"), "../inne/jpk.xml");
  EXPECT_TRUE(kwtest::ReadFile(elsewhere / "jpk.xml").starts_with("\xEF\xBB\xBF<?xml"));
  struct stat st
  {
  };
  ::stat((elsewhere / "jpk.xml").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
  EXPECT_EQ(Boxes.filter("Plik istnieje").size(), 1);

  const QString target = QDir(Out).filePath("jpk.xml");
  const struct
  {
    const char *What;
    std::function<void()> Make;
    fs::file_type Type;
    QString Kind;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo((out / "jpk.xml").c_str(), 0644), 0); },
       fs::file_type::fifo, "potok (FIFO)"},
      {"a link to /dev/null", [&] { fs::create_symlink("/dev/null", out / "jpk.xml"); },
       fs::file_type::character, "urządzenie"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    fs::remove(out / "jpk.xml");
    c.Make();
    Boxes.clear();
    EXPECT_EQ(Error([this] { Export->ExportDocuments(); }),
              "Nie można zapisać pliku " + target + ": pod tą nazwą jest " + c.Kind +
                  ", a nie zwykły plik. Pozostaje bez zmian.");
    EXPECT_EQ(fs::status(out / "jpk.xml").type(), c.Type);
    EXPECT_TRUE(Boxes.filter("Plik istnieje").isEmpty()) << Boxes.join("\n").toStdString();
    EXPECT_EQ(LeftBeside("jpk.xml"), QStringList());
  }
}

TEST_F(DokExportTest, V7FileAndCsvWithRefusedOverwrite)
{
  Issue({30, "FV/1/26", QDate(2026, 3, 2), "5260250274", "7010002137", "PL", "PLN"});
  Issue({30, "FV/2/26", QDate(2026, 3, 3), "5260250274", "7010002137", "PL", "EUR"});
  Options(3);
  Export->ExportDocuments();
  const QByteArray v7 = Read("jpk.xml");
  EXPECT_EQ(kwtest::JpkSchemaErrors(v7.toStdString(), "Schemat_JPK_V7K(3)_v1-0E.xsd"),
            std::vector<std::string>());
  EXPECT_EQ(v7.count("<tns:SprzedazWiersz>"), 1);
  EXPECT_TRUE(v7.contains("<tns:PodatekNalezny>23</tns:PodatekNalezny>"));
  EXPECT_TRUE(Utf16Le(Read("jpk_log.txt")).contains(". Brak kursu waluty EUR.\r\n"));
  EXPECT_EQ(Proposed, "JPK-VAT_20260301-20260331.xml");

  // CSV: no kind filter, every currency; a refused overwrite writes nothing.
  Chosen = "dok.csv";
  Options(0);
  Export->ExportDocuments();
  const QByteArray csv = Read("dok.csv");
  ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBFID;GUID;Typ;"));
  EXPECT_EQ(csv.count("\r\n"), 3);
  EXPECT_TRUE(csv.contains(";FV/2/26;"));
  Answer = QMessageBox::No;
  Opened.clear();
  Issue({30, "FV/3/26", QDate(2026, 3, 4), "5260250274", "7010002137", "PL", "PLN"});
  Export->ExportDocuments();
  EXPECT_EQ(Read("dok.csv"), csv);
  EXPECT_EQ(LeftBeside("dok.csv"), QStringList());
  EXPECT_TRUE(Opened.isEmpty());
}

// "0% netto" and "NP netto" take every code of their family: the rates a new
// database offers in place of 0 and -2, and those older documents hold.
TEST_F(DokExportTest, CsvZeroAndNotSubjectColumnsTakeTheirWholeFamily)
{
  auto offered = [this](const char *skrot) {
    const QVariant v = C().ExecSQLScalar("select stawka from vat where enabled = 1 and skrot = :s",
                                         {{"s", QString::fromLatin1(skrot)}});
    EXPECT_FALSE(v.isNull()) << skrot;
    return TAppDataModule::ToCurrency(v);
  };
  EXPECT_EQ(
      C().ExecSQLScalar("select count(*) from vat where enabled = 1 and stawka in (0, -2)").toInt(),
      0)
      << "a new database no longer offers the older codes";
  auto line = [](TDokSprzedazy &d, const char *price, Currency rate) {
    d.Towary().NewTowar("U3", "Pozycja", "", "", "szt.", "", "", -1, 1,
                        Currency::Parse(QString::fromLatin1(price)), false, true, 0, rate, {}, -1,
                        {}, "", "", QDate(), {}, false);
  };
  const QDate d(2026, 3, 5);
  // 100.00 at 23 % (the seed's line), 50.00 at "0 KR", 30.00 at "NP I", 20.00 at "NP II".
  const Currency kr = offered("0 KR"), np1 = offered("NP I"), np2 = offered("NP II");
  Issue({501, "FA/1/26", d, "5260250274", "7010002137", "PL", "PLN", "PL", nullptr,
         [&](TDokSprzedazy &f) {
           line(f, "50", kr);
           line(f, "30", np1);
           line(f, "20", np2);
         }});
  // Stored with the older codes: 40.00 at 0 % and 10.00 at -2.
  Issue({30, "FV/1/26", d, "5260250274", "7010002137", "PL", "PLN", "PL", nullptr,
         [&](TDokSprzedazy &f) {
           line(f, "40", Currency());
           line(f, "10", Currency::FromInt(-2));
         }});
  Chosen = "dok.csv";
  Options(0, false);
  Export->ExportDocuments();
  const QStringList rows = QString::fromUtf8(Read("dok.csv")).split("\r\n");
  ASSERT_EQ(rows.size(), 4) << rows.join('\n').toStdString(); // header, two rows, the end
  ASSERT_EQ(rows[0].split(';').mid(26, 8),
            QStringList({"Ob. brutto", "Ob. netto", "Kwota VAT", "Ob. bez VAT", "ZW netto.",
                         "NP netto", "Odwr. obc.", "0% netto"}));
  std::map<QString, QStringList> totals;
  for (const QString &r : rows.mid(1, 2)) {
    const QStringList f = r.split(';');
    ASSERT_EQ(f.size(), 43) << r.toStdString();
    totals[f[4]] = f.mid(26, 11);
  }
  // Amounts in the separator of the currency settings the documents were loaded under.
  auto amounts = [](QStringList list) {
    for (QString &a : list)
      a.replace(u',', FormatSettings().DecimalSeparator);
    return list;
  };
  // Ob. brutto .. 0% netto, then 23 % gross, net and VAT.
  EXPECT_EQ(totals["FA/1/26"], amounts({"223,00", "200,00", "23,00", "0,00", "0,00", "50,00",
                                        "0,00", "50,00", "123,00", "100,00", "23,00"}));
  EXPECT_EQ(totals["FV/1/26"], amounts({"173,00", "150,00", "23,00", "0,00", "0,00", "10,00",
                                        "0,00", "40,00", "123,00", "100,00", "23,00"}));
}

TEST_F(DokExportTest, V7AmountsAndControlSumInZloty)
{
  Issue({30, "FV/1/26", QDate(2026, 3, 2), "5260250274", "7010002137", "PL", "PLN"});
  Issue({30, "FV/2/26", QDate(2026, 3, 3), "5260250274", "7010002137", "PL", "EUR", "PL", "4.3"});
  Options(2);
  Export->ExportDocuments();
  const QByteArray v7 = Read("jpk.xml");
  EXPECT_EQ(kwtest::JpkSchemaErrors(v7.toStdString(), "Schemat_JPK_V7M(3)_v1-0E.xsd"),
            std::vector<std::string>());
  // 100.00 EUR net and 23.00 EUR VAT at 4.30; 23.00 + 98.90 of VAT in all.
  EXPECT_TRUE(v7.contains("<tns:K_19>430.00</tns:K_19>\r\n    <tns:K_20>98.90</tns:K_20>"));
  EXPECT_TRUE(v7.contains("<tns:LiczbaWierszySprzedazy>2</tns:LiczbaWierszySprzedazy>\r\n"
                          "    <tns:PodatekNalezny>121.9</tns:PodatekNalezny>"));
}

// A line that a document's kind computes only from its share must not stop
// the month; the control sum is that of the tax fields written.
TEST_F(DokExportTest, V7OfAMonthWithAnAdvanceAndTwoRatesInEuro)
{
  const QDate d(2026, 3, 5);
  Issue({651, "FZ/1/26", d, "5260250274", "7010002137", "PL", "PLN", "PL", nullptr,
         [](TDokSprzedazy &z) {
           z.Stngs().SetBoolean("SprzedVAT", true);
           AddLine(z, "Szkolenie", "100", "-1", true);
           // Half of 223.00 gross: 61.50 at 23 %, 50.00 exempt.
           dynamic_cast<TDokKSeFBase &>(z).SetWielkoscZaliczki(Currency::Parse(u"111.50"));
         }});
  Issue({30, "FV/1/26", d, "5260250274", "7010002137", "PL", "EUR", "PL", "4.3003",
         [](TDokSprzedazy &f) { AddLine(f, "Książka", "13.10", "0.08", false); }});
  Options(2);
  Export->ExportDocuments();
  const QByteArray v7 = Read("jpk.xml");
  EXPECT_EQ(kwtest::JpkSchemaErrors(v7.toStdString(), "Schemat_JPK_V7M(3)_v1-0E.xsd"),
            std::vector<std::string>());
  EXPECT_TRUE(v7.contains("<tns:K_10>50.00</tns:K_10>\r\n    <tns:K_19>50.00</tns:K_19>\r\n"
                          "    <tns:K_20>11.50</tns:K_20>"))
      << v7.toStdString();
  // 23.00 and 1.05 EUR: 98.91 and 4.52 (the document's 24.05 would be 103.42).
  EXPECT_TRUE(v7.contains("<tns:K_18>4.52</tns:K_18>\r\n    <tns:K_19>430.03</tns:K_19>\r\n"
                          "    <tns:K_20>98.91</tns:K_20>"));
  EXPECT_TRUE(v7.contains("<tns:PodatekNalezny>114.93</tns:PodatekNalezny>"));
}

// A text the form requires and the document leaves blank stops the run with
// the document named; no file replaces the earlier one. A name of
// characters XML cannot carry is one an older version stored as typed.
TEST_F(DokExportTest, RequiredTextLeftBlankStopsTheRunNamingTheDocument)
{
  const int id = Issue(
      {30, "FV/1/26", QDate(2026, 3, 5), "5260250274", "7010002137", "PL", "PLN", "PL", nullptr,
       [](TDokSprzedazy &f) { f.Sprzedawca().SetName(QStringLiteral("Stara nazwa")); }});
  const QByteArray body = TDokLoader::ZlibInflate(
      C().ExecSQLScalar("select fileblob from dokblob where dok_id = :d", {{"d", id}})
          .toByteArray());
  QByteArray older = body;
  older.replace(">Stara nazwa<", ">\x01\x02<");
  ASSERT_NE(older, body);
  C().ExecSQL("update dokblob set fileblob = :b where dok_id = :d",
              {{"b", TDokLoader::ZlibCompress(older)}, {"d", id}});
  Options(1);
  const QString msg = Error([this] { Export->ExportDocuments(); });
  EXPECT_TRUE(msg.startsWith(QString("Nie można wyeksportować dokumentu 1 (ID %1. ").arg(id)))
      << msg.toStdString();
  EXPECT_TRUE(msg.endsWith("FV/1/26): Pole P_3C nie może być puste. Plik nie został utworzony."))
      << msg.toStdString();
  EXPECT_FALSE(QFile::exists(QDir(Out).filePath("jpk.xml")));
  EXPECT_EQ(LeftBeside("jpk.xml"), QStringList());
  EXPECT_TRUE(Utf16Le(Read("jpk_log.txt")).contains(msg));
}

// A write that fails: the run stops naming the file and the system's reason
// in Polish, the earlier file (or a folder in its place) stays as it was,
// nothing is left beside it and nothing is reported saved.
TEST_F(DokExportTest, FullDiskKeepsTheEarlierFile)
{
  Issue({30, "FV/1/26", QDate(2026, 3, 5), "5260250274", "7010002137", "PL", "PLN"});
  const QString target = QDir(Out).filePath("jpk.xml");
  enum TEarlier { None, File, Folder };
  const struct
  {
    const char *What;
    TEarlier Earlier;
    bool ReadOnly;
    bool Full;
    QString Reason;
  } cases[] = {
      {"full disk", File, false, true, "Brak miejsca na dysku"},
      {"read-only folder", None, true, false, "Brak uprawnień"},
      {"read-only folder, an earlier file", File, true, false, "Brak uprawnień"},
      // Only the final replace fails: the whole file was written.
      {"a non-empty folder in its place", Folder, false, false, "Pod tą nazwą istnieje folder"},
  };
  Options(1);
  for (const auto &c : cases) {
    QDir(target).removeRecursively();
    QFile::remove(target);
    QFile::remove(QDir(Out).filePath("jpk_log.txt"));
    if (c.Earlier != None) {
      QDir().mkpath(c.Earlier == Folder ? target : Out);
      QFile old(c.Earlier == Folder ? QDir(target).filePath("inner.txt") : target);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("earlier");
    }
    Boxes.clear();
    Export->AfterDocument = [&](int) {
      if (c.Full) {
        EXPECT_TRUE(FillDiskUnder(target));
      }
    };
    QString msg;
    {
      std::optional<TReadOnlyFolder> ro;
      if (c.ReadOnly)
        ro.emplace(Out);
      msg = Error([this] { Export->ExportDocuments(); });
    }
    EXPECT_EQ(msg, "Nie można zapisać pliku " + target + ": " + c.Reason +
                       (c.Earlier != None ? ". Wcześniejszy plik pozostał bez zmian."
                                          : ". Plik nie został utworzony."))
        << c.What;
    if (c.Earlier == None) {
      EXPECT_FALSE(QFileInfo::exists(target)) << c.What;
    } else {
      EXPECT_EQ(Read(c.Earlier == Folder ? "jpk.xml/inner.txt" : "jpk.xml"), "earlier") << c.What;
    }
    if (c.Earlier == Folder) {
      EXPECT_EQ(QDir(target).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                QStringList{"inner.txt"});
    }
    EXPECT_EQ(LeftBeside("jpk.xml"), QStringList()) << c.What;
    EXPECT_TRUE(Boxes.filter("Dane zostały zapisane").isEmpty()) << c.What;
    // Put beside the target, or left in the data folder when it may not go there.
    QString log = Utf16Le(Read("jpk_log.txt"));
    if (c.ReadOnly) {
      QFile f(QDir(DataFolder).filePath("dokexportlog.txt"));
      log = f.open(QIODevice::ReadOnly) ? Utf16Le(f.readAll()) : QString();
    }
    EXPECT_TRUE(log.contains(msg)) << c.What;
    EXPECT_FALSE(log.contains("Eksportowanie zakończone.")) << c.What;
  }
}

// JPK_FA needs one line record at least: a month without one writes nothing
// and says so.
TEST_F(DokExportTest, JpkFaWithoutLinesWritesNothing)
{
  QFile old(QDir(Out).filePath("jpk.xml"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("earlier");
  old.close();
  Options(1);
  Export->ExportDocuments();
  EXPECT_EQ(Boxes.last(),
            "Kwotix 3: Brak dokumentów do zapisania w pliku JPK_FA. Plik nie został utworzony.");
  Issue({30, "FV/1/26", QDate(2026, 3, 5), "5260250274", "7010002137", "PL", "PLN", "PL", nullptr,
         [](TDokSprzedazy &f) { f.Towary().Clear(); }});
  Export->ExportDocuments();
  EXPECT_EQ(Boxes.last(), "Kwotix 3: Dokumenty nie mają pozycji, a plik JPK_FA wymaga co "
                          "najmniej jednej. Plik nie został utworzony.");
  EXPECT_EQ(Read("jpk.xml"), "earlier");
  EXPECT_EQ(LeftBeside("jpk.xml"), QStringList());
  EXPECT_TRUE(Boxes.filter("Dane zostały zapisane").isEmpty());
}

// The name chosen in the save dialog keeps the dots of a number or version
// typed in it; only an extension of its own gives way to the file's.
TEST_F(DokExportTest, AChosenNameKeepsItsDotsAndGetsTheFilesExtension)
{
  const struct
  {
    int Format;
    const char *Chosen, *Written;
  } cases[] = {
      {2, "JPK v1.2", "JPK v1.2.xml"},
      {0, "Dokumenty 1.2026", "Dokumenty 1.2026.csv"},
      {0, "dok.xml", "dok.csv"},
      {2, "jpk.XML", "jpk.XML"},
      // A firm's legal form ends in one letter after a dot: no extension.
      {0, "Dokumenty ABC Sp. z o.o", "Dokumenty ABC Sp. z o.o.csv"},
      {2, "JPK ABC S.A", "JPK ABC S.A.xml"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Chosen);
    Chosen = c.Chosen;
    Boxes.clear();
    Options(c.Format);
    Export->ExportDocuments();
    EXPECT_TRUE(QFile::exists(QDir(Out).filePath(c.Written)));
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_TRUE(Boxes.last().startsWith(
        "Kwotix 3: Dane zostały zapisane w pliku: " + QDir(Out).filePath(c.Written) + "\n"))
        << Boxes.last().toStdString();
  }
}

// An empty sales register is a true answer for a month without sales: it is
// written, and said to hold no documents (a document of another seller is
// not one of them).
TEST_F(DokExportTest, AnEmptyRegisterIsWrittenAndSaidToBeEmpty)
{
  Issue({30, "FV/1/26", QDate(2026, 3, 5), "1234563218", "7010002137", "PL", "PLN"});
  const struct
  {
    int Format;
    const char *Chosen;
    const char *Schema;
    QByteArray Records; // the one line of the file's records: none written
  } cases[] = {
      {2, "jpk.xml", "Schemat_JPK_V7M(3)_v1-0E.xsd",
       "<tns:LiczbaWierszySprzedazy>0</tns:LiczbaWierszySprzedazy>"},
      {0, "dok.csv", nullptr, "\r\n"},
  };
  for (const auto &c : cases) {
    Chosen = c.Chosen;
    Boxes.clear();
    Options(c.Format);
    Export->ExportDocuments();
    const QByteArray file = Read(Chosen);
    if (c.Schema) {
      EXPECT_EQ(kwtest::JpkSchemaErrors(file.toStdString(), c.Schema), std::vector<std::string>());
    }
    EXPECT_EQ(file.count(c.Records), 1) << file.toStdString();
    EXPECT_FALSE(file.contains("FV/1/26"));
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_EQ(Boxes.last(),
              "Kwotix 3: Dane zostały zapisane w pliku: " + QDir(Out).filePath(Chosen) +
                  "\nPlik nie zawiera żadnych dokumentów.");
    const QString log = Utf16Le(Read(QFileInfo(Chosen).completeBaseName() + "_log.txt"));
    EXPECT_TRUE(log.contains("]: Plik nie zawiera żadnych dokumentów.\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("]: Eksportowanie zakończone.\r\n"));
  }
}

TEST_F(DokExportTest, APeriodEndingBeforeItStartsIsRefusedInTheDialog)
{
  Issue({30, "FV/1/26", QDate(2026, 3, 5), "5260250274", "7010002137", "PL", "PLN"});
  kwtest::ScriptedMessages messages;
  bool stayedOpen = false;
  Export->ShowSheet = [&](TfrmExportDokSheet &s) {
    s.show();
    s.rdbUserSelect->click();
    s.dtpFromDate->setDate(QDate(2026, 3, 31));
    s.dtpToDate->setDate(QDate(2026, 3, 1));
    s.bsSkinButton2->click();
    stayedOpen = s.isVisible();
    // Put right as a period of one day, the run goes on.
    s.dtpFromDate->setDate(QDate(2026, 3, 5));
    s.dtpToDate->setDate(QDate(2026, 3, 5));
    s.bsSkinButton2->click();
    return s.result() == QDialog::Accepted;
  };
  Export->ExportDocuments();
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(messages.Shown.size(), 1u);
  EXPECT_EQ(messages.Shown[0].Msg,
            "Początek okresu (\"Od\") jest późniejszy niż jego koniec (\"Do\").");
  EXPECT_EQ(Proposed, "JPK-FA_20260305-20260305_PLN.xml");
  EXPECT_EQ(Read("jpk.xml").count("<tns:Faktura>"), 1);
}

TEST_F(DokExportTest, MissingSellerDataAndCancelledSettings)
{
  Settings->DbMain()->SetString("SprzedGmina", "");
  int asked = 0;
  Export->EditSettings = [&] { return ++asked == 1 ? true : false; };
  Options(1);
  EXPECT_EQ(Error([this] { Export->ExportDocuments(); }),
            "Eksportowanie dokumentów przerwane przez użytkownika. Plik nie został utworzony.");
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(Boxes.filter("Uzupełnij ustawienia: ").size(), 2);
  // No file was chosen: the log stays in the data folder.
  EXPECT_TRUE(Opened.isEmpty());
  EXPECT_TRUE(QFile::exists(QDir(DataFolder).filePath("dokexportlog.txt")));
  // Filled in by the settings dialog: the run goes on.
  Export->EditSettings = [this] {
    Settings->DbMain()->SetString("SprzedGmina", "Warszawa");
    return true;
  };
  Issue({30, "FV/1/26", QDate(2026, 3, 2), "5260250274", "7010002137", "PL", "PLN"});
  Export->ExportDocuments();
  EXPECT_EQ(Read("jpk.xml").count("<tns:Faktura>"), 1);
}

// Control characters pasted into the settings dialog never reach the JPK
// header: a part that holds nothing else counts as missing and the dialog
// is asked again; a name with one inside is kept without it. A value an older
// program stored as typed is cleaned where the export reads it.
TEST_F(DokExportTest, ControlCharactersOfTheSettingsNeverReachTheJpk)
{
  Issue({30, "FV/1/26", QDate(2026, 3, 5), "5260250274", "7010002137", "PL", "PLN"});
  TVariableList &db = *Settings->DbMain();
  const struct
  {
    const char *What, *Stored;
    int Asked;
  } cases[] = {{"typed into the dialog", "", 2}, {"stored by an older program", "\x01", 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    db.SetString("SprzedGmina", c.Stored);
    db.SetString("SprzedNazwa", "Firma");
    db.Save();
    QFile::remove(QDir(Out).filePath("jpk.xml"));
    int asked = 0;
    // The user first pastes a control character alone, then a real name.
    Export->EditSettings = [&] {
      TfrmSettings dlg;
      const bool first = ++asked == 1 && c.Asked == 2;
      qobject_cast<QLineEdit *>(dlg.Control("SprzedGmina"))
          ->setText(first ? QString("\x01") : QString("Warszawa\x02"));
      qobject_cast<QPlainTextEdit *>(dlg.Control("SprzedNazwa"))
          ->setPlainText("Firma\x1f Testowa\nSp. z o.o." + QString(QChar(0xFFFE)));
      dlg.btnOK->click();
      return true;
    };
    Options(1);
    EXPECT_EQ(Error([this] { Export->ExportDocuments(); }), "no error");
    EXPECT_EQ(asked, c.Asked);
    EXPECT_EQ(db.GetString("SprzedGmina"), "Warszawa");
    EXPECT_EQ(db.GetString("SprzedNazwa"), "Firma Testowa\nSp. z o.o.");
    const QByteArray file = Read("jpk.xml");
    EXPECT_EQ(kwtest::JpkSchemaErrors(file.toStdString(), "Schemat_JPK_FA(4)_v1-0.xsd"),
              std::vector<std::string>());
    EXPECT_TRUE(file.contains("<etd:Gmina>Warszawa</etd:Gmina>")) << file.toStdString();
    EXPECT_EQ(file.count("<tns:Faktura>"), 1);
  }
}

TEST_F(DokExportTest, SellerCountryQuestion)
{
  const QDate d(2026, 3, 5);
  Issue({30, "FV/1/26", d, "5260250274", "7010002137", "PL", "PLN", ""});
  Issue({30, "FV/2/26", d, "5260250274", "7010002137", "PL", "PLN", "DE"});
  Issue({30, "FV/3/26", d, "5260250274", "7010002137", "PL", "PLN", ""});
  Issue({30, "FV/4/26", d, "5260250274", "7010002137", "PL", "PLN", ""});
  const QString ask = "Kraj sprzedawcy nieokreślony. Czy uznać Polskę jako kraj sprzedawcy? ";
  Options(1);
  // Yes, No, then Yes to all; the answers are about a missing country, so
  // the explicit "DE" is passed over, never taken as PL.
  Questions = {QMessageBox::Yes, QMessageBox::No, QMessageBox::YesToAll};
  Export->ExportDocuments();
  EXPECT_EQ(Boxes.filter(ask).size(), 3);
  EXPECT_TRUE(Questions.isEmpty());
  const QString log = Utf16Le(Read("jpk_log.txt"));
  EXPECT_EQ(log.count(". Uznano PL jako kod kraju sprzedawcy."), 2) << log.toStdString();
  EXPECT_EQ(log.count(". Kraj sprzedawcy nieokreślony lub inny niż Polska."), 2);
  EXPECT_FALSE(Read("jpk.xml").contains("FV/2/26"));
  EXPECT_EQ(Read("jpk.xml").count("<tns:Faktura>"), 2);

  // Yes to all first: no more questions, and "DE" still not PL.
  Boxes.clear();
  Questions = {QMessageBox::YesToAll};
  Export->ExportDocuments();
  EXPECT_EQ(Boxes.filter(ask).size(), 1);
  EXPECT_EQ(Read("jpk.xml").count("<tns:Faktura>"), 3);
}

TEST_F(DokExportTest, GuidOfTheRowMustMatchTheDocument)
{
  const int id = Issue({30, "FV/1/26", QDate(2026, 3, 5), "5260250274", "7010002137", "PL", "PLN"});
  C().ExecSQL("update dokument set guid = :g where dok_id = :id",
              {{"g", "{00000000-0000-0000-0000-000000000001}"}, {"id", id}});
  Options(1);
  // The store's own check refuses it; the run wraps that, shows and logs it
  // and stops with it.
  const QString msg = Error([this] { Export->ExportDocuments(); });
  EXPECT_TRUE(msg.contains("nieprawidłowy GUID")) << msg.toStdString();
  const QString shown =
      QString("Wystąpił błąd podczas odczytywania dokumentu: %1 (FV/1/26). Treść błędu:\r\n")
          .arg(id) +
      msg;
  EXPECT_TRUE(Boxes.contains("Kwotix 3: " + shown));
  EXPECT_TRUE(Utf16Le(Read("jpk_log.txt")).contains(shown));
  EXPECT_FALSE(QFile::exists(QDir(Out).filePath("jpk.xml")));
}

// An OSS sale is declared in the OSS return: JPK_V7 leaves it out and its
// correction too, as loaded from the database; JPK_FA takes both.
TEST_F(DokExportTest, OssSaleAndItsCorrectionInTheMonth)
{
  const QDate d(2026, 3, 5);
  auto eInvoice = [](int of, const char *rate) {
    return [of, rate](TDokSprzedazy &f) {
      f.Stngs().SetBoolean("SprzedVAT", true);
      AddLine(f, "Książka", "1000", rate, false);
      if (auto *k = dynamic_cast<TDokKSeFKorekta *>(&f)) {
        k->SetDotyczyDokTyp(of);
        k->SetDotyczyNr("FA/1/26");
      }
    };
  };
  const int oss = Issue(
      {504, "FOSS/1/26", d, "5260250274", "", "CZ", "PLN", "PL", nullptr, eInvoice(0, "0.21")});
  const int ossKor = Issue(
      {550, "FK/1/26", d, "5260250274", "", "CZ", "PLN", "PL", nullptr, eInvoice(504, "0.07")});
  const int domestic = Issue({550, "FK/2/26", d, "5260250274", "7010002137", "PL", "PLN", "PL",
                              nullptr, eInvoice(501, "0.07")});
  Options(2);
  Export->ExportDocuments();
  const QByteArray v7 = Read("jpk.xml");
  EXPECT_EQ(kwtest::JpkSchemaErrors(v7.toStdString(), "Schemat_JPK_V7M(3)_v1-0E.xsd"),
            std::vector<std::string>());
  EXPECT_EQ(v7.count("<tns:SprzedazWiersz>"), 1);
  EXPECT_TRUE(v7.contains("<tns:DowodSprzedazy>FK/2/26<")) << v7.toStdString();
  // 1 000.00 at 7 % and 100.00 at 23 %.
  EXPECT_TRUE(v7.contains("<tns:PodatekNalezny>93</tns:PodatekNalezny>"));
  // The notice says so.
  ASSERT_FALSE(Boxes.isEmpty());
  EXPECT_TRUE(Boxes.first().startsWith("Uwagi do eksportu pliku JPK-VAT i JPK-V7: "));
  EXPECT_TRUE(Boxes.first().contains("Faktury OSS i ich korekty rozlicza się w procedurze OSS: "
                                     "nie trafiają do pliku."));
  // The run log names each one left out, the domestic correction not; each
  // by its own place in the selection, its id and its number.
  const QString log = Utf16Le(Read("jpk_log.txt"));
  for (auto [place, id, numer] : {std::tuple{1, oss, "FOSS/1/26"}, {2, ossKor, "FK/1/26"}})
    EXPECT_TRUE(log.contains(QRegularExpression(
        QString("Uwaga\\. Dokument %1 \\(ID %2\\. [^)]* %3\\)\\. Sprzedaż w procedurze OSS "
                "rozlicza się w deklaracji OSS: dokument pominięto\\.\r\n")
            .arg(place)
            .arg(id)
            .arg(QRegularExpression::escape(numer)))))
        << numer << "\n"
        << log.toStdString();
  EXPECT_TRUE(log.contains(QRegularExpression(
      QString("Eksportowanie dokumentu 3 \\(ID %1\\. [^)]* FK/2/26\\)\r\n").arg(domestic))))
      << log.toStdString();
  EXPECT_EQ(log.count("procedurze OSS"), 2) << log.toStdString();
  Boxes.clear();

  Options(1);
  Export->ExportDocuments();
  const QByteArray fa = Read("jpk.xml");
  EXPECT_EQ(kwtest::JpkSchemaErrors(fa.toStdString(), "Schemat_JPK_FA(4)_v1-0.xsd"),
            std::vector<std::string>());
  EXPECT_EQ(fa.count("<tns:Faktura>"), 3);
  ASSERT_FALSE(Boxes.isEmpty());
  EXPECT_TRUE(Boxes.first().contains("trafia w całości do pól P_13_5 i P_14_5"));
  // 100.00 at 23 % with 1 000.00 at 21 %, and with 1 000.00 at 7 %.
  EXPECT_TRUE(fa.contains("<tns:P_13_5>1100.00</tns:P_13_5>\r\n  <tns:P_14_5>233.00</tns:P_14_5>"))
      << fa.toStdString();
  EXPECT_TRUE(fa.contains("<tns:P_13_5>1100.00</tns:P_13_5>\r\n  <tns:P_14_5>93.00</tns:P_14_5>"));
}

// A header its schema would refuse (an office outside the forms' code list,
// a tax number that is no Polish one, an address part too long for JPK_FA)
// is refused before a file is chosen, naming the setting and where to change
// it; nothing is written or reported saved. A form without that part and CSV
// are written as before.
TEST_F(DokExportTest, ASellerHeaderTheSchemaRefusesIsRefusedBeforeAFileIsChosen)
{
  Issue({30, "FV/1/26", QDate(2026, 3, 5), "5260250274", "7010002137", "PL", "PLN"});
  const QString office =
      "Urząd skarbowy „Urząd Skarbowy Poznań - Rataje” (kod 3024) nie występuje w urzędowym "
      "wykazie kodów urzędów skarbowych plików JPK. Wybierz urząd skarbowy firmy w Ustawieniach "
      "programu: karta Sprzedawca, Szczegółowe, pole „Urząd skarbowy”.";
  const QString nip = "NIP sprzedawcy „PL526025027” nie jest polskim numerem NIP (dziesięć cyfr), "
                      "a tylko taki przyjmuje plik JPK. Popraw go w Ustawieniach programu: karta "
                      "Sprzedawca, Dane podstawowe, pole „Numer VAT / NIP”.";
  const QString postal =
      "Pole „Kod pocztowy” ma 15 znaków, a plik JPK przyjmuje najwyżej 8. Popraw "
      "je w Ustawieniach programu: karta Sprzedawca, Szczegółowe.";
  const struct
  {
    const char *Key, *Value;
    int Format; // 1 JPK_FA, 2 JPK_V7M, 3 JPK_V7K
    const char *Form;
    QString Why; // empty: the file is written and valid
  } cases[] = {
      {"SprzedUrzadSkarbowy", "3024", 1, "JPK_FA", office},
      {"SprzedUrzadSkarbowy", "3024", 2, "JPK_V7M", office},
      {"SprzedUrzadSkarbowy", "3024", 3, "JPK_V7K", office},
      {"SprzedUrzadSkarbowy", "3025", 2, "JPK_V7M", ""},
      {"SprzedNIP", "PL526025027", 1, "JPK_FA", nip},
      {"SprzedNIP", "PL526025027", 2, "JPK_V7M", nip},
      // Ten digits, but the schemas' numbers never start with 0.
      {"SprzedNIP", "0123456789", 1, "JPK_FA", QString(nip).replace("PL526025027", "0123456789")},
      {"SprzedKodPocztowy", "00-001  Warszawa", 1, "JPK_FA", postal},
      {"SprzedKodPocztowy", "00-001  Warszawa", 2, "JPK_V7M", ""},
      // Exactly the eight characters JPK_FA takes.
      {"SprzedKodPocztowy", "00-001 W", 1, "JPK_FA", ""},
  };
  TVariableList &db = *Settings->DbMain();
  for (const auto &c : cases) {
    SCOPED_TRACE(QString("%1 %2 %3").arg(c.Key, c.Value, c.Form).toStdString());
    const QString kept = db.GetString(c.Key);
    db.SetString(c.Key, c.Value);
    QFile::remove(QDir(Out).filePath("jpk.xml"));
    QFile::remove(QDir(Out).filePath("jpk_log.txt"));
    Boxes.clear();
    Proposed.clear();
    Options(c.Format);
    const QString msg = Error([this] { Export->ExportDocuments(); });
    if (c.Why.isEmpty()) {
      EXPECT_EQ(msg, "no error");
      const QByteArray file = Read("jpk.xml");
      const bool fa = c.Format == 1;
      EXPECT_EQ(kwtest::JpkSchemaErrors(file.toStdString(), fa ? "Schemat_JPK_FA(4)_v1-0.xsd"
                                                               : "Schemat_JPK_V7M(3)_v1-0E.xsd"),
                std::vector<std::string>());
      EXPECT_EQ(file.count(fa ? "<tns:Faktura>" : "<tns:SprzedazWiersz>"), 1);
      if (fa) {
        EXPECT_TRUE(file.contains("<etd:KodPocztowy>00-001 W</etd:KodPocztowy>"));
      }
    } else {
      EXPECT_EQ(msg, c.Why + QString(" Plik %1 byłby niezgodny ze schematem, więc nie został "
                                     "utworzony.")
                                 .arg(c.Form));
      EXPECT_TRUE(Proposed.isEmpty()); // no file asked for
      EXPECT_EQ(QDir(Out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
      for (const QString &b : Boxes)
        EXPECT_FALSE(b.contains("Dane zostały zapisane")) << b.toStdString();
      QFile log(QDir(DataFolder).filePath("dokexportlog.txt"));
      ASSERT_TRUE(log.open(QIODevice::ReadOnly));
      EXPECT_TRUE(Utf16Le(log.readAll()).contains(msg));
    }
    db.SetString(c.Key, kept);
  }
  // CSV names no office.
  db.SetString("SprzedUrzadSkarbowy", "3024");
  Chosen = "dok.csv";
  Options(0);
  Export->ExportDocuments();
  EXPECT_TRUE(Read("dok.csv").contains("FV/1/26"));
}

// A period the form's header cannot state (JPK_FA's dates from 2016-07-01 to
// 2030-01-01, JPK_V7's years: from 2020 to 2030, 2050 and 2090 by variant),
// or a JPK_V7 made outside the creation times its schema takes, makes no file
// and is said; the last period each takes is written and valid.
TEST_F(DokExportTest, APeriodTheHeaderCannotStateMakesNoFile)
{
  Issue({30, "FV/1/15", QDate(2015, 12, 30), "5260250274", "7010002137", "PL", "PLN"});
  Issue({30, "FV/1/19", QDate(2019, 3, 5), "5260250274", "7010002137", "PL", "PLN"});
  Issue({30, "FV/1/26", QDate(2026, 3, 5), "5260250274", "7010002137", "PL", "PLN"});
  Issue({30, "FV/1/30", QDate(2030, 1, 1), "5260250274", "7010002137", "PL", "PLN"});
  const QDateTime now(QDate(2026, 3, 20), QTime(12, 0));
  const struct
  {
    int Format;
    QDate From, To;  // invalid: the whole history
    const char *Why; // none: written and valid
    const char *Schema = nullptr;
    QDateTime Now = {};
  } cases[] = {
      {1,
       {},
       {},
       "Plik JPK_FA przyjmuje daty od 2016-07-01 do 2030-01-01, a okres trwa od 2015-12-30 do "
       "2030-01-01. Plik nie został utworzony."},
      {1, QDate(2029, 12, 1), QDate(2030, 1, 1), nullptr, "Schemat_JPK_FA(4)_v1-0.xsd"},
      {1, QDate(2029, 12, 1), QDate(2030, 1, 2),
       "Plik JPK_FA przyjmuje daty od 2016-07-01 do 2030-01-01, a okres trwa od 2029-12-01 do "
       "2030-01-02. Plik nie został utworzony."},
      {2, QDate(2019, 3, 1), QDate(2019, 3, 31),
       "Plik JPK_V7M (1) przyjmuje lata od 2020 do 2030, a okres kończy się w roku 2019. Plik nie "
       "został utworzony."},
      {3, QDate(2025, 12, 1), QDate(2050, 12, 31), nullptr, "Schemat_JPK_V7K(2)_v1-0E.xsd"},
      {3, QDate(2025, 12, 1), QDate(2051, 1, 31),
       "Plik JPK_V7K (2) przyjmuje lata od 2022 do 2050, a okres kończy się w roku 2051. Plik nie "
       "został utworzony."},
      {2, QDate(2090, 12, 1), QDate(2090, 12, 31), nullptr, "Schemat_JPK_V7M(3)_v1-0E.xsd"},
      {2, QDate(2091, 1, 1), QDate(2091, 1, 31),
       "Plik JPK_V7M (3) przyjmuje lata od 2026 do 2090, a okres kończy się w roku 2091. Plik nie "
       "został utworzony."},
      // The first JPK_V7 is made until the end of 2030, the others until 2050.
      {2, QDate(2021, 3, 1), QDate(2021, 3, 31), nullptr, "Schemat_JPK_V7M(1)_v1-2E.xsd",
       QDateTime(QDate(2030, 12, 31), QTime(8, 0))},
      {2, QDate(2021, 3, 1), QDate(2021, 3, 31),
       "Plik JPK_V7M (1) można utworzyć od 2020-07-01 do 2030-12-31 (data wytworzenia pliku), a "
       "dziś jest 2031-01-02. Plik nie został utworzony.",
       nullptr, QDateTime(QDate(2031, 1, 2), QTime(8, 0))},
      {2, QDate(2026, 3, 1), QDate(2026, 3, 31),
       "Plik JPK_V7M (3) można utworzyć od 2026-02-01 do 2050-12-31 (data wytworzenia pliku), a "
       "dziś jest 2051-01-02. Plik nie został utworzony.",
       nullptr, QDateTime(QDate(2051, 1, 2), QTime(8, 0))},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(QString("%1 %2 %3")
                     .arg(c.Format)
                     .arg(c.From.toString(Qt::ISODate), c.To.toString(Qt::ISODate))
                     .toStdString());
    Boxes.clear();
    QFile::remove(QDir(Out).filePath("jpk.xml"));
    Export->Now = [&c, now] { return c.Now.isValid() ? c.Now : now; };
    Export->ShowSheet = [&c](TfrmExportDokSheet &s) {
      s.show();
      s.cmbFileFormat->setCurrentIndex(c.Format);
      if (!c.From.isValid()) {
        s.rdbAll->click();
      } else {
        s.rdbUserSelect->click();
        s.dtpFromDate->setDate(c.From);
        s.dtpToDate->setDate(c.To);
      }
      s.bsSkinButton2->click();
      return true;
    };
    const QString msg = Error([this] { Export->ExportDocuments(); });
    if (!c.Why) {
      EXPECT_EQ(msg, "no error");
      EXPECT_EQ(kwtest::JpkSchemaErrors(Read("jpk.xml").toStdString(), c.Schema),
                std::vector<std::string>());
      ASSERT_FALSE(Boxes.isEmpty());
      EXPECT_TRUE(Boxes.last().contains("Dane zostały zapisane w pliku: "));
      continue;
    }
    EXPECT_EQ(msg, c.Why);
    EXPECT_EQ(QDir(Out).entryList({"jpk.xml*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
              QStringList());
    for (const QString &b : Boxes)
      EXPECT_FALSE(b.contains("Dane zostały zapisane")) << b.toStdString();
    EXPECT_TRUE(Utf16Le(Read("jpk_log.txt")).contains(c.Why));
  }
}

// A document's own date the form cannot state (a year typed wrong) stops the
// run naming the document, the field and the schema's range, and the earlier
// file stays: a file without the document would be reported saved while one
// of the period's invoices is missing. The last and first days each form
// takes are written, and the file is valid.
TEST_F(DokExportTest, ADocumentDateTheFormCannotStateStopsTheRunNamingIt)
{
  const QDate march(2026, 3, 5), march1(2026, 3, 1), today(2026, 3, 20);
  const struct
  {
    int Format;     // 1 JPK_FA, 2 JPK_V7M
    QDate From, To; // "Dowolny okres"; one ending today has no upper bound
    QDate Issued, Sold;
    const char *Why; // none: written and valid against Schema
    const char *Schema;
  } cases[] = {
      {1, march1, today, march, QDate(2030, 1, 2),
       "Pole P_6 (data sprzedaży) zawiera datę 2030-01-02, a plik JPK_FA (4) przyjmuje daty od "
       "2006-01-01 do 2030-01-01.",
       nullptr},
      {1, march1, today, march, QDate(2030, 1, 1), nullptr, "Schemat_JPK_FA(4)_v1-0.xsd"},
      {1, march1, today, QDate(2030, 1, 2), QDate(2030, 1, 2),
       "Pole P_1 (data wystawienia) zawiera datę 2030-01-02, a plik JPK_FA (4) przyjmuje daty od "
       "2006-01-01 do 2030-01-01.",
       nullptr},
      {1, march1, today, march, QDate(2005, 12, 31),
       "Pole P_6 (data sprzedaży) zawiera datę 2005-12-31, a plik JPK_FA (4) przyjmuje daty od "
       "2006-01-01 do 2030-01-01.",
       nullptr},
      {1, march1, today, march, QDate(2006, 1, 1), nullptr, "Schemat_JPK_FA(4)_v1-0.xsd"},
      {2, march1, today, march, QDate(2101, 1, 1),
       "Pole DataSprzedazy (data sprzedaży) zawiera datę 2101-01-01, a plik JPK_V7M (3) "
       "przyjmuje daty od 2006-01-01 do 2100-12-31.",
       nullptr},
      {2, march1, today, march, QDate(2100, 12, 31), nullptr, "Schemat_JPK_V7M(3)_v1-0E.xsd"},
      {2, march1, today, QDate(2101, 1, 5), QDate(2101, 1, 5),
       "Pole DataWystawienia (data wystawienia) zawiera datę 2101-01-05, a plik JPK_V7M (3) "
       "przyjmuje daty od 2006-01-01 do 2100-12-31.",
       nullptr},
      {2, QDate(2025, 1, 1), QDate(2025, 1, 31), QDate(2025, 1, 10), QDate(2051, 1, 1),
       "Pole DataSprzedazy (data sprzedaży) zawiera datę 2051-01-01, a plik JPK_V7M (2) "
       "przyjmuje daty od 2006-01-01 do 2050-12-31.",
       nullptr},
      {2, QDate(2025, 1, 1), QDate(2025, 1, 31), QDate(2025, 1, 10), QDate(2050, 12, 31), nullptr,
       "Schemat_JPK_V7M(2)_v1-0E.xsd"},
      {2, QDate(2021, 1, 1), QDate(2021, 1, 31), QDate(2021, 1, 10), QDate(2030, 1, 2),
       "Pole DataSprzedazy (data sprzedaży) zawiera datę 2030-01-02, a plik JPK_V7M (1) "
       "przyjmuje daty od 2006-01-01 do 2030-01-01.",
       nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(QString("%1 %2").arg(c.Format).arg(c.Sold.toString(Qt::ISODate)).toStdString());
    C().ExecSQL("delete from dokument");
    const int id = Issue({30, "FV/1/26", c.Issued, "5260250274", "7010002137", "PL", "PLN", "PL",
                          nullptr, [&c](TDokSprzedazy &d) { d.SetDataSprz(c.Sold); }});
    kwtest::WriteFile(QFile::encodeName(QDir(Out).filePath("jpk.xml")).toStdString(), "earlier");
    Boxes.clear();
    Export->ShowSheet = [&c](TfrmExportDokSheet &s) {
      s.show();
      s.cmbFileFormat->setCurrentIndex(c.Format);
      s.rdbUserSelect->click();
      s.dtpFromDate->setDate(c.From);
      s.dtpToDate->setDate(c.To);
      s.bsSkinButton2->click();
      return true;
    };
    const QString msg = Error([this] { Export->ExportDocuments(); });
    if (!c.Why) {
      EXPECT_EQ(msg, "no error");
      const QByteArray file = Read("jpk.xml");
      EXPECT_EQ(kwtest::JpkSchemaErrors(file.toStdString(), c.Schema), std::vector<std::string>());
      EXPECT_TRUE(file.contains(c.Sold.toString(Qt::ISODate).toUtf8())) << file.toStdString();
      continue;
    }
    EXPECT_TRUE(msg.startsWith(QString("Nie można wyeksportować dokumentu 1 (ID %1. ").arg(id)))
        << msg.toStdString();
    EXPECT_TRUE(msg.endsWith(QString("FV/1/26): ") + QString::fromUtf8(c.Why) +
                             " Popraw datę w dokumencie. Wcześniejszy plik pozostał bez zmian."))
        << msg.toStdString();
    EXPECT_EQ(Read("jpk.xml"), "earlier");
    EXPECT_EQ(LeftBeside("jpk.xml"), QStringList());
    EXPECT_TRUE(Boxes.filter("Dane zostały zapisane").isEmpty());
    EXPECT_TRUE(Utf16Le(Read("jpk_log.txt")).contains(msg));
  }
}

// A finished file the official schema refuses (a value the writers can put
// out and no earlier check holds back: a VAT rate of the user's own, a buyer
// country outside the code list) is not put in place: the earlier file stays
// and the run names the document, the line and the field of the first fault.
TEST_F(DokExportTest, AFileItsSchemaRefusesIsNotPutInPlace)
{
  const QDate d(2026, 3, 5);
  auto at12 = [](TDokSprzedazy &f) {
    f.Towary().Clear();
    AddLine(f, "Usługa A", "10", "0.12", true);
  };
  Issue({30, "FV/1/26", d, "5260250274", "7010002137", "PL", "PLN", "PL", nullptr,
         [](TDokSprzedazy &f) { AddLine(f, "Usługa B", "10", "0.08", true); }});
  const int second = Issue(
      {30, "FV/2/26", d.addDays(1), "5260250274", "7010002137", "PL", "PLN", "PL", nullptr, at12});
  const int foreign = Issue({30, "FV/3/26", d.addDays(2), "5260250274", "123456", "XX", "PLN"});
  const struct
  {
    int Format;
    const char *Schema;
    QString Where; // up to the field
    const char *Text;
  } cases[] = {
      // The first invoice has two lines: the third line record is the second
      // invoice's first.
      {1, "Schemat_JPK_FA(4)_v1-0.xsd", QString("pozycja 1 dokumentu 2 (ID %1. ").arg(second),
       "FV/2/26), pole P_12: wartość „12” "
       "nie należy do wykazu wartości, które przyjmuje schemat."},
      // JPK_V7 leaves out the second (its one rate has no field): the
      // second record is the selection's third document.
      {2, "Schemat_JPK_V7M(3)_v1-0E.xsd", QString("dokument 3 (ID %1. ").arg(foreign),
       "FV/3/26), pole KodKrajuNadaniaTIN: wartość „XX” nie jest poprawna dla tego pola."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Schema);
    kwtest::WriteFile(QFile::encodeName(QDir(Out).filePath("jpk.xml")).toStdString(), "earlier");
    Boxes.clear();
    Options(c.Format);
    const QString msg = Error([this] { Export->ExportDocuments(); });
    const QString form = c.Format == 1 ? "JPK_FA (4)" : "JPK_V7M (3)";
    EXPECT_TRUE(msg.startsWith("Plik " + form + " byłby niezgodny ze schematem: " + c.Where))
        << msg.toStdString();
    EXPECT_TRUE(msg.endsWith(QString::fromUtf8(c.Text) + " Wcześniejszy plik pozostał bez zmian."))
        << msg.toStdString();
    EXPECT_EQ(Read("jpk.xml"), "earlier");
    EXPECT_EQ(LeftBeside("jpk.xml"), QStringList());
    EXPECT_TRUE(Boxes.filter("Dane zostały zapisane").isEmpty());
    const QString log = Utf16Le(Read("jpk_log.txt"));
    EXPECT_TRUE(log.contains(msg));
    EXPECT_TRUE(
        log.contains(QString("Komunikat sprawdzania ze schematem ") + c.Schema + ": wiersz "))
        << log.toStdString();
    EXPECT_FALSE(log.contains("Eksportowanie zakończone."));
  }
  // Without them the same month is written and valid.
  C().ExecSQL("delete from dokument where dok_id in (:a, :b)", {{"a", second}, {"b", foreign}});
  for (const auto &c : cases) {
    Options(c.Format);
    Export->ExportDocuments();
    EXPECT_EQ(kwtest::JpkSchemaErrors(Read("jpk.xml").toStdString(), c.Schema),
              std::vector<std::string>());
    EXPECT_TRUE(Boxes.last().contains("Dane zostały zapisane w pliku: "));
  }
}

// A file far longer than what the run holds before writing it is checked
// whole as it goes: a refused line record near its end is named, and without
// it the same month gives one valid file.
TEST_F(DokExportTest, ALongFileIsCheckedToItsEnd)
{
  const QDate d(2026, 3, 2);
  const QByteArray name = QString(250, u'ż').toUtf8();
  int last = 0;
  constexpr int kCount = 120;
  for (int i = 1; i <= kCount; ++i) {
    const QByteArray numer = QString("FV/%1/26").arg(i).toUtf8();
    // The refused one is the last by date, so the last in the file.
    last = Issue({30, numer.constData(), d.addDays(i == kCount ? 25 : i % 20), "5260250274",
                  "7010002137", "PL", "PLN", "PL", nullptr, [&name, i](TDokSprzedazy &f) {
                    for (int l = 0; l < 4; ++l)
                      AddLine(f, name.constData(), "10", i == kCount ? "0.12" : "0.08", true);
                  }});
  }
  kwtest::WriteFile(QFile::encodeName(QDir(Out).filePath("jpk.xml")).toStdString(), "earlier");
  Options(1);
  const QString msg = Error([this] { Export->ExportDocuments(); });
  // Its first line is the seed's at 23 %, the second the first at 12 %.
  EXPECT_TRUE(msg.startsWith(QString("Plik JPK_FA (4) byłby niezgodny ze schematem: pozycja 2 "
                                     "dokumentu %1 (ID %2. Faktura FV/%1/26), pole P_12: ")
                                 .arg(kCount)
                                 .arg(last)))
      << msg.toStdString();
  EXPECT_EQ(Read("jpk.xml"), "earlier");
  EXPECT_EQ(LeftBeside("jpk.xml"), QStringList());

  C().ExecSQL("delete from dokument where dok_id = :id", {{"id", last}});
  Export->ExportDocuments();
  const QByteArray file = Read("jpk.xml");
  // Held and checked in pieces of a quarter of a megabyte.
  EXPECT_GT(file.size(), 256 << 10);
  EXPECT_EQ(file.count("<tns:FakturaWiersz>"), 5 * (kCount - 1));
  // Shown a few times a second while it runs; at the end the whole count.
  EXPECT_EQ(Progress.lblInfo->text(),
            QString("Eksportowanie dokumentów. Zapisano: %1.").arg(kCount - 1));
  EXPECT_EQ(kwtest::JpkSchemaErrors(file.toStdString(), "Schemat_JPK_FA(4)_v1-0.xsd"),
            std::vector<std::string>());
  EXPECT_TRUE(Boxes.last().contains("Dane zostały zapisane w pliku: "));
}

// JPK_FA states VAT in złoty beside the invoice's currency: a document in
// euro stored without a rate is left out and named, as JPK_V7 does, instead
// of stating 0.00 zł of VAT.
TEST_F(DokExportTest, JpkFaLeavesOutAForeignDocumentWithoutARate)
{
  const QDate d(2026, 3, 5);
  std::vector<std::pair<int, const char *>> noRate;
  for (auto [typ, withRate, withoutRate] :
       {std::tuple{30, "FV/1/26", "FV/2/26"}, {501, "FE/1/26", "FE/2/26"}}) {
    Issue({typ, withRate, d, "5260250274", "7010002137", "PL", "EUR", "PL", "4.3"});
    noRate.push_back(
        {Issue({typ, withoutRate, d, "5260250274", "7010002137", "PL", "EUR"}), withoutRate});
  }
  Export->ShowSheet = [](TfrmExportDokSheet &s) {
    s.show();
    s.cmbFileFormat->setCurrentIndex(1);
    s.rdbCurrentMonth->click();
    s.cbxWaluta->setChecked(true);
    s.cmbWaluta->setCurrentText("EUR (Euro)");
    s.bsSkinButton2->click();
    return true;
  };
  Export->ExportDocuments();
  const QByteArray fa = Read("jpk.xml");
  EXPECT_EQ(kwtest::JpkSchemaErrors(fa.toStdString(), "Schemat_JPK_FA(4)_v1-0.xsd"),
            std::vector<std::string>());
  EXPECT_EQ(fa.count("<tns:Faktura>"), 2);
  EXPECT_EQ(fa.count("<tns:FakturaWiersz>"), 2);
  // 23.00 EUR of VAT at 4.30, in each invoice that has its rate.
  EXPECT_EQ(fa.count("<tns:P_14_1>23.00</tns:P_14_1>\r\n  <tns:P_14_1W>98.90</tns:P_14_1W>"), 2)
      << fa.toStdString();
  EXPECT_FALSE(fa.contains("0.00</tns:P_14_1W>"));
  const QString log = Utf16Le(Read("jpk_log.txt"));
  int place = 2; // after the invoice with its rate
  for (auto [id, numer] : noRate) {
    EXPECT_FALSE(fa.contains(numer)) << numer;
    EXPECT_TRUE(log.contains(QRegularExpression(
        QString("Błąd\\. Pomijam dokument %1 \\(ID %2\\. [^)]* %3\\)\\. Brak kursu waluty "
                "EUR\\.\r\n")
            .arg(place)
            .arg(id)
            .arg(QRegularExpression::escape(numer)))))
        << numer << "\n"
        << log.toStdString();
    place += 2;
  }
  ASSERT_FALSE(Boxes.isEmpty());
  EXPECT_TRUE(Boxes.last().contains("Dane zostały zapisane w pliku: "));
}

TEST_F(DokExportTest, WholeHistoryHeaderTakesTheSelectionsDates)
{
  Issue({30, "FV/1/24", QDate(2024, 5, 6), "5260250274", "7010002137", "PL", "PLN"});
  Issue({30, "FV/9/25", QDate(2025, 11, 30), "5260250274", "7010002137", "PL", "PLN"});
  for (int format : {1, 2}) {
    Export->ShowSheet = [format](TfrmExportDokSheet &s) {
      s.show();
      s.cmbFileFormat->setCurrentIndex(format);
      s.rdbAll->click();
      s.bsSkinButton2->click();
      return true;
    };
    Export->ExportDocuments();
    const QByteArray f = Read("jpk.xml");
    if (format == 1) {
      EXPECT_TRUE(f.contains("<tns:DataOd>2024-05-06</tns:DataOd>\r\n"
                             "  <tns:DataDo>2025-11-30</tns:DataDo>"));
      EXPECT_EQ(kwtest::JpkSchemaErrors(f.toStdString(), "Schemat_JPK_FA(4)_v1-0.xsd"),
                std::vector<std::string>());
    } else {
      // From 1899: the first variant.
      EXPECT_TRUE(f.contains("kodSystemowy=\"JPK_V7M (1)\""));
      EXPECT_TRUE(f.contains("<tns:Rok>2025</tns:Rok>\r\n  <tns:Miesiac>11</tns:Miesiac>"));
      EXPECT_EQ(kwtest::JpkSchemaErrors(f.toStdString(), "Schemat_JPK_V7M(1)_v1-2E.xsd"),
                std::vector<std::string>());
    }
  }
  EXPECT_EQ(Proposed, "JPK-VAT_18991230-20530805.xml");
}

} // namespace

namespace {

TEST_F(DokExportTest, ASellerCountryInLowerCaseOrWithBlanksIsTheCodeAndNoCodeIsNamed)
{
  ExpectSellerCountryForms();
}

} // namespace

/*
 * Puts a connected database, program-wide settings, VAT rates, a document store and a report
 * window in place before a test and unhooks them afterwards. A derived fixture supplies the
 * connection through OpenDatabase and Conn, while Base brings App. A test fills the tables, has W
 * prepare a report and calls PrintedText, which sets Pdf, writes that file and returns its text.
 * Text and KeepPagePicture read the same file, so they come after it. Reads then checks that the
 * expected pieces follow one another.
 */
#pragma once

// The report window over a database of the test (SQLite or the MariaDB of
// the test run): stored documents opened as the program opens them, pages
// printed into a PDF file and read back with poppler.

#include "core/settings.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/dokstore.h"
#include "kwotix3/printing/pdfwords.h"
#include "masterdata/stawki.h"
#include "masterdata/walutytable.h"
#include "printing/ui/frmreport.h"
#include "printing/ui/vrqprinter.h"
#include "shell/ui/frmprogress.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QPainter>
#include <QPrinter>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace reporttest {

template <class Base> class ReportDb : public Base
{
protected:
  void SetUp() override
  {
    Base::SetUp();
    // GoogleTest runs TearDown for a skipped test too, so TearDown has to cope with everything
    // below still being unset.
    if (this->IsSkipped())
      return;
    OpenDatabase();
    ASSERT_TRUE(Conn().Connected());
    SetLangTexts(0);
    Settings0 = std::make_unique<TSettings>(TSettings::DefaultsOnly);
    SetProgramSettings(Settings0.get());
    Settings0->AutoAddKontrahent = Settings0->AutoAddTowar = Settings0->AutoAddOther = false;
    this->App->DokTypeNameOf = [](int t) { return DokTypeName(t); };
    this->App->OpenStaticDatasets();
    OpenSharedWalutyTable(Conn());
    Stawki = std::make_unique<TStawki>(&this->App->adtVat);
    SetVatRateNames(Stawki.get());
    Store = std::make_unique<TDokStore>(Conn(), this->App.get());
    W = std::make_unique<TfrmReport>();
    W->EndDocDelayMs = 0;
    W->Common.Query = &this->App->qDokument;
    W->Common.Kontrahenci = &this->App->adtKontrahent;
    // Called while a report is being prepared, so Store must outlive W; TearDown therefore resets
    // W first.
    W->Common.OpenDok = [this](int id) { return Store->OpenDokToMemory(id); };
    // A fixed clock, so that what the report derives from the current time is the same on every
    // run.
    W->Common.Now = [] { return QDateTime(QDate(2026, 3, 20), QTime(10, 30, 15)); };
  }
  void TearDown() override
  {
    W.reset();
    Store.reset();
    // The rate names are reached through a program-wide pointer, which has to be cleared before
    // Stawki is destroyed.
    SetVatRateNames(nullptr);
    Stawki.reset();
    vrUseQPrinter(nullptr);
    CloseSharedWalutyTable();
    if (this->App)
      this->App->CloseStaticDatasets();
    SetProgramSettings(nullptr);
    Base::TearDown();
  }
  // Must leave Conn() connected, as SetUp asserts it right after this call and stops there
  // otherwise.
  virtual void OpenDatabase() = 0;
  virtual TDbConnection &Conn() = 0;

  void AddKontrahent(int id, const QString &nazwa, const QString &adres, const QString &nip,
                     const QString &telefon)
  {
    Conn().ExecSQL("insert into kontrahent (kontr_id, symbol, nazwa, adres, nip, telefon) values "
                   "(:k, :s, :n, :a, :p, :t)",
                   {{"k", id},
                    {"s", QStringLiteral("K%1").arg(id)},
                    {"n", nazwa},
                    {"a", adres},
                    {"p", nip},
                    {"t", telefon}});
  }
  // A dokument row without a stored body (enough for the unpaid report).
  void AddRow(int id, int typ, const QString &numer, int kontr, const QString &waluta,
              const char *dozaplaty, const char *pozdozapl, QDate wyst, QDate termin)
  {
    // :w fills both the sale and the issue date, while num_rok_mies stays 202603 whatever the
    // date. The guid is the id padded to twelve digits, so id 5 ends in 000000000005 and different
    // ids get different guids.
    Conn().ExecSQL(
        "insert into dokument (dok_id, dok_typ, numer, num_rok_mies, datasprz, datawyst, termin, "
        "kontr_id, waluta, jezyk, dozaplaty, pozdozapl, pozdozapl_b, guid) values (:i, :t, :n, "
        "202603, :w, :w, :d, :k, :c, 0, :z, :p, 0, :g)",
        {{"i", id},
         {"t", typ},
         {"n", numer},
         {"w", wyst},
         {"d", termin},
         {"k", kontr},
         {"c", waluta},
         {"z", QString::fromLatin1(dozaplaty).toDouble()},
         {"p", QString::fromLatin1(pozdozapl).toDouble()},
         {"g", QStringLiteral("{00000000-0000-0000-0000-%1}").arg(id, 12, 10, QChar('0'))}});
  }

  // The prepared report printed through the engine's print path into a PDF.
  std::string PrintedText(const std::string &Name)
  {
    Pdf = kwtest::ArtefactDir() / ("report-" + Name + ".pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(Pdf.string()));
    printer.setPageSize(QPageSize(QPageSize::A4));
    // The engine is handed a pointer to a local printer, so it is taken back before this method
    // returns, also when printing fails: EXPECT does not leave the method.
    vrUseQPrinter(&printer);
    EXPECT_TRUE(W->vrReport1->PrintReport({}, 1));
    vrUseQPrinter(nullptr);
    EXPECT_TRUE(pdfwords::NoTextOverText(pdfwords::Words(Pdf))) << Name;
    return Text();
  }
  std::string Text(int Page = 0)
  {
    std::vector<std::string> argv{"pdftotext", "-layout"};
    // Page 0 means the whole file. Otherwise first and last page are the same, so Text(2) runs
    // pdftotext with -f 2 -l 2.
    if (Page > 0)
      for (const char *o : {"-f", "-l"}) {
        argv.push_back(o);
        argv.push_back(std::to_string(Page));
      }
    argv.push_back(Pdf.string());
    argv.push_back("-");
    const auto r = kwtest::RunProcess(argv);
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return r.Output;
  }
  // Page 1 of the PDF as a PNG beside it, for a look.
  void KeepPagePicture(const std::string &Name)
  {
    // A root name without an extension: pdftoppm appends the page number and .png itself.
    const auto out = kwtest::ArtefactDir() / ("report-" + Name);
    const auto r = kwtest::RunProcess(
        {"pdftoppm", "-r", "80", "-f", "1", "-l", "1", "-png", Pdf.string(), out.string()});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
  }

  kwtest::ScriptedMessages Boxes;
  std::unique_ptr<TSettings> Settings0;
  std::unique_ptr<TStawki> Stawki;
  std::unique_ptr<TDokStore> Store;
  std::unique_ptr<TfrmReport> W;
  std::filesystem::path Pdf;
};

// Whether the pieces stand in the text in this order.
inline ::testing::AssertionResult Reads(const std::string &text,
                                        const std::vector<std::string> &pieces)
{
  // The search resumes behind the last match, so a piece listed twice has to stand in the text
  // twice. Matching is by plain substring: "23,00" is also found inside "123,00".
  size_t at = 0;
  for (const std::string &p : pieces) {
    const size_t f = text.find(p, at);
    if (f == std::string::npos)
      return ::testing::AssertionFailure()
             << "\"" << p << "\" not found after offset " << at << " in:\n"
             << text;
    at = f + p.size();
  }
  return ::testing::AssertionSuccess();
}

} // namespace reporttest

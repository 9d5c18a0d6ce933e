// Warehouse documents printed through the report's printer into PDF files
// and read back with poppler.
#include "core/formatsettings.h"
#include "core/variablelist.h"
#include "documents/doktowarowy.h"
#include "pdfwords.h"
#include "printing/storedocprintlayout.h"
#include "printing/ui/vrqprinter.h"
#include "printing/vrreport.h"
#include "support/screenshot.h"
#include "support/testenv.h"

#include <QPageSize>
#include <QPrinter>

#include <gtest/gtest.h>

namespace {

// Each test gets its own report, settings and folder, while the number format and the printer in
// use are shared by the whole program and must be put back after it.
class StoreDocPrint : public ::testing::Test
{
protected:
  // Copied while the fixture is constructed, so before SetUp changes the separators.
  TFormatSettings Saved = FormatSettings();
  kwtest::TempDir Dir;
  QObject Owner;
  // Belongs to Owner, which deletes it; the tests must not.
  TvrReport *Report = new TvrReport(&Owner);
  TMemorySettings Db;

  void SetUp() override
  {
    // Fixed here so that expected texts such as "2,50" do not depend on the machine's locale.
    FormatSettings().DecimalSeparator = u',';
    FormatSettings().ThousandSeparator = u' ';
    Db.SetString("SprzedNazwa", "Pracownia Lipowa Sp. z o.o.");
    Db.SetString("SprzedAdres", "ul. Lipowa 4, 30-001 Kraków");
    Db.SetString("SprzedNIP", "5260250274");
    Db.SetString("DokMiejsceWyst", "Kraków");
  }
  void TearDown() override
  {
    // The printer given in Print lives only as long as that call, so the next test must not find
    // it still set.
    vrUseQPrinter(nullptr);
    FormatSettings() = Saved;
  }
  // At most two lines, as the arrays below hold two entries. A type other than 1 gets the PW
  // number.
  std::unique_ptr<TDokMagazynowy> Dok(int typ, int lines)
  {
    auto d = std::make_unique<TDokMagazynowy>();
    d->SetMagDokTyp(typ);
    d->SetNumer(typ == 1 ? "PZ/0001/MAG/02/2026" : "PW/0001/MAG/02/2026");
    d->SetDataWyst(QDate(2026, 2, 10));
    d->SetDataCzynnosci(QDate(2026, 2, 10));
    d->SetUwagi("Dostawa częściowa");
    d->Magazyn().SetName("Magazyn główny");
    d->Magazyn().SetSymbol("MAG");
    // Filled in for every type, so that a document printed without a second party shows the layout
    // left it out, not that there was nothing to print.
    d->Kontrahent().SetName("Hurtownia Dębowa S.A.");
    d->Kontrahent().SetAddress("ul. Dębowa 9, 00-950 Warszawa");
    d->Kontrahent().SetNIP("7740001454");
    const char *sym[] = {"T5", "T6"};
    const char *name[] = {"Śruba M5", "Pręt stalowy"};
    const double qty[] = {2.5, 12};
    const char *price[] = {"10.00", "3.15"};
    for (int i = 0; i < lines; ++i) {
      auto *t = new TTowarMag;
      t->SetSymbol(sym[i]);
      t->SetNazwa(1, name[i]);
      t->SetJM(1, i ? "m" : "szt.");
      t->SetIlosc(qty[i]);
      t->SetStawkaVat(Currency::Parse(u"0.23"));
      t->SetCenaNetto(Currency::Parse(QString::fromLatin1(price[i])));
      d->Towary().Add(t);
    }
    return d;
  }
  std::string Print(TDokMagazynowy &d, const std::string &name)
  {
    BuildStoreDocLayout(Report, d, &Db);
    const std::filesystem::path pdf = Dir.path() / (name + ".pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    printer.setPageSize(QPageSize(QPageSize::A4));
    // Set before the report is prepared, so that its pages are laid out for the same printer that
    // then draws them.
    vrUseQPrinter(&printer);
    Report->PrepareReport();
    EXPECT_TRUE(Report->PrintReport({}, 1));
    // A small picture of the first page, kept under the test's name for looking at; nothing
    // compares it.
    const auto png = kwtest::RunProcess({"pdftoppm", "-r", "60", "-f", "1", "-l", "1", "-png",
                                         pdf.string(), (kwtest::ArtefactDir() / name).string()});
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a string cannot do.
    EXPECT_EQ(png.ExitCode, 0) << png.Output;
    EXPECT_TRUE(pdfwords::NoTextOverText(pdfwords::Words(pdf))) << name;
    // With -layout the cells of a table row stay on one line, left to right, which lets Reads
    // follow a row; the dash sends the text to the output.
    const auto r = kwtest::RunProcess({"pdftotext", "-layout", pdf.string(), "-"});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return r.Output;
  }
};

// Whether the pieces stand in the text in this order.
::testing::AssertionResult Reads(const std::string &text, const std::vector<std::string> &pieces)
{
  size_t at = 0;
  for (const std::string &p : pieces) {
    const size_t found = text.find(p, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "\"" << p << "\" not found after " << at << " in\n"
                                           << text;
    // The search goes on behind the piece just found, so a piece listed twice must stand there
    // twice. Other text may lie between pieces.
    at = found + p.size();
  }
  return ::testing::AssertionSuccess();
}

TEST_F(StoreDocPrint, ReceiptShowsItsTitlePartiesAndEveryLine)
{
  auto d = Dok(1, 2);
  d->SetWystawil("Jan Nowak");
  const std::string text = Print(*d, "storedoc_pz");
  EXPECT_EQ(Report->Title, "Dokument magazynowy");
  EXPECT_TRUE(Reads(text, {"Przyjęcie z zewnątrz nr PZ/0001/MAG/02/2026",
                           "Magazyn: Magazyn główny (MAG)", "Data wystawienia: 2026-02-10"}));
  EXPECT_TRUE(Reads(text, {"Wystawca:", "Pracownia Lipowa Sp. z o.o."}));
  EXPECT_TRUE(Reads(text, {"Dostawca:", "Hurtownia Dębowa S.A."}));
  // 2.5 x 10.00 = 25.00; 12 x 3.15 = 37.80
  EXPECT_TRUE(Reads(text, {"1", "T5", "Śruba M5", "2,50", "szt.", "10,00", "25,00"}));
  EXPECT_TRUE(Reads(text, {"2", "T6", "Pręt stalowy", "12,00", "m", "3,15", "37,80"}));
  EXPECT_TRUE(Reads(text, {"Uwagi: Dostawa częściowa", "Wystawił: Jan Nowak"}));
  // The table's heading ends where its first row starts.
  double headingBottom = 0, firstRow = 1e9;
  // The lowest edge of the heading's views is set against the highest edge of the rows' views. If
  // either kind were absent, the starting values 0 and 1e9 would make the check fail.
  for (const auto &v : Report->Pages().Items(0)->Views()) {
    if (v->Parent()->Typ() == btDataHeader)
      headingBottom = std::max(headingBottom, v->Y + v->Height);
    if (v->Parent()->Typ() == btData)
      firstRow = std::min(firstRow, v->Y);
  }
  EXPECT_NEAR(headingBottom, firstRow, 1e-9);
}

TEST_F(StoreDocPrint, InternalReceiptHasNoSecondPartyAndNoLinesNoRows)
{
  auto d = Dok(3, 0);
  const std::string text = Print(*d, "storedoc_pw");
  EXPECT_TRUE(Reads(text, {"Przyjęcie wewnętrzne nr PW/0001/MAG/02/2026", "Wystawca:"}));
  EXPECT_EQ(text.find("Dostawca"), std::string::npos);
  EXPECT_EQ(text.find("Hurtownia"), std::string::npos);
  // Without lines the table still prints its headings, and the remarks follow them.
  EXPECT_TRUE(Reads(text, {"Lp.", "Symbol", "Nazwa", "Ilość", "JM", "Cena", "Wartość", "Uwagi:"}));
  EXPECT_EQ(text.find("T5"), std::string::npos);
  // Dok sets no issuer, so the whole line is left out, label included.
  EXPECT_EQ(text.find("Wystawił"), std::string::npos);
  // Laid out again for another document, the report keeps one source.
  auto pz = Dok(1, 1);
  Print(*pz, "storedoc_pz1");
  // findChildren looks through all levels below Owner, so a source left over from the first layout
  // would be counted even as a child of the report.
  EXPECT_EQ(Owner.findChildren<QObject *>("StorDocConn").size(), 1);
}

TEST_F(StoreDocPrint, RemarksLongerThanAPageGoOnOverTheNextPages)
{
  auto d = Dok(1, 2);
  QStringList remarks;
  // Padded to three digits so that no remark is the beginning of another, as "Uwaga 1" would be of
  // "Uwaga 10".
  for (int i = 1; i <= 160; ++i)
    remarks << QStringLiteral("Uwaga %1").arg(i, 3, 10, QLatin1Char('0'));
  d->SetUwagi(remarks.join(u'\n'));
  d->SetWystawil("Jan Nowak");
  const std::string text = Print(*d, "storedoc_uwagi");
  ASSERT_GE(Report->Pages().Count(), 3);
  std::vector<std::string> pieces{"Pręt stalowy", "Uwagi: Uwaga 001"};
  // The first remark shares its line with the label and is listed above. The line break after each
  // of the others shows that it ends its own line.
  for (int i = 2; i <= 160; ++i)
    pieces.push_back(remarks[i - 1].toStdString() + "\n");
  pieces.push_back("Wystawił: Jan Nowak");
  EXPECT_TRUE(Reads(text, pieces));
  for (const QString &r : remarks) {
    const std::string p = r.toStdString();
    // Reads passes over extra text, so a line printed again after a page break is caught only
    // here.
    EXPECT_EQ(text.find(p, text.find(p) + 1), std::string::npos) << p << " twice";
  }
}

} // namespace

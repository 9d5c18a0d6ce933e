/*
 * Tests the export of sales documents to KZBV/VDZI XML from the documents window, and the two text
 * helpers that pick values out of remarks and order numbers. The window tests share a fixture
 * whose scripted answers stand in for the export dialog: each answer checks or fills the form and
 * returns the modal result the run continues with. The results are then read back from the output
 * folder, the recorded messages and the list of open document windows. Answers have to be queued
 * and Script() called before the action is triggered.
 */
#include "core/formatsettings.h"
#include "docwindows/kzbvexport.h"
#include "docwindows/ui/frmkzbvvdzixmlexport.h"
#include "kwotix3/docwindows/dokumentyfixture.h"
#include "masterdata/ui/frmstawki.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QStandardPaths>

namespace {

using doklisttest::DokActionsTest;

// Settings, currency lookup and format settings are globals that outlive a test, so what SetUp
// changes here TearDown puts back. Only the database row is left to the base fixture.
class DokKzbvTest : public DokActionsTest
{
protected:
  void SetUp() override
  {
    DokActionsTest::SetUp();
    ProgramSettings()->EnableKZBV_VDZI_XML_Export = true;
    // The export dialog is later asked for a 19 % rate. Closing the table makes its next opening
    // read the new row too.
    C().ExecSQL("insert into vat (stawka, skrot, opis, enabled) values (0.19, '19%', 'Stawka "
                "19%', 1)");
    AppDataModule()->adtVat.Close();
    // Amounts of PLN documents are written with a decimal comma.
    Saved = FormatSettings();
    // Only PLN is answered, in any letter case. Other codes yield nullopt, meaning the lookup has
    // no row for them.
    SetCurrencyRowLookup([](const QString &code) -> std::optional<TCurrencyFormatRow> {
      if (code.compare("PLN", Qt::CaseInsensitive) != 0)
        return std::nullopt;
      return TCurrencyFormatRow{"PLN", "zł", 3, 8, " ", ","};
    });
    Out = QString::fromStdString((Home.home() / "laboratorium").string());
  }
  void TearDown() override
  {
    ProgramSettings()->EnableKZBV_VDZI_XML_Export = false;
    SetCurrencyRowLookup({});
    FormatSettings() = Saved;
    DokActionsTest::TearDown();
  }
  // Label 1 as the laboratory's invoice: 60.00 net priced gross at 23 % and
  // 2.5 × 16.00 at 8 %.
  void MakeLabInvoice()
  {
    // The stored document is loaded into memory, refilled and written back by UpdateDok, so call
    // this before Show(). A failed ASSERT leaves only this helper, and the calling test goes on.
    TDokStore s(C(), AppDataModule());
    auto *d = dynamic_cast<TDokSprzedazy *>(s.OpenDokToMemory(Ids[1]));
    ASSERT_NE(d, nullptr);
    // Quotes, an umlaut, ß and an ampersand have to survive the XML escaping; the stray "&;" in
    // the first item's description does the same for item text.
    d->Sprzedawca().SetName("Dentallabor \"Weiß\" & Söhne");
    d->Sprzedawca().SetNIP("5210000009");
    d->SetMiejsceWyst("Słubice");
    // The dialog is expected to strip the label and offer only "A-17". The two NEM lines of the
    // remarks feed its price and quantity fields in the same way.
    d->SetNumerZamow("Auftragsnummer: A-17");
    d->SetUwagi("Bitte beachten.\r\nNEM Einzelpreis: 12,50 EUR\r\nNEM Abrechnungseinheiten: 3");
    d->Towary().Clear();
    // The first flag after the price marks it as gross: 73.80 / 1.23 = 60.00 net. The second item
    // is net, 2.5 × 16.00 = 40.00, which gives 3.20 of tax at 8 %.
    d->Towary().NewTowar("K1", "Korona",
                         "Zirkonkrone monolithisch, vollanatomisch, Zahn 11&; Farbe A2", "", "szt.",
                         "", "", -1, 1, Currency::FromParts(73, 8000), true, true, 0,
                         Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(), {}, false);
    d->Towary().NewTowar("B1", "Brücke", "", "", "szt.", "", "", -1, 2.5, Currency::FromInt(16),
                         false, true, 0, Currency::FromParts(0, 800), {}, -1, {}, "", "", QDate(),
                         {}, false);
    s.UpdateDok(s.DokLoader);
  }
  // A file that can't be opened reads as empty, so check for emptiness before comparing two
  // results, or two failed reads would count as equal.
  QByteArray Read(const QString &file)
  {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QStringList Files() { return QDir(Out).entryList(QDir::Files, QDir::Name); }

  QString Out;
  TFormatSettings Saved;
  // Used up from the front, one for each dialog shown.
  QList<std::function<int(TfrmKZBV_VDZI_XML_Export &)>> Answers;
  int Shown = 0;
  // Replaces the modal execution of dialogs. A dialog of another type, or one more than was
  // queued, fails the test and is cancelled so that the run can't hang waiting for input.
  void Script()
  {
    Dok->ExecDialog = [this](QDialog &d) {
      ++Shown;
      auto *k = qobject_cast<TfrmKZBV_VDZI_XML_Export *>(&d);
      if (!k || Answers.isEmpty()) {
        ADD_FAILURE() << "unexpected dialog " << d.objectName().toStdString();
        return int(mrCancel);
      }
      return Answers.takeFirst()(*k);
    };
  }
};

TEST_F(DokKzbvTest, ExportWritesTheFileOfTheOpenWindowsDocumentAndLeavesItAsItWas)
{
  MakeLabInvoice();
  Show();
  Select({1});
  Dok->OpenSelectedDocuments();
  ASSERT_EQ(W->DocumentWindows().size(), 1);
  TDokSprzedazy *open = dynamic_cast<TDokSprzedazy *>(W->DocumentWindows()[0]->Dok());
  ASSERT_NE(open, nullptr);
  // Baseline for the same check after the export: the forced rate must not mark the open document
  // as changed.
  ASSERT_FALSE(open->Modified());
  Answers << [&](TfrmKZBV_VDZI_XML_Export &d) {
    EXPECT_EQ(d.windowTitle(), "Eksportowanie KZBV/VDZI XML");
    EXPECT_EQ(d.edtPath->text(), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) +
                                     "/Eksport dokumentów");
    EXPECT_EQ(d.edtFileName->text(), "Faktura_FV-1-26.xml");
    EXPECT_EQ(d.edtLaborID->text(), "5210000009");
    EXPECT_EQ(d.edtNumerZlecenia->text(), "A-17");
    EXPECT_EQ(d.edtCenaNEM->text(), "12,50");
    EXPECT_EQ(d.edtWartoscNEM->text(), "3");
    EXPECT_EQ(d.cmbRegion->count(), 17);
    EXPECT_EQ(d.cmbRegion->currentText(), "BE  = Berlin");
    EXPECT_TRUE(d.cbxForceDiffVat->isChecked());
    EXPECT_EQ(W->DocumentWindows().size(), 1) << "no auxiliary window for an open document";
    d.edtPath->setText(Out);
    d.cmbRegion->setCurrentIndex(d.cmbRegion->findText("BY  = Bayern"));
    // Found only because SetUp added the 19 % row to the rates.
    const int r19 = TfrmStawki::StawkaToItemsIndex(d.cmbStawka, Currency::FromParts(0, 1900));
    EXPECT_GE(r19, 0);
    d.cmbStawka->setCurrentIndex(r19);
    kwtest::SaveScreenshot(&d, "dokumenty2-kzbv");
    // The clicks only prove which result each button sets. The run itself sees the mrOk returned
    // below.
    d.btnSkip->click();
    EXPECT_EQ(d.result(), mrIgnore);
    d.btnCancel->click();
    EXPECT_EQ(d.result(), mrCancel);
    return int(mrOk);
  };
  Script();
  Dok->MoveTo(RowOf(1));
  Dok->actExportKZBV_VDZI_XML->trigger();
  EXPECT_EQ(Shown, 1);
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
  ASSERT_EQ(Files(), QStringList{"Faktura_FV-1-26.xml"});
  // The whole file is compared byte for byte, so any change in layout, escaping or rounding needs
  // a new reference file.
  const QByteArray golden =
      Read(QString::fromStdString((kwtest::DataDir() / "docwindows/kzbv.xml").string()));
  ASSERT_FALSE(golden.isEmpty());
  EXPECT_EQ(Read(Out + "/Faktura_FV-1-26.xml").toStdString(), golden.toStdString());
  // The forced rate went to a copy.
  ASSERT_EQ(open->Towary().Count(), 2);
  EXPECT_EQ(open->Towary()[0]->StawkaVat(), Currency::FromParts(0, 2300));
  EXPECT_TRUE(open->Towary()[0]->IsCenaBrutto());
  EXPECT_EQ(open->Towary()[1]->StawkaVat(), Currency::FromParts(0, 800));
  EXPECT_FALSE(open->Modified());
  EXPECT_EQ(W->DocumentWindows().size(), 1);
}

// Four documents are selected, but the answers are OK, skip and cancel. Only the first is written,
// and only the cancelled one is reported; the skipped one appears neither as a file nor in the
// message.
TEST_F(DokKzbvTest, SkipWritesNothingCancelEndsTheRunAndOneAuxiliaryWindowServesTheRest)
{
  Show();
  Select({2, 3, 8, 11});
  // Window counts taken while each dialog is up. A steady 1 shows that the auxiliary window is
  // reused instead of one being opened per document.
  QList<int> windows;
  auto ok = [&](TfrmKZBV_VDZI_XML_Export &d) {
    windows << int(W->DocumentWindows().size());
    d.edtPath->setText(Out);
    d.cbxForceDiffVat->setChecked(false);
    return int(mrOk);
  };
  auto answer = [&](int r) {
    return [&windows, this, r](TfrmKZBV_VDZI_XML_Export &) {
      windows << int(W->DocumentWindows().size());
      return r;
    };
  };
  Answers << ok << answer(mrIgnore) << answer(mrCancel);
  Script();
  Dok->actExportKZBV_VDZI_XML->trigger();
  EXPECT_EQ(Shown, 3) << "the fourth is left out";
  EXPECT_EQ(windows, QList<int>({1, 1, 1}));
  EXPECT_TRUE(W->DocumentWindows().isEmpty()) << "the auxiliary window is closed at the end";
  EXPECT_EQ(Files(), QStringList{"Faktura_FV-2-26.xml"});
  const QByteArray file = Read(Out + "/Faktura_FV-2-26.xml");
  // 100.00 at 23 %, kept without the forced rate.
  EXPECT_TRUE(file.contains("Mehrwertsteuersatz=\"230\"")) << file.toStdString();
  EXPECT_TRUE(file.contains("Gesamtbetrag_brutto=\"12300\""));
  EXPECT_EQ(Messages(), QStringList{"Wystąpiły błędy. Niektóre dokumenty nie mogły zostać "
                                    "wyeksportowane: \n\r* Dokument FV/3/26: Procedura "
                                    "przerwana.\n\r"});
}

TEST_F(DokKzbvTest, AFailedWriteAsksWhetherToGoOn)
{
  Show();
  Select({2, 8, 11});
  auto failing = [](TfrmKZBV_VDZI_XML_Export &d) {
    // /dev/null is not a directory, so no folder can be created below it, whatever rights the test
    // runs with.
    d.edtPath->setText("/dev/null/laboratorium");
    return int(mrOk);
  };
  Answers << failing << failing;
  Script();
  // Replies to the two error questions in order: Yes moves on to the second document, No stops
  // before the third, hence two dialogs.
  Boxes.Push(mrYes);
  Boxes.Push(mrNo);
  Dok->actExportKZBV_VDZI_XML->trigger();
  EXPECT_EQ(Shown, 2);
  const QStringList m = Messages();
  // Two questions and the closing summary.
  ASSERT_EQ(m.size(), 3);
  EXPECT_EQ(m[0], "Wystąpił problem przy eksportowaniu dokumentu FV/2/26. Treść błędu: Nie "
                  "można zapisać pliku /dev/null/laboratorium/Faktura_FV-2-26.xml: Folder nie "
                  "istnieje. Plik nie został utworzony. Czy mimo to kontynuować z następnym?");
  EXPECT_TRUE(m[1].startsWith("Wystąpił problem przy eksportowaniu dokumentu FV/3/26."));
  // Yes is not an error of the list; No ends the run.
  EXPECT_EQ(m[2], "Wystąpiły błędy. Niektóre dokumenty nie mogły zostać wyeksportowane: \n\r* "
                  "Dokument FV/3/26: Procedura przerwana.\n\r");
}

TEST_F(DokKzbvTest, ActionOnlyWithItsSwitch)
{
  Show();
  EXPECT_TRUE(Dok->actExportKZBV_VDZI_XML->isVisible());
  EXPECT_EQ(Dok->actExportKZBV_VDZI_XML->shortcut(), QKeySequence("Shift+Ctrl+X"));
  ProgramSettings()->EnableKZBV_VDZI_XML_Export = false;
  // The changed switch reaches the action through this call.
  Dok->UpdateActions();
  EXPECT_FALSE(Dok->actExportKZBV_VDZI_XML->isVisible());
  // With no answers queued, any dialog would also fail the test.
  Script();
  Dok->actExportKZBV_VDZI_XML->trigger();
  EXPECT_EQ(Shown, 0);
}

// A laboratory billing a practice abroad at 0 % WDT (-0.2) and "not subject,
// taxed where the buyer is" (-2.2), as a new database offers them: each
// group's rate is 0 per mille, never the code times 1000.
TEST_F(DokKzbvTest, SpecialRateCodesAreWrittenAsZeroPerMille)
{
  {
    // The inner block ends the store's life before the window is shown.
    TDokStore s(C(), AppDataModule());
    auto *d = dynamic_cast<TDokSprzedazy *>(s.OpenDokToMemory(Ids[1]));
    ASSERT_NE(d, nullptr);
    d->Towary().Clear();
    for (const auto &[sym, rate] : {std::pair{"K1", u"-0.2"}, std::pair{"K2", u"-2.2"}})
      d->Towary().NewTowar(sym, "Korona", "", "", "szt.", "", "", -1, 1, Currency::FromInt(100),
                           false, true, 0, Currency::Parse(rate), {}, -1, {}, "", "", QDate(), {},
                           false);
    s.UpdateDok(s.DokLoader);
  }
  Show();
  Answers << [&](TfrmKZBV_VDZI_XML_Export &d) {
    d.edtPath->setText(Out);
    // With forcing left on, the special codes might be replaced and the test would prove nothing.
    d.cbxForceDiffVat->setChecked(false);
    return int(mrOk);
  };
  Script();
  // No rows are selected here; the export works on the current one.
  Dok->MoveTo(RowOf(1));
  Dok->actExportKZBV_VDZI_XML->trigger();
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
  ASSERT_EQ(Files().size(), 1);
  const QString file = QString::fromUtf8(Read(Out + "/" + Files()[0]));
  // Both codes come out as 0, yet they stay separate groups. Taken literally, -0.2 would give
  // -200, which the last check rules out.
  EXPECT_EQ(file.count("<MWST-Gruppe "), 2) << file.toStdString();
  EXPECT_EQ(file.count("Mehrwertsteuersatz=\"0\""), 2) << file.toStdString();
  EXPECT_EQ(file.count("Mehrwertsteuerbetrag=\"0\""), 2) << file.toStdString();
  EXPECT_FALSE(file.contains("Mehrwertsteuersatz=\"-")) << file.toStdString();
}

TEST(KzbvExport, ValuesFromTheRemarksAndTheOrderNumber)
{
  const struct
  {
    // Number is the expected result of NumberAfter, After that of TextAfter, for the same text and
    // phrase.
    const char *Text, *Phrase, *Number, *After;
  } cases[] = {
      {"NEM Einzelpreis: 12,50 EUR", "nem einzelpreis", "12,50", "12,50 EUR"},
      // A full stop ends the number.
      {"nem EINZELPREIS 7.5", "nem einzelpreis", "7", "7.5"},
      {"x NEM Abrechnungseinheiten=3\r\nnext", "nem abrechnungseinheiten", "3", "3\r\nnext"},
      {"Auftragsnummer: A-17 ", "auftragsnummer", "", "A-17"},
      {"nichts", "nem einzelpreis", "", ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(TKzbvExport::NumberAfter(c.Text, c.Phrase), QString::fromUtf8(c.Number)) << c.Text;
    EXPECT_EQ(TKzbvExport::TextAfter(c.Text, c.Phrase), QString::fromUtf8(c.After)) << c.Text;
  }
}

} // namespace

// The lines list of the active document window offscreen, its entries, its
// actions through the line editor and the position dialog, and the CSV import.
#include "core/formatsettings.h"
#include "core/settings.h"
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/doknotaksiegowa.h"
#include "documents/towary.h"
#include "docwindows/doklinetexts.h"
#include "docwindows/dokstore.h"
#include "docwindows/doktowarycsv.h"
#include "docwindows/ui/frmdokpoz.h"
#include "docwindows/ui/frmdoktowar.h"
#include "docwindows/ui/frmdoktowary.h"
#include "masterdata/ui/frmstawki.h"
#include "support/nonregularfiles.h"
#include "support/screenshot.h"

#include "linefixture.h"
#include "support/queuedsteps.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using linetest::C;

QString Latin(const char *s)
{
  return QString::fromUtf8(s);
}

class LinesTest : public linetest::LineTest
{
protected:
  LinesTest()
  {
    TfrmDokTowary::ActiveDokWindow() = [this] { return Active; };
    TfrmDokTowary::OpenCsvFileName() = [this](QWidget *, const QString &dir) {
      AskedDir = dir;
      return NextFile;
    };
  }
  ~LinesTest() override
  {
    List.close();
    TfrmDokTowary::ActiveDokWindow() = {};
    // The tests switch the currency's format; the next one starts from the
    // program's own.
    FormatSettings() = SavedFormat;
  }
  const TFormatSettings SavedFormat = FormatSettings();
  TVrReportDokForm *Window(int typ)
  {
    Windows.push_back(std::unique_ptr<TVrReportDokForm>(TVrReportDokForm::CreateNew(typ, -1)));
    Active = Windows.back().get();
    return Active;
  }
  TTowary &Lines() { return Active->Sales()->Towary(); }
  void Line(const QString &name, const char *cena = "10")
  {
    Lines().NewTowar("", name, "", "", "szt.", "", "", -1, 1, C(cena), false, false, 0, C("0.23"),
                     Currency(), -1, Currency(), "", "", QDate(), Currency(), false);
  }
  QStringList Titles() const
  {
    QStringList l;
    for (int i = 0; i < List.lvTowary->topLevelItemCount(); ++i)
      l << List.lvTowary->topLevelItem(i)->text(0);
    return l;
  }
  QString File(const QByteArray &bytes)
  {
    const QString path = QString::fromStdString((Dir.path() / "towary.csv").string());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return path;
  }
  static QByteArray Cp1250(const QString &s)
  {
    QStringEncoder e("windows-1250");
    return e(s);
  }
  kwtest::QueuedSteps ModalSteps;
  // The editor, when it shows, filled by the step and accepted.
  void WhenEditorShows(std::function<void(TfrmDokTowar &)> Fill)
  {
    ModalSteps.Queue([Fill] {
      auto *e = qobject_cast<TfrmDokTowar *>(QApplication::activeModalWidget());
      ASSERT_NE(e, nullptr);
      Fill(*e);
    });
  }

  kwtest::TempDir Dir;
  std::vector<std::unique_ptr<TVrReportDokForm>> Windows;
  TVrReportDokForm *Active = nullptr;
  TfrmDokTowary List;
  QString NextFile, AskedDir;
};

TEST_F(LinesTest, TitlesAndCaptions)
{
  TTowary l;
  const QString longName = Latin("Wkręt samowiercący do blachy trapezowej ocynkowany galwanicznie "
                                 "z podkładką EPDM w opakowaniu zbiorczym");
  auto add = [&](int id, const QString &symbol, const QString &name) {
    return l.NewTowar(symbol, name, "", "", "szt.", "", "", id, 2.5, C("10"), false, false, 0,
                      C("0.23"), Currency(), -1, Currency(), "", "", QDate(), Currency(), false);
  };
  // 80 - 8 for "[ID:12] " - (7 + 5) for the symbol = 60: cut at the last blank
  // before the 61st character.
  EXPECT_EQ(DokTowarTitle(1, *add(12, "WKR-4.8", longName)),
            Latin("1. [ID:12] WKR-4.8 (Wkręt samowiercący do blachy trapezowej ocynkowany...)"));
  EXPECT_EQ(DokTowarTitle(2, *add(-1, "", longName)),
            Latin("2. Wkręt samowiercący do blachy trapezowej ocynkowany galwanicznie z "
                  "podkładką EPDM..."));
  // A long symbol still leaves 24 characters for the name.
  EXPECT_EQ(DokTowarTitle(3, *add(7, QString(70, 'S'), longName)),
            "3. [ID:7] " + QString(70, 'S') + Latin(" (Wkręt samowiercący do...)"));
  EXPECT_EQ(DokTowarTitle(4, *add(-1, "", "")), "4. [Towar bez nazwy]");
  EXPECT_EQ(DokTowarTitle(5, *add(-1, "SYM", "")), "5. SYM");

  ChangeLocales("PLN");
  const TTowar &t = *l[0];
  EXPECT_EQ(DokTowarCaption(t, false), Latin("\t 2,50 szt. ˣ 10,00 zł (25,00 zł)"));
  EXPECT_EQ(DokTowarCaption(t, true), Latin("\t 2,50 szt. ˣ 12,30 zł (30,75 zł)"));

  TPozycjeNK p;
  TPozycjaNK *a = p.NewPoz(Latin("Obciążenie za transport"), "", -1, C("100"), C("20.5"));
  EXPECT_EQ(DokPozycjaTitle(1, *a), Latin("1. Obciążenie za transport"));
  EXPECT_EQ(DokPozycjaCaption(*a), Latin("Obciążono: 100,00 zł   Uznano: 20,50 zł"));
  TPozycjaNK *b = p.NewPoz("", "", -1, Currency(), C("3"));
  EXPECT_EQ(DokPozycjaTitle(2, *b), "2. [Pozycja bez nazwy]");
  EXPECT_EQ(DokPozycjaCaption(*b), "Uznano: 3,00 zł");
}

TEST_F(LinesTest, ListFollowsTheDocumentInItsCurrencyAndClosesOnAReadOnlyOne)
{
  Window(501)->Sales()->SetWaluta("EUR");
  Line("Usługa A", "100");
  ChangeLocales("EUR");
  const QString eur = FormatSettings().CurrencyString;
  ChangeLocales(QString());
  const QString pln = FormatSettings().CurrencyString;
  ASSERT_NE(eur, pln);
  List.show();
  List.RefreshData(5);
  ASSERT_EQ(Titles(), QStringList{Latin("1. Usługa A")});
  EXPECT_EQ(List.Selected(), 0) << "clamped to the list";
  EXPECT_TRUE(List.lvTowary->topLevelItem(0)->text(1).endsWith(eur + ")"))
      << List.lvTowary->topLevelItem(0)->text(1).toStdString();
  EXPECT_EQ(FormatSettings().CurrencyString, pln) << "PLN's format afterwards";

  auto *k = dynamic_cast<TDokKSeFBase *>(Active->Dok());
  ASSERT_NE(k, nullptr);
  k->SetNumerKSeF("5260001246-20260105-0100A0B0C0D0-E1");
  List.RefreshData(0);
  EXPECT_FALSE(List.isVisible());
}

TEST_F(LinesTest, AddChangeCloneMoveAndDeleteGoodsLines)
{
  Window(501);
  Line("Pierwsza");
  List.show();
  List.RefreshData(0);

  WhenEditorShows([](TfrmDokTowar &e) {
    EXPECT_EQ(e.windowTitle(), "Dodaj towar");
    e.mmoNazwa1->setPlainText(Latin("Śruba"));
    e.cmbJM1->setEditText("szt.");
    e.cmbStawkaVat->setCurrentIndex(TfrmStawki::StawkaToItemsIndex(e.cmbStawkaVat, C("0.08")));
    e.edtBrutto->setText("108");
    e.edtIlosc->setText("3");
    e.edtRabat->setText("5");
    e.btnOK->click();
  });
  List.actAdd->trigger();
  ASSERT_EQ(Lines().Count(), 2);
  const TTowar &t = *Lines()[1];
  EXPECT_EQ(t.GetNazwa(1), Latin("Śruba"));
  EXPECT_EQ(t.Cena(), C("108"));
  EXPECT_TRUE(t.IsCenaBrutto());
  EXPECT_EQ(t.StawkaVat(), C("0.08"));
  EXPECT_EQ(t.Rabat(), C("5"));
  EXPECT_DOUBLE_EQ(t.Ilosc(), 3);
  EXPECT_EQ(t.TowID(), -1);
  EXPECT_EQ(List.Selected(), 1) << "the new line is selected";

  WhenEditorShows([](TfrmDokTowar &e) {
    EXPECT_EQ(e.windowTitle(), Latin("Zmień towar"));
    EXPECT_EQ(e.mmoNazwa1->toPlainText(), Latin("Śruba"));
    e.edtIlosc->setText("4");
    e.btnOK->click();
  });
  List.actEdit->trigger();
  EXPECT_DOUBLE_EQ(Lines()[1]->Ilosc(), 4);
  EXPECT_EQ(Lines()[1]->Cena(), C("108"));
  EXPECT_EQ(List.Selected(), 1);

  List.actClone->trigger();
  ASSERT_EQ(Lines().Count(), 3);
  EXPECT_EQ(List.Selected(), 2);
  EXPECT_EQ(Lines()[2]->GetNazwa(1), Latin("Śruba"));
  EXPECT_DOUBLE_EQ(Lines()[2]->Ilosc(), 4);
  EXPECT_FALSE(List.actDown->isEnabled()) << "the last line";

  List.RefreshData(0);
  EXPECT_FALSE(List.actUp->isEnabled());
  List.actDown->trigger();
  EXPECT_EQ(Lines()[1]->GetNazwa(1), "Pierwsza");
  EXPECT_EQ(List.Selected(), 1);
  List.actUp->trigger();
  EXPECT_EQ(Lines()[0]->GetNazwa(1), "Pierwsza");

  Boxes.Push(mrNo);
  List.actDelete->trigger();
  EXPECT_EQ(Lines().Count(), 3) << "No leaves the line";
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg, Latin("Czy usunąć wybraną pozycję z dokumentu?"));
  EXPECT_EQ(Boxes.Shown[0].Caption, "Towary umieszczone w dokumencie");
  Boxes.Push(mrYes);
  List.actDelete->trigger();
  ASSERT_EQ(Lines().Count(), 2);
  EXPECT_EQ(Lines()[0]->GetNazwa(1), Latin("Śruba"));
  List.resize(620, 260);
  EXPECT_FALSE(kwtest::SaveScreenshot(&List, "doktowary-list").isNull());
}

// A correction built from an invoice, as the program builds one: its lines
// start as the invoice's, and only lines it adds go, wherever they are moved.
TEST_F(LinesTest, InACorrectionOnlyAddedLinesCanBeDeletedWhereverTheyStand)
{
  Window(501);
  Line("Przed 1");
  Line("Przed 2");
  TDokument *invoice = Active->Dok();
  Window(550);
  auto *k = dynamic_cast<TDokKSeFKorekta *>(Active->Dok());
  ASSERT_NE(k, nullptr);
  k->Assign(*invoice);
  ASSERT_EQ(k->TowaryBylo().Count(), 2);
  Line("Dodana");
  List.show();
  auto deletable = [this] {
    QList<bool> r;
    for (int i = 0; i < Lines().Count(); ++i) {
      List.RefreshData(i);
      r << List.actDelete->isEnabled();
    }
    return r;
  };
  auto names = [this] {
    QStringList r;
    for (int i = 0; i < Lines().Count(); ++i)
      r << Lines()[i]->GetNazwa(1);
    return r;
  };
  EXPECT_EQ(deletable(), (QList<bool>{false, false, true}));
  const QString fresh = k->SaveToString();

  // The added line moved to the top stays deletable; the taken-over ones
  // below it stay.
  List.RefreshData(2);
  List.actUp->trigger();
  List.actUp->trigger();
  EXPECT_EQ(names(), (QStringList{"Dodana", "Przed 1", "Przed 2"}));
  EXPECT_EQ(deletable(), (QList<bool>{true, false, false}));
  // A copy of a taken-over line is a line the correction adds.
  List.RefreshData(2);
  List.actClone->trigger();
  EXPECT_EQ(deletable(), (QList<bool>{true, false, false, true}));

  // The stored body keeps each line's origin.
  auto load = [this](const QString &body) {
    Window(550);
    TXmlParser p;
    p.LoadFromText(body);
    Active->Dok()->LoadFromXmlParser(p);
    return dynamic_cast<TDokKSeFKorekta *>(Active->Dok());
  };
  ASSERT_NE(load(k->SaveToString()), nullptr);
  EXPECT_EQ(names(), (QStringList{"Dodana", "Przed 1", "Przed 2", "Przed 2"}));
  EXPECT_EQ(deletable(), (QList<bool>{true, false, false, true}));
  // A body of an older program holds no origins: the lines it took over are
  // the first ones.
  QString older = fresh;
  older.remove(QRegularExpression("\\s*<Tow_Przejeta>1</Tow_Przejeta>"));
  ASSERT_NE(older, fresh);
  ASSERT_NE(load(older), nullptr);
  EXPECT_EQ(deletable(), (QList<bool>{false, false, true}));
}

TEST_F(LinesTest, AccountingNotePositions)
{
  Window(50);
  auto *nk = dynamic_cast<TDokNotaKsiegowa *>(Active->Dok());
  ASSERT_NE(nk, nullptr);
  List.show();
  List.RefreshData(0);
  TfrmDokPoz *p = List.Poz();
  QTimer::singleShot(0, p, [&] {
    EXPECT_EQ(p->windowTitle(), Latin("Dodaj pozycję"));
    p->edtKwotaObc->setText("150,5");
    p->btnOK->click();
    EXPECT_TRUE(p->isVisible()) << "no text";
    p->mmoTresc->setPlainText(QString(QChar(0xFFFE)) + QChar(0x2) + QChar(0xFFFE));
    p->btnOK->click();
    EXPECT_TRUE(p->isVisible()) << "only characters the document cannot hold";
    p->mmoTresc->setPlainText(QString(QChar(0x3000)) + QChar(0x200B) + QChar(0xFEFF));
    p->btnOK->click();
    EXPECT_TRUE(p->isVisible()) << "only what prints blank";
    p->mmoTresc->setPlainText(Latin("Kara umowna"));
    p->btnOK->click();
  });
  List.actAdd->trigger();
  ASSERT_EQ(Boxes.Shown.size(), 3u);
  for (const auto &b : Boxes.Shown)
    EXPECT_EQ(b.Msg, Latin("Pole \"Treść\" nie może być puste"));
  ASSERT_EQ(nk->Pozycje().Count(), 1);
  EXPECT_EQ(nk->Pozycje()[0]->KwotaObc(), C("150.5"));
  EXPECT_EQ(nk->Pozycje()[0]->ID(), -1);
  EXPECT_EQ(Titles(), QStringList{Latin("1. Kara umowna")});
  EXPECT_EQ(List.lvTowary->topLevelItem(0)->text(1), Latin("Obciążono: 150,50 zł"));

  QTimer::singleShot(0, p, [&] {
    EXPECT_EQ(p->windowTitle(), Latin("Zmień pozycję"));
    EXPECT_EQ(p->mmoTresc->toPlainText(), Latin("Kara umowna"));
    p->edtKwotaUzn->setText("20");
    p->btnOK->click();
  });
  List.actEdit->trigger();
  EXPECT_EQ(nk->Pozycje()[0]->KwotaUzn(), C("20"));
  List.actClone->trigger();
  ASSERT_EQ(nk->Pozycje().Count(), 2);
  EXPECT_EQ(List.Selected(), 1);
  List.RefreshData(0);
  EXPECT_TRUE(List.actDown->isEnabled()) << "not the last position";
  List.actDown->trigger();
  EXPECT_EQ(List.Selected(), 1);
  Boxes.Push(mrYes);
  List.actDelete->trigger();
  EXPECT_EQ(nk->Pozycje().Count(), 1);
}

TEST_F(LinesTest, CsvImportOfLines)
{
  Window(501);
  ChangeLocales(QString());
  ASSERT_EQ(FormatSettings().DecimalSeparator, u',');
  struct Case
  {
    const char *Name;
    QString Csv;
    // name, symbol, unit, price, gross, quantity, rate, per line
    QList<std::tuple<QString, QString, QString, const char *, bool, double, const char *>> Lines;
    QChar Decimal = u','; // the program's decimal separator; "," takes ";" between cells
  } cases[] = {
      {"the example row",
       Latin("Symbol;Nazwa;Ilość;Cena brutto;Stawka VAT;j.m.\r\nA1;Śruba;10;1,23;0,23;szt.\r\n"),
       {{Latin("Śruba"), "A1", "szt.", "1.23", true, 10, "0.23"}}},
      {"escapes, an empty rate and an empty row",
       Latin("nazwa;cena;ilość;stawka\n50/s50;2;1;\n\nB;0,5;2;0,08\n"),
       {{"50;50", "", "sztuka", "2", false, 1, "0.23"},
        {"B", "", "sztuka", "0.5", false, 2, "0.08"}}},
      {"a rate that is no number",
       Latin("Nazwa;Cena;Ilość;Stawka\nA;10;1;8%\nB;10;1;zw\nC;10;1;x\n"),
       {{Latin("Błędna pozycja (wiersz 2)"), "", "sztuka", "1", false, 1, "0"},
        {Latin("Błędna pozycja (wiersz 3)"), "", "sztuka", "1", false, 1, "0"},
        {Latin("Błędna pozycja (wiersz 4)"), "", "sztuka", "1", false, 1, "0"}}},
      {"rows short of a name, quantity or price",
       Latin("Nazwa;Cena netto;Ilość\nC;3;0\n;4;\n"),
       {{Latin("Błędna pozycja"), "", "sztuka", "1", false, 1, "0"},
        {Latin("Błędna pozycja"), "", "sztuka", "1", false, 1, "0"}}},
      {"a price with the other decimal separator",
       Latin("Nazwa;Cena;Ilość\nG;1.234;1\n"),
       {{Latin("Błędna pozycja"), "", "sztuka", "1", false, 1, "0"}}},
      {"a second price column is ignored",
       Latin("Nazwa;cena netto;cena;Ilość\nD;2;3;1\n"),
       {{"D", "", "sztuka", "2", false, 1, "0.23"}}},
      {"no price column",
       Latin("Nazwa;Ilość\nE;1\n"),
       {{Latin("Błędna pozycja"), "", "sztuka", "1", false, 1, "0"}}},
      {"rates outside the dictionary and values out of the money range",
       Latin("Nazwa;Cena;Ilość;Stawka\nG;2;1;23\nH;2;1;-0,5\n"
             "I;99999999,99;99999999999999;0,23\nJ;3;1;0,08\n"),
       {{Latin("Błędna pozycja (wiersz 2)"), "", "sztuka", "1", false, 1, "0"},
        {Latin("Błędna pozycja (wiersz 3)"), "", "sztuka", "1", false, 1, "0"},
        {Latin("Błędna pozycja (wiersz 4)"), "", "sztuka", "1", false, 1, "0"},
        {"J", "", "sztuka", "3", false, 1, "0.08"}}},
      {"a rate with the other decimal separator",
       Latin("Nazwa;Cena;Ilość;Stawka\nK;2;1;0.08\nL;3;1;0,08\n"),
       {{Latin("Błędna pozycja (wiersz 2)"), "", "sztuka", "1", false, 1, "0"},
        {"L", "", "sztuka", "3", false, 1, "0.08"}}},
      // Between cells of a file of points stands ",": "0,08" splits its row.
      {"a point file with a rate of a comma",
       Latin("Nazwa,Cena,Ilość,Stawka\nM,2.5,1,0,08\nN,3.5,2,0.08\nO,1,1,0.05,\n"),
       {{Latin("Błędna pozycja (wiersz 2)"), "", "sztuka", "1", false, 1, "0"},
        {"N", "", "sztuka", "3.5", false, 2, "0.08"},
        {"O", "", "sztuka", "1", false, 1, "0.05"}},
       u'.'},
      {"a point file with a rate of a comma before the price",
       Latin("Nazwa,Stawka,Cena,Ilość\nP,0,23,5,1\nR,0.23,5,1\n"),
       {{Latin("Błędna pozycja (wiersz 2)"), "", "sztuka", "1", false, 1, "0"},
        {"R", "", "sztuka", "5", false, 1, "0.23"}},
       u'.'},
      {"the last row without a line feed",
       Latin("kod;Nazwa;Cena jedn. brutto;Ilość\nF1;F;7;2"),
       {{"F", "F1", "sztuka", "7", true, 2, "0.23"}}},
  };
  for (const Case &c : cases) {
    Lines().Clear();
    FormatSettings().DecimalSeparator = c.Decimal;
    List.ImportCsv(File(Cp1250(c.Csv)));
    FormatSettings().DecimalSeparator = u',';
    ASSERT_EQ(Lines().Count(), int(c.Lines.size())) << c.Name;
    for (int i = 0; i < Lines().Count(); ++i) {
      const TTowar &t = *Lines()[i];
      const auto &[name, symbol, jm, price, gross, qty, rate] = c.Lines[i];
      EXPECT_EQ(t.GetNazwa(1), name) << c.Name;
      EXPECT_EQ(t.Symbol(), symbol) << c.Name;
      EXPECT_EQ(t.GetJM(1), jm) << c.Name;
      EXPECT_EQ(t.Cena(), C(price)) << c.Name;
      EXPECT_EQ(t.IsCenaBrutto(), gross) << c.Name;
      EXPECT_DOUBLE_EQ(t.Ilosc(), qty) << c.Name;
      EXPECT_EQ(t.StawkaVat(), C(rate)) << c.Name;
      EXPECT_EQ(t.TowID(), -1);
      EXPECT_EQ(t.StoreID(), -1);
    }
  }
  EXPECT_TRUE(Boxes.Shown.empty());
}

// A file from a spreadsheet is UTF-8, with or without a mark; older ones are
// in the Windows code page. Either way the header "Ilość" is found.
TEST_F(LinesTest, CsvImportReadsUtf8AndTheWindowsCodePage)
{
  Window(501);
  const QString text = Latin("Symbol;Nazwa;Ilość;Cena brutto\nA1;Śruba żółta;10;1,23\n");
  const struct
  {
    const char *Name;
    QByteArray Bytes;
  } cases[] = {
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + text.toUtf8()},
      {"UTF-8 without a mark", text.toUtf8()},
      {"Windows-1250", Cp1250(text)},
  };
  for (const auto &c : cases) {
    Lines().Clear();
    List.ImportCsv(File(c.Bytes));
    ASSERT_EQ(Lines().Count(), 1) << c.Name;
    const TTowar &t = *Lines()[0];
    EXPECT_EQ(t.GetNazwa(1), Latin("Śruba żółta")) << c.Name;
    EXPECT_EQ(t.Symbol(), "A1") << c.Name;
    EXPECT_DOUBLE_EQ(t.Ilosc(), 10) << c.Name;
    EXPECT_EQ(t.Cena(), C("1.23")) << c.Name;
    EXPECT_TRUE(t.IsCenaBrutto()) << c.Name;
  }
  // "CIĘŻAR" in Windows-1250 is valid UTF-8 on its own: the whole file
  // decides, not the field.
  Lines().Clear();
  List.ImportCsv(File(Cp1250(Latin("Symbol;Nazwa;Ilość;Cena brutto\nB1;CIĘŻAR S.A.;1;1,00\n"))));
  ASSERT_EQ(Lines().Count(), 1);
  EXPECT_EQ(Lines()[0]->GetNazwa(1), Latin("CIĘŻAR S.A."));
  EXPECT_TRUE(Boxes.Shown.empty());
}

// A symbol and a unit are also written into the goods table and the unit
// dictionary when the document is issued: a cell wider than the narrowest
// of them (symbol 20, unit 30 characters) is refused on import, naming the
// row and the field; one at the length counted in characters is taken.
TEST_F(LinesTest, CsvImportRefusesATextNoColumnOfTheLineHolds)
{
  Window(501);
  const QString smile = QString::fromUtf8("😀");
  const QString unit30 = QString(29, 'j') + smile; // 31 UTF-16 units
  const QString text = Latin("Symbol;Nazwa;Ilość;Cena;j.m.\n") + QString(20, 'S') + ";A;1;2;" +
                       unit30 + "\n" + QString(21, 'S') + ";B;1;2;szt.\n" + "S1;C;1;2;" +
                       QString(60, 'j') + "\n" + QString(60, 'S') + ";D;1;2;" + QString(60, 'j') +
                       "\n";
  // Twice: the second import adds the same lines again.
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    List.ImportCsv(File(text.toUtf8()));
    ASSERT_EQ(Lines().Count(), 4 * pass);
    const int at = 4 * (pass - 1);
    EXPECT_EQ(Lines()[at]->GetNazwa(1), "A");
    EXPECT_EQ(Lines()[at]->Symbol(), QString(20, 'S'));
    EXPECT_EQ(Lines()[at]->GetJM(1), unit30);
    EXPECT_EQ(Lines()[at + 1]->GetNazwa(1),
              Latin("Błędna pozycja (wiersz 3, pole „symbol”: najwyżej 20 znaków)"));
    EXPECT_EQ(Lines()[at + 2]->GetNazwa(1),
              Latin("Błędna pozycja (wiersz 4, pole „jednostka miary”: najwyżej 30 znaków)"));
    EXPECT_EQ(Lines()[at + 3]->GetNazwa(1),
              Latin("Błędna pozycja (wiersz 5, pole „symbol”: najwyżej 20 znaków)"));
    for (int i = at + 1; i < at + 4; ++i)
      EXPECT_EQ(Lines()[i]->GetJM(1), "sztuka") << "the refused text is not kept";
  }
  EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(LinesTest, CsvImportFromTheActionKeepsItsFolderAndSurvivesAnUnreadableFile)
{
  Window(501);
  Line("Wcześniejsza");
  List.show();
  Db().SetString("DefaultCSVTowPath", "/nie/ma");
  NextFile = File(Cp1250(Latin("Nazwa;Cena;Ilość\nG;1;1\nH;2;2\n")));
  List.actImport->trigger();
  EXPECT_EQ(AskedDir, "/nie/ma");
  EXPECT_EQ(Db().GetString("DefaultCSVTowPath"), QString::fromStdString(Dir.path().string()));
  ASSERT_EQ(Lines().Count(), 3);
  EXPECT_EQ(List.Selected(), 2) << "the last line";
  EXPECT_TRUE(Active->Dok()->Modified());

  NextFile.clear();
  List.actImport->trigger();
  EXPECT_EQ(Lines().Count(), 3) << "cancelled";

  List.ImportCsv(QString::fromStdString((Dir.path() / "brak.csv").string()));
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_TRUE(Boxes.Shown[0].Msg.contains("brak.csv")) << Boxes.Shown[0].Msg.toStdString();
  EXPECT_EQ(Lines().Count(), 3);
  EXPECT_EQ(Titles().size(), 3);

  // Each row is held alone; the two make a gross total of 984 000 000 000 000
  // złoty, beyond what an amount holds: none of the file's lines is added.
  Boxes.Shown.clear();
  List.ImportCsv(
      File(Cp1250(Latin("Nazwa;Cena;Ilość\nG;400000000000000;1\nH;400000000000000;1\n"))));
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg,
            Latin("Wartość pozycji z pliku jest za duża: żadna nie została dodana."));
  EXPECT_EQ(Lines().Count(), 3);
  EXPECT_EQ(Lines()[2]->GetNazwa(1), "H");
}

// A file named for the import may be a FIFO (its writer behind it here, so
// a reader that takes it ends) or a device: each is refused naming the file
// and what it is, nothing read into the document.
TEST_F(LinesTest, CsvImportRefusesAFifoOrADeviceWithoutReadingIt)
{
  Window(501);
  Line("Wcześniejsza");
  List.show();
  const kwtest::FedFifo fifo(Dir.path() / "potok.csv", "Nazwa;Cena;Ilość\nG;1;1\n");
  const kwtest::NonRegularFiles others(Dir.path(), "inne", ".csv");
  const struct
  {
    std::filesystem::path Path;
    const char *Kind;
  } cases[] = {{fifo.Path, "potok (FIFO)"}, {others.List[3].Path, "urządzenie"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Path.string());
    Boxes.Shown.clear();
    const QString path = QString::fromStdString(c.Path.string());
    List.ImportCsv(path);
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    const QString told = "Nie można odczytać pliku " + path + ": pod tą nazwą jest " +
                         Latin(c.Kind) + ", a nie zwykły plik.";
    EXPECT_TRUE(Boxes.Shown[0].Msg.contains(told)) << Boxes.Shown[0].Msg.toStdString();
    EXPECT_EQ(Lines().Count(), 1);
  }
}

// An amount holds at most about 922 337 203 685 477,58: a line or a document
// beyond it is refused before the document holds it.
// A bilingual invoice's line without unit 2 whose quantity alone is changed
// through the lines list keeps no unit 2, and issuing it leaves the
// dictionary's translation of its unit as it was.
TEST_F(LinesTest, ALineWithoutUnit2KeepsNoneAndTheDictionaryItsTranslation)
{
  Conn().ExecSQL("insert into jm (tekst) values ('karton')");
  Conn().ExecSQL("insert into jml (jm_id, jezyk, tekst) values ((select max(jm_id) from jm), "
                 "'EN', 'carton')");
  Window(501);
  TDokSprzedazy *d = Active->Sales();
  d->SetJezyk(4);
  Lines().NewTowar("K1", "Karton", "Box", "", "karton", "", "", -1, 1, C("10"), false, false, 0,
                   C("0.23"), Currency(), -1, Currency(), "", "", QDate(), Currency(), false);
  List.show();
  List.RefreshData(0);
  WhenEditorShows([](TfrmDokTowar &e) {
    e.edtIlosc->setText("3");
    e.btnOK->click();
  });
  List.actEdit->trigger();
  ASSERT_EQ(Lines().Count(), 1);
  EXPECT_DOUBLE_EQ(Lines()[0]->Ilosc(), 3);
  EXPECT_EQ(Lines()[0]->JM2(), "");
  EXPECT_EQ(Lines()[0]->GetJM(2), "karton") << "shown in its place";

  TSettings &ps = *ProgramSettings();
  ps.AutoAddOther = true;
  ps.AutoAddTowar = ps.AutoAddKontrahent = false;
  d->SetManualNum(true);
  d->SetNumer("FV/9/26");
  d->SetFormaPl(1, "Przelew");
  TDokStore(Conn(), AppDataModule()).AddDok(Active->DokLoader());
  ps.AutoAddOther = false;
  ASSERT_GT(d->ID(), 0);
  EXPECT_EQ(Sql("select l.tekst from jml l join jm j on j.jm_id = l.jm_id where j.tekst = "
                "'karton' and l.jezyk = 'EN'")
                .toString(),
            "carton");
}

// A line's names and a position's texts as a body read from a file holds
// them (CR LF line breaks): the editor's OK without an edit keeps them; an
// edited one is taken as typed.
TEST_F(LinesTest, TextsFromAFileKeepTheirLineBreaksUnlessEdited)
{
  Window(501);
  Lines().NewTowar("S1", "Śruba\r\nM8", "Screw\r\nM8", "", "szt.", "", "", -1, 1, C("10"), false,
                   false, 0, C("0.23"), Currency(), -1, Currency(), "", "", QDate(), Currency(),
                   false);
  List.show();
  List.RefreshData(0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    WhenEditorShows([](TfrmDokTowar &e) {
      EXPECT_EQ(e.mmoNazwa1->toPlainText(), Latin("Śruba\nM8"));
      e.btnOK->click();
    });
    List.actEdit->trigger();
    ModalSteps.ExpectNoneLeft();
    EXPECT_EQ(Lines()[0]->GetNazwa(1), Latin("Śruba\r\nM8"));
    EXPECT_EQ(Lines()[0]->GetNazwa(2), Latin("Screw\r\nM8"));
  }
  WhenEditorShows([](TfrmDokTowar &e) {
    e.mmoNazwa1->setPlainText(Latin("Śruba\nM10"));
    e.btnOK->click();
  });
  List.actEdit->trigger();
  EXPECT_EQ(Lines()[0]->GetNazwa(1), Latin("Śruba\nM10"));
  EXPECT_EQ(Lines()[0]->GetNazwa(2), Latin("Screw\r\nM8"));

  Window(50);
  auto *nk = dynamic_cast<TDokNotaKsiegowa *>(Active->Dok());
  ASSERT_NE(nk, nullptr);
  nk->Pozycje().NewPoz(Latin("Kara\r\numowna"), Latin("Penalty\r\nfee"), -1, C("150"), Currency());
  List.RefreshData(0);
  TfrmDokPoz *p = List.Poz();
  QTimer::singleShot(0, p, [p] { p->btnOK->click(); });
  List.actEdit->trigger();
  EXPECT_EQ(nk->Pozycje()[0]->Tresc(), Latin("Kara\r\numowna"));
  EXPECT_EQ(nk->Pozycje()[0]->Tresc2(), Latin("Penalty\r\nfee"));
}

TEST_F(LinesTest, ALineOrCopyBeyondWhatAnAmountHoldsIsRefused)
{
  // Goods typed by hand stay out of the catalogue: its price column is not
  // what is bounded here.
  ProgramSettings()->AutoAddTowar = false;
  Window(501);
  Line("Pierwsza");
  List.show();
  List.RefreshData(0);
  const QString tooLarge = Latin("Wartość pozycji jest za duża.");
  // What the document's row holds when it is issued.
  const QString notStored =
      Latin("Liczba w polu \"Do zapłaty\" jest poza zakresem, który można zapisać w bazie "
            "danych: dozwolone są liczby od -9 999 999 999,99 do 9 999 999 999,99.");
  struct Step
  {
    const char *Quantity;
    const QString *Refused; // none: taken
  };
  auto fill = [&](TfrmDokTowar &e, std::initializer_list<Step> steps) {
    for (const Step &s : steps) {
      e.edtIlosc->setText(s.Quantity);
      Boxes.Shown.clear();
      e.btnOK->click();
      if (!s.Refused) {
        EXPECT_TRUE(Boxes.Shown.empty()) << s.Quantity;
        EXPECT_FALSE(e.isVisible()) << s.Quantity;
        if (e.isVisible()) // refused after all: the test goes on
          e.btnCancel->click();
        continue;
      }
      ASSERT_EQ(Boxes.Shown.size(), 1u) << s.Quantity;
      EXPECT_EQ(Boxes.Shown[0].Msg, *s.Refused);
      EXPECT_TRUE(e.isVisible()) << s.Quantity;
      // The quantity made the line too large; the price's field is where
      // what the row cannot hold is typed.
      EXPECT_EQ(e.focusWidget(), s.Refused == &tooLarge ? e.edtIlosc : e.edtNetto);
    }
  };
  // 800 000 000 000 × 2000 and × 1000 (net 800 000 000 000 000, gross
  // 984 000 000 000 000) no amount holds; × 500 (gross 492 000 000 000 000)
  // one does, but not the row. 1 000 000 000 × 9 is 11 070 000 000 gross,
  // beyond the row too; × 5 (6 150 000 000) is held.
  WhenEditorShows([&](TfrmDokTowar &e) {
    e.mmoNazwa1->setPlainText(Latin("Śruba"));
    e.cmbJM1->setEditText("szt.");
    e.cmbStawkaVat->setCurrentIndex(TfrmStawki::StawkaToItemsIndex(e.cmbStawkaVat, C("0.23")));
    e.edtNetto->setText("800000000000");
    fill(e, {{"2000", &tooLarge}, {"1000", &tooLarge}, {"500", &notStored}});
    EXPECT_EQ(Lines().Count(), 1) << "the document holds nothing new while the editor is open";
    e.edtNetto->setText("1000000000");
    fill(e, {{"9", &notStored}, {"5", nullptr}});
  });
  List.actAdd->trigger();
  ASSERT_EQ(Lines().Count(), 2);
  EXPECT_DOUBLE_EQ(Lines()[1]->Ilosc(), 5);
  EXPECT_EQ(Lines()[1]->WartoscBrutto(false), C("6150000000"));

  // Changing the line the same ways is refused (× 10 000 000 is net
  // 10 000 000 000 000 000); Cancel leaves it as it was.
  WhenEditorShows([&](TfrmDokTowar &e) {
    fill(e, {{"10000000", &tooLarge}, {"9", &notStored}});
    e.btnCancel->click();
  });
  List.actEdit->trigger();
  EXPECT_DOUBLE_EQ(Lines()[1]->Ilosc(), 5);

  // Each line alone is held, the document's amount due of two is not
  // (12 300 000 012,30 with the first line's 10 net; with a second line of
  // 4 000 000 000 net, 11 070 000 012,30).
  Boxes.Shown.clear();
  List.actClone->trigger();
  EXPECT_EQ(Lines().Count(), 2);
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg, notStored);
  WhenEditorShows([&](TfrmDokTowar &e) {
    e.mmoNazwa1->setPlainText(Latin("Nakrętka"));
    e.cmbJM1->setEditText("szt.");
    e.cmbStawkaVat->setCurrentIndex(TfrmStawki::StawkaToItemsIndex(e.cmbStawkaVat, C("0.23")));
    e.edtNetto->setText("4000000000");
    fill(e, {{"1", &notStored}});
    e.btnCancel->click();
  });
  List.actAdd->trigger();
  EXPECT_EQ(Lines().Count(), 2);
  // The document's gross total: 6 150 000 000 + 12,30.
  EXPECT_EQ(Lines().ObrotBrutto(StawkaWszystkie, false, false, false), C("6150000012.30"));

  // The first line changed is tried in its own place, not beside its old
  // value: × 8 is 9 840 000 000 gross, held alone, but beyond beside the
  // 6 150 000 000 it replaces.
  Lines().Delete(0);
  List.RefreshData(0);
  ASSERT_EQ(Lines().Count(), 1);
  WhenEditorShows([&](TfrmDokTowar &e) { fill(e, {{"8", nullptr}}); });
  List.actEdit->trigger();
  ASSERT_EQ(Lines().Count(), 1);
  EXPECT_DOUBLE_EQ(Lines()[0]->Ilosc(), 8);
  EXPECT_EQ(Lines()[0]->WartoscBrutto(false), C("9840000000"));
}

TEST_F(LinesTest, ALineBeyondWhatAnAmountHoldsInZlotyIsRefused)
{
  Window(501)->Sales()->SetWaluta("EUR");
  Lines().SetKurs(C("4"));
  List.show();
  List.RefreshData(0);
  // 200 000 000 000 000 euro net is 246 000 000 000 000 gross, but
  // 984 000 000 000 000 złoty.
  WhenEditorShows([this](TfrmDokTowar &e) {
    e.mmoNazwa1->setPlainText(Latin("Usługa"));
    e.cmbJM1->setEditText("godz.");
    e.cmbStawkaVat->setCurrentIndex(TfrmStawki::StawkaToItemsIndex(e.cmbStawkaVat, C("0.23")));
    e.edtNetto->setText("200000000000000");
    e.edtIlosc->setText("1");
    Boxes.Shown.clear();
    e.btnOK->click();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Msg, Latin("Wartość pozycji jest za duża."));
    EXPECT_TRUE(e.isVisible());
    e.btnCancel->click();
  });
  List.actAdd->trigger();
  EXPECT_EQ(Lines().Count(), 0);
}

} // namespace

// The warehouse document window offscreen over a real SQLite database.
#include "core/appdatamodule.h"
#include "core/columnbounds.h"
#include "core/formatsettings.h"
#include "core/helptopics.h"
#include "core/ui/gradpnl.h"
#include "core/user.h"
#include "documents/doktowarowy.h"
#include "kwotix3/masterdata/dictfixture.h"
#include "kwotix3/masterdata/storagedokfixture.h"
#include "masterdata/dictdatasets.h"
#include "masterdata/nbpratesclient.h"
#include "masterdata/stordok.h"
#include "masterdata/ui/dictwindow.h"
#include "masterdata/ui/frmstawki.h"
#include "masterdata/ui/frmstoragedok.h"
#include "support/datefield.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"
#include "support/silentserver.h"
#include "support/standin.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <map>

#include <gtest/gtest.h>

namespace {

using storagedoktest::TypeKeys;

class StorageDok : public storagedoktest::StorageDokFixture<dicttest::DictTest>
{
};

const QString KBoRefused = "Bieżący magazyn miał już wprowadzone dokumenty. Nie można wystawić "
                           "Bilansu otwarcia.\nNależy zmienić magazyn lub anulować ten dokument.";
const QString KEmptyStore = "Bieżący magazyn jest pusty. Nie można wystawić tego dokumentu.\n"
                            "Należy zmienić magazyn lub anulować ten dokument i wystawić "
                            "najpierw Bilans otwarcia.";

TEST_F(StorageDok, StoreRulesForOpeningBalanceAndOtherTypes)
{
  OpenStore1();
  UseStore(1);
  Boxes.Push(mrOk);
  Boxes.Push(mrNo); // no goods loaded
  TfrmStorageDok &w = Show(6);
  EXPECT_EQ(w.windowTitle(), "Nowy dokument: Bilans otwarcia");
  ASSERT_GE(Messages().size(), 1);
  EXPECT_EQ(Messages()[0], KBoRefused);
  EXPECT_EQ(Boxes.Shown[0].DlgType, TMsgDlgType::mtInformation);
  EXPECT_FALSE(w.btnOk->isEnabled());
  // Said in the window too, beside the button it keeps off.
  EXPECT_TRUE(w.lblStoreRule->isVisible());
  EXPECT_EQ(w.lblStoreRule->text(), QString(KBoRefused).replace('\n', ' '));
  EXPECT_EQ(w.lbTowary->count(), 0);
  Boxes.Shown.clear();
  w.cmbStore->setCurrentIndex(w.cmbStore->findData(2));
  EXPECT_TRUE(Messages().isEmpty());
  EXPECT_TRUE(w.btnOk->isEnabled());
  EXPECT_FALSE(w.lblStoreRule->isVisible());
  EXPECT_EQ(w.lblNumer->text(), QStringLiteral("BO/0001/HUR/%1/%2")
                                    .arg(QDate::currentDate().month(), 2, 10, QLatin1Char('0'))
                                    .arg(QDate::currentDate().year()));
  EXPECT_EQ(Settings->DbMain()->GetInteger("DefaultStoreID"), 2);
  w.close();

  // Any other type in a store without documents.
  for (int typ : {1, 2, 3, 4}) {
    Boxes.Shown.clear();
    UseStore(2);
    TfrmStorageDok &o = Show(typ);
    EXPECT_EQ(Messages(), QStringList{KEmptyStore}) << typ;
    EXPECT_FALSE(o.btnOk->isEnabled());
    EXPECT_TRUE(o.lblStoreRule->isVisible()) << typ;
    EXPECT_EQ(o.lblStoreRule->text(), QString(KEmptyStore).replace('\n', ' ')) << typ;
    if (typ == 1)
      kwtest::SaveScreenshot(&o, "storagedok-pz-empty-store");
    o.cmbStore->setCurrentIndex(o.cmbStore->findData(1));
    EXPECT_TRUE(o.btnOk->isEnabled()) << typ;
    EXPECT_FALSE(o.lblStoreRule->isVisible()) << typ;
    // The contractor tab only for PZ and WZ.
    EXPECT_EQ(o.pcMain->isTabVisible(o.pcMain->indexOf(o.tsKontrahent)), typ <= 2) << typ;
    o.close();
  }
}

TEST_F(StorageDok, OpeningBalanceLoadsGoodsInStockWithoutVat)
{
  UseStore(2);
  Boxes.Push(mrYes);
  TfrmStorageDok &w = Show(6);
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(
      Messages()[0].startsWith("Czy chcesz załadować dane z tabeli towarów automatycznie?"));
  // Goods with stock above 0 that are no service, by symbol.
  TTowary &l = w.Dok->Towary();
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l[0]->Symbol(), "A6");
  EXPECT_EQ(l[0]->Ilosc(), 2.5);
  EXPECT_EQ(l[1]->Symbol(), "T5");
  EXPECT_EQ(l[1]->GetNazwa(0), "Śruba M5");
  EXPECT_EQ(l[1]->GetJM(0), "szt.");
  EXPECT_EQ(l[1]->TowID(), 5);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(l[i]->StawkaVat(), Currency::FromInt(-3));
    EXPECT_EQ(l[i]->Cena(), Currency());
    EXPECT_FALSE(l[i]->IsCenaBrutto());
  }
  EXPECT_EQ(w.lbTowary->count(), 2);
  EXPECT_FALSE(w.Dok->Modified());
}

// A stock the goods table holds (a double, of any digits) as the line's
// quantity field shows it: the program's separator, never an exponent, the
// four decimals a warehouse document stores (what its values are computed
// from); binary noise of a sum is no digit.
TEST_F(StorageDok, OpeningBalanceQuantitiesShowEveryDigitWithoutAnExponent)
{
  Conn().ExecSQL("insert into towar (towar_id, symbol, nazwa, jm, ilosc, usluga) values "
                 "(21, 'Q1', 'a', 'kg', 1.33333, 0), (22, 'Q2', 'b', 'kg', 0.00001, 0), "
                 "(23, 'Q3', 'c', 'kg', 0.000001, 0), (24, 'Q4', 'd', 'kg', 2e-7, 0), "
                 "(25, 'Q5', 'e', 'kg', 0.1 + 0.2, 0), (26, 'Q6', 'f', 'kg', 12345678.1234, 0)");
  UseStore(2);
  Boxes.Push(mrYes);
  TfrmStorageDok &w = Show(6);
  const std::map<QString, QString> shown = {{"Q1", "1,3333"}, {"Q2", "0"},
                                            {"Q3", "0"},      {"Q4", "0"},
                                            {"Q5", "0,3"},    {"Q6", "12345678,1234"}};
  int seen = 0;
  for (int i = 0; i < w.Dok->Towary().Count(); ++i) {
    const auto it = shown.find(w.Dok->Towary()[i]->Symbol());
    if (it == shown.end())
      continue;
    ++seen;
    SCOPED_TRACE(it->first.toStdString());
    w.lbTowary->setCurrentRow(i);
    w.actTowSelect->trigger();
    EXPECT_EQ(w.edtIlosc->text(), it->second);
  }
  EXPECT_EQ(seen, 6);
  FormatSettings().DecimalSeparator = u'.';
  w.actTowSelect->trigger();
  EXPECT_EQ(w.edtIlosc->text(), "12345678.1234");
}

TEST_F(StorageDok, SearchStartsAtTheThirdCharacterAfterThePause)
{
  ExpectGoodsSearchStartsAtTheThirdCharacterAfterThePause();
}

TEST_F(StorageDok, PricesFollowEachOtherAndTheCurrency)
{
  OpenStore1();
  UseStore(1);
  TfrmStorageDok &w = Show(1);
  w.cmbVat->setCurrentIndex(0); // 23%
  struct Case
  {
    QLineEdit *Typed, *Other;
    const char *Text, *Want;
    bool Brutto;
  };
  const Case cases[] = {
      {w.edtNetto, w.edtBrutto, "100", "123,00", false},
      {w.edtBrutto, w.edtNetto, "100", "81,30", true},
      {w.edtNetto, w.edtBrutto, "abc", "0,00", false},
      // A gross no amount holds is shown as none (it threw out of the field).
      {w.edtNetto, w.edtBrutto, "800000000000000", "", false},
  };
  for (const Case &c : cases) {
    c.Typed->clear();
    TypeKeys(c.Typed, c.Text);
    EXPECT_EQ(c.Other->text(), c.Want) << c.Text;
    EXPECT_EQ(w.IsBrutto, c.Brutto) << c.Text;
  }
  // A goods' gross price of 12.30 fills the gross field and the net one.
  Pick(5);
  EXPECT_EQ(w.edtBrutto->text(), "12,30");
  EXPECT_EQ(w.edtNetto->text(), "10,00");
  EXPECT_EQ(w.cmbVat->currentText(), "23%");

  // The euro item makes the document EUR.
  const int eur = w.cmbWaluta->findText("EUR (", Qt::MatchStartsWith);
  ASSERT_GE(eur, 0);
  w.cmbWaluta->setCurrentIndex(eur);
  EXPECT_EQ(w.Dok->Waluta(), "EUR");
  // A złoty price without the document's rate is not converted; the user
  // is told to fetch the rate.
  Boxes.Shown.clear();
  Pick(6);
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages()[0].contains("\"Pobierz\"")) << Messages()[0].toStdString();
  EXPECT_TRUE(w.edtNetto->text().isEmpty());
  EXPECT_EQ(w.Cena, Currency());
  // At a rate of 4 the 400 złoty become 100 euro.
  w.Dok->SetKurs(Currency::FromInt(4));
  Pick(6);
  EXPECT_EQ(w.edtNetto->text(), "100,00");
  // A price row in the document's own currency comes first.
  Pick(7);
  EXPECT_EQ(w.edtNetto->text(), "10,00");
  // A price in a third currency is not converted either: the fields do not
  // keep the previous item's price, and the user is told why.
  const int usd = w.cmbWaluta->findText("USD (", Qt::MatchStartsWith);
  ASSERT_GE(usd, 0);
  w.cmbWaluta->setCurrentIndex(usd);
  ASSERT_EQ(w.Dok->Waluta(), "USD");
  Boxes.Shown.clear();
  Pick(7);
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_EQ(Messages()[0], QString::fromUtf8("Cena towaru jest podana w walucie EUR, a dokument "
                                             "jest wystawiany w walucie USD. Proszę wpisać cenę "
                                             "w walucie USD."));
  EXPECT_TRUE(w.edtNetto->text().isEmpty());
  EXPECT_TRUE(w.edtBrutto->text().isEmpty());
  EXPECT_EQ(w.Cena, Currency());
  EXPECT_EQ(w.lblSymbol->text(), "T7") << "the goods item is shown";
}

// A price that does not read is refused at "Zapisz" naming its field, the
// line not stored; typed, the field takes only the number.
TEST_F(StorageDok, APriceThatDoesNotReadIsRefusedAtSave)
{
  TfrmStorageDok &w = ShowReceiptLine();
  const struct
  {
    QLineEdit *Field;
    const char *Text, *Message;
  } refused[] = {
      {w.edtNetto, "12,50 zł", "Wpisz liczbę w polu \"Cena netto\"."},
      {w.edtBrutto, "1.234,56", "Wpisz liczbę w polu \"Cena brutto\"."},
      {w.edtNetto, "-", "Wpisz liczbę w polu \"Cena netto\"."},
      {w.edtNetto, "1,23456",
       "W polu \"Cena netto\" można wpisać najwyżej 4 miejsca po przecinku."},
  };
  for (const auto &k : refused) {
    SCOPED_TRACE(k.Text);
    Boxes.Shown.clear();
    k.Field->setText(QString::fromUtf8(k.Text));
    w.actTowSave->trigger();
    EXPECT_EQ(Messages(), QStringList{QString::fromUtf8(k.Message)});
    EXPECT_EQ(w.Dok->Towary().Count(), 0);
  }
  // A quantity or price its column cannot hold is refused the same way.
  const QString range = QString::fromUtf8("Liczba w polu \"%1\" jest poza zakresem, który można "
                                          "zapisać w bazie danych: dozwolone są liczby od "
                                          "-99 999 999,9999 do 99 999 999,9999.");
  const struct
  {
    const char *Qty, *Price;
    QString Message;
    QLineEdit *Focus;
  } beyond[] = {
      {"100 000 000", "1", range.arg(QString::fromUtf8("Ilość")), w.edtIlosc},
      {"2", "100 000 000", range.arg("Cena netto"), w.edtNetto},
  };
  for (const auto &k : beyond) {
    SCOPED_TRACE(k.Qty);
    Boxes.Shown.clear();
    w.edtIlosc->setText(k.Qty);
    w.edtNetto->setText(k.Price);
    w.actTowSave->trigger();
    EXPECT_EQ(Messages(), QStringList{k.Message});
    EXPECT_EQ(w.focusWidget(), k.Focus);
    EXPECT_EQ(w.Dok->Towary().Count(), 0);
  }
  w.edtIlosc->setText("2");
  w.edtNetto->clear();
  TypeKeys(w.edtNetto, QString::fromUtf8("1 012,5 zł"));
  EXPECT_EQ(w.edtNetto->text(), "1 012,5");
  Boxes.Shown.clear();
  w.actTowSave->trigger();
  EXPECT_TRUE(Messages().isEmpty());
  ASSERT_EQ(w.Dok->Towary().Count(), 1);
  EXPECT_EQ(w.Dok->Towary()[0]->Cena(), Currency::FromParts(1012, 5000));
}

TEST_F(StorageDok, LinesAreSavedUpdatedMovedAndDeleted)
{
  OpenStore1();
  UseStore(1);
  TfrmStorageDok &w = Show(1);
  EXPECT_EQ(w.pnlTowar->ColorFrom(), QColor(0xD1, 0xE4, 0xD2));
  EXPECT_EQ(w.pnlTowar->ColorTo(), QColor(0xAF, 0xD1, 0xB1));
  // Neither missing goods nor a quantity of 0 or below is taken.
  w.actTowSave->trigger();
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages()[0].startsWith("Nie wybrano towaru."));
  Pick(5);
  for (const char *qty : {"0", "-2", "x"}) {
    Boxes.Shown.clear();
    w.edtIlosc->setText(qty);
    w.actTowSave->trigger();
    EXPECT_EQ(Messages(), QStringList{"Ilość musi być liczbą większą od zera."}) << qty;
  }
  EXPECT_EQ(w.Dok->Towary().Count(), 0);

  w.edtIlosc->setText("2");
  w.edtOpakowanie->setText("karton");
  w.edtNumerSer->setText("SN1");
  w.actTowSave->trigger();
  EXPECT_EQ(w.lblLp->text(), "1");
  // Saved again without picking other goods: the same line changes.
  w.edtIlosc->setText("3");
  w.actTowSave->trigger();
  ASSERT_EQ(w.Dok->Towary().Count(), 1);
  EXPECT_EQ(w.Dok->Towary()[0]->Ilosc(), 3.0);
  EXPECT_EQ(w.lbTowary->item(0)->text(),
            "1. [ID:5] T5 (Śruba M5)\n\t 3,00 szt. ˣ 10,00 zł (30,00 zł)\t Opakow. karton \t "
            "Numer ser. SN1 ");
  Pick(6);
  w.edtIlosc->setText("1,5");
  w.actTowSave->trigger();
  ASSERT_EQ(w.Dok->Towary().Count(), 2);
  EXPECT_EQ(w.lbTowary->item(1)->text(),
            "2. [ID:6] A6 (Pręt)\n\t 1,50 m ˣ 400,00 zł (600,00 zł)\t Opakow. karton \t Numer ser. "
            "SN1 ");
  // A line taken from the list: yellow.
  w.lbTowary->setCurrentRow(0);
  w.actTowSelect->trigger();
  EXPECT_EQ(w.pnlTowar->ColorFrom(), QColor(0xEF, 0xE9, 0xC7));
  EXPECT_EQ(w.pnlTowar->ColorTo(), QColor(0xEE, 0xD8, 0xA4));
  EXPECT_EQ(w.lblLp->text(), "1");
  EXPECT_EQ(w.edtBrutto->text(), "12,30");
  EXPECT_FALSE(w.actTowUp->isEnabled());
  w.actTowDown->trigger();
  EXPECT_EQ(w.Dok->Towary()[1]->Symbol(), "T5");
  EXPECT_EQ(w.lbTowary->currentRow(), 1);
  EXPECT_EQ(w.lblLp->text(), "2") << "the editor follows its line";
  kwtest::SaveScreenshot(&w, "TfrmStorageDok_lines");

  // Deleting another line keeps the editor, deleting the shown one clears it.
  w.lbTowary->setCurrentRow(0);
  Boxes.Push(mrYes);
  w.actTowDelete->trigger();
  EXPECT_EQ(w.Dok->Towary().Count(), 1);
  EXPECT_EQ(w.lblTowId->text(), "5");
  EXPECT_EQ(w.lblLp->text(), "1");
  w.lbTowary->setCurrentRow(0);
  Boxes.Push(mrYes);
  w.actTowDelete->trigger();
  EXPECT_EQ(w.Dok->Towary().Count(), 0);
  EXPECT_TRUE(w.lblTowId->text().isEmpty());
  EXPECT_TRUE(w.lblLp->text().isEmpty());
  EXPECT_EQ(w.pnlTowar->ColorFrom(), QColor(0xD1, 0xE4, 0xD2));
}

// Typed texts may hold the line's own markers: they show as typed and the
// amounts stay in their places.
TEST_F(StorageDok, ALineShowsTypedPackageAndSerialAsTyped)
{
  TfrmStorageDok &w = ShowReceiptLine();
  const struct
  {
    const char *Package, *Serial;
  } rows[] = {{"%6", "SN1"}, {"karton %3", "%1"}, {"100%", "%2%4"}, {"%9", "A%5B"}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.Package);
    w.edtOpakowanie->setText(r.Package);
    w.edtNumerSer->setText(r.Serial);
    w.actTowSave->trigger();
    ASSERT_EQ(w.Dok->Towary().Count(), 1);
    EXPECT_EQ(w.lbTowary->item(0)->text(),
              QString::fromUtf8("1. [ID:5] T5 (Śruba M5)\n\t 2,00 szt. ˣ 10,00 zł (20,00 zł)\t "
                                "Opakow. ") +
                  r.Package + " \t Numer ser. " + r.Serial + " ");
  }
  kwtest::SaveScreenshot(&w, "TfrmStorageDok_markers");
}

// The place, package and serial number take what their batch's columns hold:
// typing stops there, a text at the length ending past U+FFFF is taken whole,
// and a longer one an older database holds is shown whole when its line is
// taken back.
TEST_F(StorageDok, ALinesPlacePackageAndSerialTakeTheLengthOfTheirColumns)
{
  TfrmStorageDok &w = ShowReceiptLine();
  const struct
  {
    QLineEdit *Edit;
    const char *Column;
  } fields[] = {
      {w.edtPolozenie, "place"}, {w.edtOpakowanie, "package"}, {w.edtNumerSer, "serialnum"}};
  for (const auto &f : fields) {
    SCOPED_TRACE(f.Column);
    const int n = ColumnLength(QStringLiteral("storeprod"), QLatin1String(f.Column));
    ASSERT_GT(n, 0);
    f.Edit->clear();
    QTest::keyClicks(f.Edit, QString(3 * n, u'x'));
    EXPECT_LE(f.Edit->text().size(), 2 * n);
    f.Edit->setText(QString(n - 1, u'ż') + QString::fromUtf8("\U0001F600"));
  }
  w.actTowSave->trigger();
  ASSERT_EQ(w.Dok->Towary().Count(), 1);
  auto *line = static_cast<TTowarMag *>(w.Dok->Towary()[0]);
  const QString atLength =
      QString(ColumnLength(QStringLiteral("storeprod"), QStringLiteral("place")) - 1, u'ż') +
      QString::fromUtf8("\U0001F600");
  EXPECT_EQ(line->Place(), atLength);
  const QString older(200, u'p');
  line->SetPlace(older);
  w.lbTowary->setCurrentRow(0);
  w.actTowSelect->trigger();
  EXPECT_EQ(w.edtPolozenie->text(), older);
}

// A line at a rate the dictionary no longer offers shows that rate and is
// saved with it, not with none.
TEST_F(StorageDok, ALineKeepsARateTheListNoLongerOffers)
{
  OpenStore1();
  UseStore(1);
  TfrmStorageDok &w = Show(1);
  Pick(5);
  w.cmbVat->setCurrentIndex(TfrmStawki::StawkaToItemsIndex(w.cmbVat, Currency::FromParts(0, 800)));
  ASSERT_EQ(w.cmbVat->currentText(), "8%");
  w.actTowSave->trigger();
  ASSERT_EQ(w.Dok->Towary().Count(), 1);
  Conn().ExecSQL("update vat set enabled = 0 where stawka = 0.08");
  AppDataModule()->adtVat.Refresh();
  TfrmStawki::PrepareStawkaCombo(w.cmbVat, false, 0); // as a window opened now fills it
  ASSERT_LT(TfrmStawki::StawkaToItemsIndex(w.cmbVat, Currency::FromParts(0, 800)), 0);
  w.lbTowary->setCurrentRow(0);
  w.actTowSelect->trigger();
  EXPECT_EQ(w.cmbVat->currentText(), "8%");
  w.actTowSave->trigger();
  EXPECT_EQ(w.Dok->Towary()[0]->StawkaVat(), Currency::FromParts(0, 800));
}

// A goods' price rate the box does not offer (22% switched off, 8% turned
// off since, 15% not in the table) is shown as itself, prices follow it and
// the saved document keeps it; it was stored as 0 without a word.
TEST_F(StorageDok, APickedGoodsKeepsARateTheBoxDoesNotOffer)
{
  OpenStore1();
  UseStore(1);
  Conn().ExecSQL("update vat set enabled = 0 where stawka = 0.08");
  // A special rate whose row is gone has no text to show: it shows as itself.
  Conn().ExecSQL("delete from vat where stawka = -1");
  Conn().ExecSQL("insert into towar (towar_id, symbol, nazwa, jm, ilosc, usluga) values "
                 "(20, 'S22', 'Stara', 'szt.', 1, 0), (21, 'S8', 'Ósemka', 'szt.', 1, 0), "
                 "(22, 'S15', 'Obca', 'szt.', 1, 0), (23, 'SZW', 'Zwolniona', 'szt.', 1, 0)");
  Conn().ExecSQL("insert into tow_cena (towar_id, cena, jestbrutto, waluta, stawkavat) values "
                 "(20, 100, 0, 'PLN', 0.22), (21, 100, 0, 'PLN', 0.08), "
                 "(22, 100, 0, 'PLN', 0.15), (23, 100, 0, 'PLN', -1)");
  AppDataModule()->adtVat.Refresh();
  TfrmStorageDok &w = Show(3);
  const struct
  {
    qint64 Goods;
    const char *Shown, *Brutto, *Stored;
  } cases[] = {
      {20, "22%", "122,00", "0.22"},
      {21, "8%", "108,00", "0.08"},
      {22, "15%", "115,00", "0.15"},
      {23, "-1", "100,00", "-1"}, // counts as 0 % in the prices
  };
  for (const auto &c : cases) {
    Pick(c.Goods);
    EXPECT_EQ(w.cmbVat->currentText(), QString::fromUtf8(c.Shown)) << c.Goods;
    EXPECT_EQ(w.edtNetto->text(), "100,00") << c.Goods;
    EXPECT_EQ(w.edtBrutto->text(), c.Brutto) << c.Goods;
    if (c.Goods == 20) {
      w.pcMain->setCurrentWidget(w.tsTowar);
      kwtest::SaveScreenshot(&w, "TfrmStorageDok_keptrate");
    }
    w.actTowSave->trigger();
  }
  ASSERT_EQ(w.Dok->Towary().Count(), 4);
  Boxes.Shown.clear();
  w.btnOk->click();
  EXPECT_EQ(Messages(), QStringList{});
  EXPECT_EQ(Db("select group_concat(symbol || ':' || vatrate, ' ') from (select symbol, "
               "printf('%g', vatrate) as vatrate from stordoc_item where symbol like 'S%' "
               "order by stordocitem_id)"),
            "S22:0.22 S8:0.08 S15:0.15 SZW:-1");
}

// Goods found by typing in "Szukaj towaru" are shown, saved and printed with
// their price and rate, on a receipt (23 %) and on an issue (8 %), as goods
// picked in the catalogue are.
TEST_F(StorageDok, GoodsFoundByTheSearchBoxKeepTheirPriceAndRate)
{
  ExpectGoodsFoundByTheSearchBoxKeepTheirPriceAndRate();
}

// A line at a rate the box lacks, at a price of four decimals, taken back
// with "Zmień..." and saved again and again (and after another goods item
// was shown) keeps its rate and its price; the quantity changed by hand is
// the only change.
TEST_F(StorageDok, ALineTakenBackKeepsItsRateAndPriceAnyNumberOfTimes)
{
  Conn().ExecSQL("update vat set enabled = 0 where stawka = 0.22");
  Conn().ExecSQL("insert into towar (towar_id, symbol, nazwa, jm, ilosc, usluga) values "
                 "(20, 'S22', 'Stara', 'szt.', 1000, 0)");
  Conn().ExecSQL("insert into tow_cena (towar_id, cena, jestbrutto, waluta, stawkavat) values "
                 "(20, 0.1234, 0, 'PLN', 0.22)");
  AppDataModule()->adtVat.Refresh();
  // The opening balance holds the stock the issue takes.
  OpenStore1({{5, "T5", 5000}, {20, "S22", 5000}});
  UseStore(1);
  for (int typ : {1, 2}) {
    TfrmStorageDok &w = Show(typ);
    PickKontrahent7();
    Pick(20);
    EXPECT_EQ(w.cmbVat->currentText(), "22%") << typ;
    EXPECT_EQ(w.edtNetto->text(), "0,1234") << typ;
    EXPECT_EQ(w.edtBrutto->text(), "0,15") << typ << ": the other price is rounded to grosze";
    w.edtIlosc->setText("1000");
    w.actTowSave->trigger();
    // Taken back at once, twice: the box is asked for the rate it keeps.
    for (int again = 0; again < 2; ++again) {
      w.lbTowary->setCurrentRow(0);
      w.actTowSelect->trigger();
      EXPECT_EQ(w.cmbVat->currentText(), "22%") << typ << " again " << again;
      EXPECT_EQ(w.edtNetto->text(), "0,1234") << typ << " again " << again;
      w.actTowSave->trigger();
    }
    // A second line typed at 12,3456 net.
    Pick(5);
    w.edtNetto->clear();
    TypeKeys(w.edtNetto, "12,3456");
    w.actTowSave->trigger();
    ASSERT_EQ(w.Dok->Towary().Count(), 2) << typ;
    for (int round = 0; round < 3; ++round) {
      for (int line : {0, 1}) {
        w.lbTowary->setCurrentRow(line);
        w.actTowSelect->trigger();
        const QString at =
            QStringLiteral("typ %1, round %2, line %3").arg(typ).arg(round).arg(line);
        EXPECT_EQ(w.cmbVat->currentText(), line == 0 ? "22%" : "23%") << at.toStdString();
        EXPECT_EQ(w.edtNetto->text(), line == 0 ? "0,1234" : "12,3456") << at.toStdString();
        w.edtIlosc->setText(QString::number(1000 + round));
        w.actTowSave->trigger();
      }
      Pick(5); // another goods item shown between the rounds
    }
    Boxes.Shown.clear();
    w.btnOk->click();
    EXPECT_EQ(Messages(), QStringList{}) << typ;
    EXPECT_EQ(Db("select group_concat(v, ' ') from (select printf('%g', i.vatrate) || ':' || "
                 "printf('%g', i.price) || ':' || printf('%g', abs(i.quantity)) as v from "
                 "stordoc_item i where i.stordoc_id = (select max(stordoc_id) from storedoc) "
                 "order by i.stordocitem_id)"),
              "0.22:0.1234:1002 0.23:12.3456:1002")
        << typ;
  }
}

// Letters typed over a chosen currency item show as the code the document
// gets; the goods panel draws its 32 bands.
TEST_F(StorageDok, TypedCurrencyShowsInCapitalsAndThePanelHas32Bands)
{
  OpenStore1();
  UseStore(1);
  TfrmStorageDok &w = Show(3);
  const int eur = w.cmbWaluta->findText("EUR (", Qt::MatchStartsWith);
  ASSERT_GE(eur, 0);
  w.cmbWaluta->setCurrentIndex(eur);
  ASSERT_EQ(w.Dok->Waluta(), "EUR");
  EXPECT_EQ(w.cmbWaluta->currentText(), "EUR (Euro)") << "an item keeps its own text";
  QLineEdit *e = w.cmbWaluta->lineEdit();
  e->selectAll();
  TypeKeys(e, "usd");
  EXPECT_EQ(e->text().left(3), "USD");
  EXPECT_EQ(w.Dok->Waluta(), "USD");
  e->selectAll();
  TypeKeys(e, "ch");
  EXPECT_EQ(e->text().left(2), "CH");
  EXPECT_EQ(e->cursorPosition(), 2) << "typing goes on where it was";

  EXPECT_EQ(w.pnlTowar->ColorCount(), 32);
  // Band i of 32 has the red 0xD1 + i * (0xAF - 0xD1) / 31, rounded: the
  // first 209, the last 175; 32 distinct colours down the panel's edge.
  const QImage img = w.pnlTowar->grab().toImage();
  QSet<QRgb> bands;
  for (int y = 0; y < img.height(); ++y)
    bands.insert(img.pixel(0, y));
  EXPECT_TRUE(bands.contains(QColor(0xD1, 0xE4, 0xD2).rgb()));
  EXPECT_TRUE(bands.contains(QColor(0xAF, 0xD1, 0xB1).rgb()));
  bands.remove(w.pnlTowar->palette().color(QPalette::Window).rgb()); // below the last band
  EXPECT_EQ(bands.size(), 32);
  kwtest::SaveScreenshot(&w, "TfrmStorageDok_currency");
}

TEST_F(StorageDok, OnlyASuccessfulSaveClosesAndOpensThePrintout)
{
  OpenStore1();
  UseStore(1);
  TfrmStorageDok &w = Show(2);
  Pick(5);
  w.edtIlosc->setText("3");
  w.actTowSave->trigger();
  // No contractor: the save is refused and the window stays.
  Boxes.Shown.clear();
  w.btnOk->click();
  EXPECT_EQ(Messages(), QStringList{"Nie wybrano kontrahenta. Dokument nie może być wystawiony."});
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(Printouts, 0);
  EXPECT_EQ(Db("select count(*) from storedoc"), "1");

  // Cancel of a changed document asks first.
  Boxes.Shown.clear();
  Boxes.Push(mrNo);
  w.btnCancel->click();
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_EQ(Messages()[0], "W dokumencie Nowy dokument: Wydanie na zewnątrz zostały wykonane "
                           "zmiany.\nCzy na pewno chcesz zamknąć dokument?");
  EXPECT_TRUE(w.isVisible());

  PickKontrahent7();
  EXPECT_EQ(w.lblKontrId->text(), "ID: 7");
  EXPECT_EQ(w.edtKontrNazwa->text(), "Hurtownia Dębowa");
  EXPECT_EQ(w.cmbKraj->currentText(), "PL  Polska");
  EXPECT_TRUE(w.edtKontrNIP->isReadOnly());
  kwtest::SaveScreenshot(&w, "TfrmStorageDok_contractor");
  Boxes.Shown.clear();
  w.btnOk->click();
  EXPECT_EQ(Messages(), QStringList{});
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(Printouts, 1);
  EXPECT_EQ(PrintedNumber, QStringLiteral("WZ/0001/MAG/%1/%2")
                               .arg(QDate::currentDate().month(), 2, 10, QLatin1Char('0'))
                               .arg(QDate::currentDate().year()));
  EXPECT_EQ(Db("select sum(quantity) from storeprod where prod_id = 5"), "1");

  // A cancelled window prints nothing.
  TfrmStorageDok &c = Show(2);
  c.btnCancel->click();
  EXPECT_FALSE(c.isVisible());
  EXPECT_EQ(Printouts, 1);
}

// "Pomoc" shows the window's own topic.
TEST_F(StorageDok, HelpShowsTheWarehouseDocumentsTopic)
{
  OpenStore1();
  UseStore(1);
  TfrmStorageDok &w = Show(1);
  QString shown;
  TDictWindow::ShowHelpTopic() = [&](const QString &key) { shown = key; };
  EXPECT_TRUE(w.btnHelp->isVisible());
  EXPECT_TRUE(w.btnHelp->isEnabled());
  w.btnHelp->click();
  TDictWindow::ShowHelpTopic() = nullptr;
  EXPECT_EQ(shown, "storage_dok");
  RegisterHelpTopics();
  EXPECT_TRUE(HelpTopicPage(shown).contains("Dokument magazynowy"));
  EXPECT_FALSE(HelpTopics()->GetString(shown).isEmpty()) << "the topic has a text";
  EXPECT_TRUE(w.isVisible());
}

// "&Pobierz" asks the bank's service off the window's thread: a server that
// never answers leaves the window answering, and "Przerwij" ends the wait.
TEST_F(StorageDok, TheRateIsFetchedBehindAWaitBoxThatCanBeLeft)
{
  kwtest::StandIn nbp{"nbp.py", {.Tls = true}};
  const TNbpSettings saved = NbpSettings();
  NbpSettings().BaseUrl = QString::fromStdString(nbp.BaseUrl());
  NbpSettings().CaFile = QString::fromStdString(nbp.CaFile());
  OpenStore1();
  UseStore(1);
  TfrmStorageDok &w = Show(1);
  w.cmbWaluta->setCurrentIndex(w.cmbWaluta->findText("EUR (", Qt::MatchStartsWith));
  w.dtpDataWyst->setDate(QDate(2025, 12, 19));
  ASSERT_EQ(w.Dok->Waluta(), "EUR");
  w.btnPobierzKurs->click();
  EXPECT_EQ(w.Dok->Kurs(), Currency::FromParts(4, 2076)) << "the working day before";
  EXPECT_EQ(w.Dok->TabelaWalut(), "245/A/NBP/2025");
  EXPECT_EQ(w.Dok->DataWaluty(), QDate(2025, 12, 18));
  EXPECT_EQ(w.edtKurs->text(), "4,2076");
  EXPECT_EQ(w.edtTabela->text(), "245/A/NBP/2025 (2025-12-18)");
  EXPECT_TRUE(Boxes.Shown.empty());

  kwtest::SilentServer silent;
  NbpSettings().BaseUrl = silent.Url();
  NbpSettings().TimeoutMs = 3000;
  kwtest::WaitBoxLeaver leaver([](QDialog *box) {
    EXPECT_TRUE(box->isModal());
    kwtest::SaveScreenshot(box, "storagedok-rate-waiting");
  });
  const auto start = std::chrono::steady_clock::now();
  w.btnPobierzKurs->click();
  EXPECT_TRUE(leaver.Seen) << "no wait box: the download held the window";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900))
      << "the cancel did not end the wait";
  EXPECT_EQ(Messages(), QStringList{QString::fromUtf8(
                            "Pobieranie kursu waluty z serwera NBP zostało przerwane.")});
  EXPECT_EQ(w.Dok->Kurs(), Currency::FromParts(4, 2076)) << "a failure changes nothing";
  EXPECT_EQ(w.edtKurs->text(), "4,2076");
  NbpSettings() = saved;
}

// Every date of the warehouse document reads a date typed over it as typed:
// the header's dates reach the document at once.
TEST_F(StorageDok, DatesTypedOverTheShownOnesAreReadAsTyped)
{
  OpenStore1();
  UseStore(1);
  TfrmStorageDok &w = Show(1);
  kwtest::CheckTypedDates(w.dtpDataWyst, "Data wystawienia", [&w] { return w.Dok->DataWyst(); });
  kwtest::CheckTypedDates(w.dtpDataWyk, QString::fromUtf8("Data wykonania czynności"),
                          [&w] { return w.Dok->DataCzynnosci(); });
  w.cbxDataProd->setChecked(true);
  w.cbxDataWazn->setChecked(true);
  kwtest::CheckTypedDates(w.dtpDataProd, "Data produkcji", [&w] { return w.dtpDataProd->date(); });
  kwtest::CheckTypedDates(w.dtpDataWazn, QString::fromUtf8("Data ważności"),
                          [&w] { return w.dtpDataWazn->date(); });
}

} // namespace

// The line editor offscreen over a real database: prices, rates, close
// checks, goods and prices from the catalogue, the foreign-price calculator.
#include "core/datetimeconv.h"
#include "core/pathtool.h"
#include "core/settings.h"
#include "documents/towary.h"
#include "docwindows/ui/frmdoktowar.h"
#include "docwindows/ui/frmdoktowarcenacalc.h"
#include "masterdata/nbpratesclient.h"
#include "masterdata/ui/frmstawki.h"
#include "masterdata/ui/frmtowary.h"
#include "masterdata/ui/masterdatawindows.h"
#include "masterdata/ui/numberfield.h"
#include "support/datefield.h"
#include "support/refusalshot.h"
#include "support/screenshot.h"
#include "support/standin.h"
#include "support/typekeys.h"

#include "linefixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using linetest::C;

class DokTowarTest : public linetest::LineTest
{
protected:
  TfrmDokTowar Dlg;

  // A rate the list lacks gives a negative index, which leaves the combo box with nothing
  // selected. Tests that depend on a rate being offered therefore assert RateIndex first.
  void SetRate(const char *rate) { Dlg.cmbStawkaVat->setCurrentIndex(RateIndex(rate)); }
  // Uses the same lookup that the rates window exposes, so a rate is matched by its value and not
  // by the text of its entry. Below 0 means that the list does not hold it.
  int RateIndex(const char *rate)
  {
    return TfrmStawki::StawkaToItemsIndex(Dlg.cmbStawkaVat, C(rate));
  }
  // The fallback of -999 is no price used in these tests, so text that does not read fails a
  // comparison instead of passing for 0.
  Currency Field(QLineEdit *e) { return ReadMoneyField(e->text()).value_or(C("-999")); }
  // A quantity or discount field as the dialog reads it (-999: it does not read).
  double Number(QLineEdit *e)
  {
    return double(ReadNumberField(e, 4).Value.value_or(C("-999")).ToDouble());
  }
  // Returns the texts in the order the boxes appeared since Boxes.Shown was last cleared.
  // Comparing the whole list also catches a second, unexpected message.
  QStringList Messages() const
  {
    QStringList l;
    for (const auto &r : Boxes.Shown)
      l << r.Msg;
    return l;
  }
  // Fills what a valid new line needs.
  void Valid()
  {
    // Call it after RefreshData, which loads the fields anew. Quantity and discount are left as
    // the dialog set them, so a test can then spoil a single field and know that the refusal comes
    // from it.
    Dlg.mmoNazwa1->setPlainText("Usługa montażu");
    Dlg.cmbJM1->setEditText("godz.");
    SetRate("0.23");
    Dlg.edtNetto->setText("100");
  }
};

// The price typed last is the one the line keeps in Cena and IsBrutto; the other field is derived
// from it at the selected rate and is derived again when the rate changes.
TEST_F(DokTowarTest, PricesFollowEachOtherAtTheSelectedRate)
{
  TDokSprzedazy *d = NewDok(501);
  Dlg.RefreshData(nullptr, d);
  EXPECT_EQ(Dlg.windowTitle(), "Dodaj towar");
  ASSERT_GE(RateIndex("0.23"), 0);
  ASSERT_GE(RateIndex("0.08"), 0);

  SetRate("0.23");
  // 100 net at 23% is 100 × 1.23 = 123 gross. The comma here and the point in the gross price
  // below check that both decimal separators are read.
  Dlg.edtNetto->setText("100,00");
  EXPECT_EQ(Field(Dlg.edtBrutto), C("123"));
  EXPECT_EQ(Dlg.Cena, C("100"));
  EXPECT_FALSE(Dlg.IsBrutto);

  // Now the gross price leads: 100 / 1.23 = 81.3008, shown as 81.30. Cena stays the typed 100 and
  // not the rounded net, so no rounding error enters the line.
  Dlg.edtBrutto->setText("100.00");
  EXPECT_EQ(Field(Dlg.edtNetto), C("81.30"));
  EXPECT_EQ(Dlg.Cena, C("100"));
  EXPECT_TRUE(Dlg.IsBrutto);
  // Changing the rate recomputes the derived side from the typed one: 100 / 1.08 = 92.5926, shown
  // as 92.59. Starting from the shown net of 81.30 would instead have moved the gross price the
  // user typed.
  SetRate("0.08");
  EXPECT_EQ(Field(Dlg.edtNetto), C("92.59")) << "the gross price typed last stays";
  EXPECT_EQ(Field(Dlg.edtBrutto), C("100"));

  // Special codes count as 0 %.
  for (const char *code : {"-1", "-4"}) {
    ASSERT_GE(RateIndex(code), 0) << code;
    // These codes are negative numbers, so using them as a plain rate would give a gross below the
    // net: at -1 it would be 0. The equal prices show that they are treated as no tax.
    SetRate(code);
    Dlg.edtNetto->setText("57.35");
    EXPECT_EQ(Field(Dlg.edtBrutto), C("57.35")) << code;
  }
  // The unreadable gross price also replaces the 57.35 typed before it: Cena drops to 0 instead of
  // keeping the last value that could be read.
  Dlg.edtBrutto->setText("abc");
  EXPECT_EQ(Dlg.Cena, Currency()) << "unreadable text counts as 0";
}

TEST_F(DokTowarTest, RateListByKindAndSellerAndTheStartingRate)
{
  // Of the kinds listed, just 501 from a seller who charges VAT lets the user choose a rate. The
  // last row repeats 501 for an exempt seller, to show that either condition alone locks the list.
  struct Case
  {
    int Typ;
    bool Vat;
    bool Enabled;
  } cases[] = {{501, true, true},  {502, true, false}, {503, true, false},
               {505, true, false}, {506, true, false}, {501, false, false}};
  for (const Case &c : cases) {
    TDokSprzedazy *d = NewDok(c.Typ);
    // Set before RefreshData, because the dialog decides on the rate list while it loads the
    // document.
    d->Stngs().SetBoolean("SprzedVAT", c.Vat);
    Dlg.RefreshData(nullptr, d);
    EXPECT_EQ(Dlg.cmbStawkaVat->isEnabled(), c.Enabled) << c.Typ << " " << c.Vat;
    if (!c.Vat) {
      EXPECT_EQ(Dlg.SelectedStawka(), C("-1")) << "an exempt seller starts exempt";
    }
  }
  // A stored rate starts a new line; none stored: the first entry.
  Forms().SetDouble("DefStawka", 0.08);
  Dlg.RefreshData(nullptr, NewDok(501));
  EXPECT_EQ(Dlg.SelectedStawka(), C("0.08"));
  // Deleting the key differs from storing 0: the dialog has to cope with no remembered rate at
  // all, and then falls back to entry 0 of the list.
  Forms().Delete("DefStawka");
  Dlg.RefreshData(nullptr, NewDok(501));
  EXPECT_EQ(Dlg.cmbStawkaVat->currentIndex(), 0);
}

TEST_F(DokTowarTest, ExistingLineLoadsAndAConvertedPriceLocksThePriceFields)
{
  TDokSprzedazy *d = NewDok(501);
  // The line holds a gross price of 12.50 that came from 2.94 EUR at 4.25 (12.495 before
  // rounding). Unit 2 is left empty on purpose, to see how the dialog shows a missing one.
  TTowar *t = d->Towary().NewTowar("A1", "Śruba", "", "WZ 1", "szt.", "", "2512", -1, 2.5,
                                   C("12.5"), true, false, 3, C("0.08"), C("10"), -1, C("4.25"),
                                   "EUR", "1/A/NBP/2026", QDate(2026, 1, 5), C("2.94"), true);
  Dlg.RefreshData(t, d);
  EXPECT_EQ(Dlg.windowTitle(), QString::fromUtf8("Zmień towar"));
  EXPECT_EQ(Dlg.edtSymbol->text(), "A1");
  EXPECT_EQ(Dlg.mmoNazwa1->toPlainText(), QString::fromUtf8("Śruba"));
  EXPECT_EQ(Dlg.edtJM2->text(), "") << "no unit 2";
  EXPECT_EQ(Dlg.edtJM2->placeholderText(), "szt.") << "unit 1 shown in its place";
  EXPECT_EQ(Dlg.SelectedStawka(), C("0.08"));
  EXPECT_EQ(Dlg.cmbGTU->currentIndex(), 3);
  EXPECT_EQ(Number(Dlg.edtIlosc), 2.5);
  EXPECT_EQ(Number(Dlg.edtRabat), 10.0);
  EXPECT_EQ(Field(Dlg.edtBrutto), C("12.5"));
  // The line stores the gross price alone; the net is derived on loading: 12.5 / 1.08 = 11.574,
  // shown as 11.57.
  EXPECT_EQ(Field(Dlg.edtNetto), C("11.57"));
  EXPECT_TRUE(Dlg.IsBrutto);
  EXPECT_EQ(Dlg.PrevWaluta, "EUR");
  EXPECT_EQ(Dlg.PrevDataPublikacji, QDate(2026, 1, 5));
  // Both fields are locked because a hand-typed price would no longer agree with the foreign
  // price, rate and table stored beside it.
  EXPECT_FALSE(Dlg.edtNetto->isEnabled());
  EXPECT_FALSE(Dlg.edtBrutto->isEnabled());

  // Without the foreign price the fields are open again.
  t->SetPrevCena(Currency());
  Dlg.RefreshData(t, d);
  EXPECT_TRUE(Dlg.edtNetto->isEnabled());
  EXPECT_TRUE(Dlg.edtBrutto->isEnabled());
}

// A line whose rate was disabled in the dictionary since: it is shown by its
// description and OK keeps it, where an empty list refused the line.
TEST_F(DokTowarTest, ALineKeepsARateTheListNoLongerOffers)
{
  TDokSprzedazy *d = NewDok(501);
  TTowar *t = d->Towary().NewTowar("A1", "Śruba", "", "", "szt.", "", "", -1, 2, C("100"), false,
                                   false, 0, C("0.08"), Currency(), -1, Currency(), "", "", QDate(),
                                   Currency(), false);
  // The line is created before the rate is switched off, as happens with older documents. The SQL
  // goes past the shared dataset, so adtVat has to be refreshed or the dialog would still see 8%
  // as enabled.
  Conn().ExecSQL("update vat set enabled = 0 where stawka = 0.08");
  AppDataModule()->adtVat.Refresh();
  Dlg.RefreshData(t, d);
  // The kept entry goes to the end, so the positions of the offered rates do not shift.
  EXPECT_EQ(RateIndex("0.08"), Dlg.cmbStawkaVat->count() - 1) << "not offered, kept at the end";
  EXPECT_EQ(Dlg.cmbStawkaVat->currentText(), "8%");
  EXPECT_EQ(Dlg.SelectedStawka(), C("0.08"));
  // Nothing was edited, so OK must pass without a message. The rate handed back is the stored 0.08
  // and not a neighbouring entry.
  Dlg.accept();
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join("|").toStdString();
  EXPECT_EQ(Dlg.result(), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(Dlg.Stawka, 0.08);
  // A new line is offered the enabled rates only, beside the remembered one.
  const int offered = Dlg.cmbStawkaVat->count() - 1;
  // The remembered rate is set to an enabled one, so that it does not itself cause an entry to be
  // kept, as the next test shows it can.
  Forms().SetDouble("DefStawka", 0.23);
  Dlg.RefreshData(nullptr, d);
  EXPECT_EQ(Dlg.cmbStawkaVat->count(), offered);
  EXPECT_LT(RateIndex("0.08"), 0);
}

TEST_F(DokTowarTest, ANewLineKeepsARememberedRateSwitchedOff)
{
  TDokSprzedazy *d = NewDok(501);
  Conn().ExecSQL("update vat set enabled = 0 where stawka = 0.08");
  AppDataModule()->adtVat.Refresh();
  // The remembered rate is one that the list stopped offering, which can happen when it is
  // disabled after the last accepted line.
  Forms().SetDouble("DefStawka", 0.08);
  // Twice: the kept entry is not added again.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    Dlg.RefreshData(nullptr, d);
    EXPECT_EQ(Dlg.cmbStawkaVat->currentText(), "8%") << "shown as remembered, not as 23%";
    EXPECT_EQ(Dlg.SelectedStawka(), C("0.08"));
    EXPECT_EQ(RateIndex("0.08"), Dlg.cmbStawkaVat->count() - 1);
    // The fields are filled anew in each pass because RefreshData starts a new line. The rate is
    // deliberately left alone, so what OK stores is what the dialog chose.
    Dlg.mmoNazwa1->setPlainText("Usługa montażu");
    Dlg.cmbJM1->setEditText("godz.");
    Dlg.edtNetto->setText("100");
    Boxes.Shown.clear();
    Dlg.accept();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join("|").toStdString();
    EXPECT_EQ(Dlg.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(Dlg.Stawka, 0.08);
    // This also prepares the second pass: if OK stored another rate, the next new line would start
    // from that one and the kept entry would not be tested again.
    EXPECT_DOUBLE_EQ(Forms().GetDouble("DefStawka"), 0.08) << "OK remembers what it showed";
  }
}

TEST_F(DokTowarTest, CloseChecksInOrderAndTheRememberedUnitAndRate)
{
  TDokSprzedazy *d = NewDok(501);
  // Values different from those accepted at the end ("godz." and 0.23), so it can be told whether
  // a refusal, Cancel or OK wrote them.
  Forms().SetString("DefJM", "kg");
  Forms().SetDouble("DefStawka", 0.05);
  Dlg.RefreshData(nullptr, d);
  EXPECT_EQ(Dlg.cmbJM1->currentText(), "kg");
  // Everything is made wrong at once. OK reports just the first failing check, so mending one
  // field at a time reveals the order of the checks.
  Dlg.cmbJM1->setEditText("");
  Dlg.cmbStawkaVat->setCurrentIndex(-1);
  Dlg.edtIlosc->setText("dwa");
  Dlg.edtRabat->setText("x");

  // Message is what OK must say before Fix runs, so a row's Fix prepares the next row. The first
  // row meets an empty name; its Fix puts in characters that still count as no name, and the
  // second row expects the same refusal again.
  struct Step
  {
    const char *Message;
    std::function<void()> Fix;
  } steps[] = {
      // Only characters the document cannot hold is no name and no unit.
      {"Pole \"Nazwa\" nie może być puste",
       [&] { Dlg.mmoNazwa1->setPlainText(QString(QChar(0xFFFE)) + QChar(0x1) + QChar(0xFFFF)); }},
      // What prints blank is no name either.
      {"Pole \"Nazwa\" nie może być puste",
       [&] { Dlg.mmoNazwa1->setPlainText(QString(2, QChar(0x3000))); }},
      {"Pole \"Nazwa\" nie może być puste",
       [&] { Dlg.mmoNazwa1->setPlainText(QString(QChar(0x200B)) + QChar(0xFEFF)); }},
      {"Pole \"Nazwa\" nie może być puste", [&] { Dlg.mmoNazwa1->setPlainText("  Usługa  "); }},
      {"Pole \"Jednostka Miary\" nie może być puste",
       [&] { Dlg.cmbJM1->setEditText(QString(QChar(0xFFFE)) + " "); }},
      {"Pole \"Jednostka Miary\" nie może być puste",
       [&] { Dlg.cmbJM1->setEditText(QString(QChar(0x2060)) + QChar(0x00A0)); }},
      {"Pole \"Jednostka Miary\" nie może być puste", [&] { Dlg.cmbJM1->setEditText("godz."); }},
      {"Wybierz stawkę VAT", [&] { SetRate("0.23"); }},
      {"Określ cenę netto lub brutto", [&] { Dlg.edtBrutto->setText("246"); }},
      {"Niepoprawna wartość w polu \"Ilość\"", [&] { Dlg.edtIlosc->setText("2,5"); }},
      {"Niepoprawna wartość w polu \"Rabat\"", [&] { Dlg.edtRabat->clear(); }},
  };
  // Each round clears the boxes, presses OK and then mends. The ASSERT ends the test at the first
  // wrong message, since later rows build on the earlier fixes.
  for (const Step &s : steps) {
    Boxes.Shown.clear();
    Dlg.accept();
    ASSERT_EQ(Messages(), QStringList{QString::fromUtf8(s.Message)});
    EXPECT_EQ(Dlg.result(), QDialog::Rejected);
    s.Fix();
  }
  // Cancel keeps what was remembered.
  Dlg.reject();
  // Eleven refused OKs and a Cancel have passed by now with "godz." and 23% already in the fields,
  // yet the stored unit and rate are unchanged.
  EXPECT_EQ(Forms().GetString("DefJM"), "kg");
  EXPECT_DOUBLE_EQ(Forms().GetDouble("DefStawka"), 0.05);

  Boxes.Shown.clear();
  // The dialog still holds the mended fields after Cancel, so the same input can now be accepted
  // without loading it again.
  Dlg.accept();
  EXPECT_TRUE(Messages().isEmpty());
  EXPECT_EQ(Dlg.result(), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(Dlg.Ilosc, 2.5);
  // The discount field was emptied by the last fix. Empty means 0, whereas the "x" it held before
  // was refused.
  EXPECT_DOUBLE_EQ(Dlg.Rabat, 0);
  EXPECT_DOUBLE_EQ(Dlg.Stawka, 0.23);
  EXPECT_EQ(Dlg.Cena, C("246"));
  EXPECT_TRUE(Dlg.IsBrutto);
  // An accepted line makes its unit and rate the starting values of the next new line.
  EXPECT_EQ(Forms().GetString("DefJM"), "godz.");
  EXPECT_DOUBLE_EQ(Forms().GetDouble("DefStawka"), 0.23);
}

TEST_F(DokTowarTest, SearchTakesGoodsFromThreeLettersAndNextWraps)
{
  // Both names begin alike, so one search text matches two goods and Next has somewhere to go.
  // They differ in rate and in net or gross price, which shows whether moving on reloads all of
  // it.
  const qint64 a = AddGoods("SR-6", "Śruba M6", "szt.", 500, false, 2);
  AddPrice(a, "1.23", true, "PLN", "0.23", "detal");
  const qint64 b = AddGoods("SR-8", "Śruba M8", "szt.", 500);
  AddPrice(b, "2", false, "PLN", "0.08");
  TDokSprzedazy *d = NewDok(501);
  Dlg.RefreshData(nullptr, d);

  // The search waits for a third letter, so two leave both the timer and NeedSearch untouched.
  Dlg.cmbSearch->setEditText("śr");
  EXPECT_FALSE(Dlg.tmrAutoSearch->isActive()) << "two letters start no search";
  EXPECT_FALSE(Dlg.NeedSearch);
  Dlg.cmbSearch->setEditText(QString::fromUtf8("śru"));
  EXPECT_TRUE(Dlg.tmrAutoSearch->isActive());
  EXPECT_EQ(Dlg.tmrAutoSearch->interval(), 200);
  // Called directly instead of waiting out the 200 ms, which keeps the test independent of timing.
  Dlg.SearchTick();
  EXPECT_EQ(Dlg.TowId(), a);
  EXPECT_EQ(Dlg.edtSymbol->text(), "SR-6");
  EXPECT_EQ(Dlg.mmoNazwa1->toPlainText(), QString::fromUtf8("Śruba M6"));
  EXPECT_EQ(Dlg.cmbJM1->currentText(), "szt.");
  EXPECT_EQ(Dlg.cmbGTU->currentIndex(), 2);
  // The catalogue price is gross, so it fills the gross field and the net follows: 1.23 / 1.23 =
  // 1.
  EXPECT_EQ(Field(Dlg.edtBrutto), C("1.23"));
  EXPECT_EQ(Field(Dlg.edtNetto), C("1"));
  EXPECT_TRUE(Dlg.btnPrices->isEnabled());
  EXPECT_TRUE(Dlg.actNext->isEnabled());
  // The first tick used up the pending search, so a further tick with unchanged text must leave
  // the chosen goods alone.
  Dlg.SearchTick();
  EXPECT_EQ(Dlg.TowId(), a) << "one search per change";

  Dlg.actNext->trigger();
  EXPECT_EQ(Dlg.TowId(), b);
  EXPECT_EQ(Field(Dlg.edtNetto), C("2"));
  EXPECT_EQ(Dlg.SelectedStawka(), C("0.08"));
  Dlg.actNext->trigger();
  EXPECT_EQ(Dlg.TowId(), a) << "wraps to the first";

  // Typing over the name detaches the line from the goods.
  Dlg.mmoNazwa1->setPlainText("Śruba M6 ocynk");
  EXPECT_EQ(Dlg.TowId(), -1);
  EXPECT_FALSE(Dlg.btnPrices->isEnabled());

  Dlg.show();
  Dlg.RefreshData(nullptr, d);
  // The text is changed twice before one tick, as in quick typing, and the second text lies inside
  // the name "Śruba M8" and not at its start.
  Dlg.cmbSearch->setEditText(QString::fromUtf8("M8"));
  Dlg.cmbSearch->setEditText(QString::fromUtf8("ba M8"));
  Dlg.SearchTick();
  EXPECT_FALSE(kwtest::SaveScreenshot(&Dlg, "doktowar-found").isNull());
  Dlg.reject();
}

TEST_F(DokTowarTest, StockAboveTheQuantityAsksAndNoKeepsTheDialog)
{
  const qint64 a = AddGoods("K1", "Kabel", "m", 3);
  AddPrice(a, "10", false, "PLN", "0.23");
  Dlg.RefreshData(nullptr, NewDok(501));
  Dlg.cmbSearch->setEditText("Kab");
  Dlg.SearchTick();
  ASSERT_EQ(Dlg.TowId(), a);
  Dlg.edtIlosc->setText("5");
  // The answer is queued before OK because the question is asked inside accept(), which does not
  // return until it is answered.
  Boxes.Push(mrNo);
  Dlg.accept();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg,
            QString::fromUtf8("Podana ilość towaru przewyższa stan towaru w magazynie. Czy mimo "
                              "to chcesz wprowadzić towar do dokumentu?"));
  EXPECT_EQ(Dlg.result(), QDialog::Rejected);
  // 3 equals the stock. The question is for a quantity above the stock, so reaching it exactly
  // passes without asking.
  Dlg.edtIlosc->setText("3");
  Dlg.accept();
  // Shown is not cleared after the first question, so a size still at 1 means that the second OK
  // asked nothing.
  EXPECT_EQ(Boxes.Shown.size(), 1u) << "the stock covers 3";
  EXPECT_EQ(Dlg.result(), QDialog::Accepted);
}

// A new line normally starts at 1, but not with more than the stock can give: 0.5 in stock starts
// at 0.5, and 0 or -2 start at 0. With 7 in stock it stays 1. A service, or goods with no stock
// recorded, starts at 1 too.
TEST_F(DokTowarTest, QuantityStartsFromTheStock)
{
  struct Case
  {
    QVariant Stock;
    bool Service;
    double Expected;
  } cases[] = {{0.5, false, 0.5}, {0, false, 0}, {-2, false, 0},
               {0.5, true, 1},    {7, false, 1}, {QVariant(), false, 1}};
  int n = 0;
  for (const Case &c : cases) {
    // A name of its own for each case, since the goods of earlier cases stay in the database and a
    // shared name would find the first of them again.
    const QString name = QStringLiteral("Towar%1xyz").arg(++n);
    AddGoods("", name, "szt.", c.Stock, c.Service);
    Dlg.RefreshData(nullptr, NewDok(501));
    Dlg.cmbSearch->setEditText(name);
    Dlg.SearchTick();
    EXPECT_EQ(Number(Dlg.edtIlosc), c.Expected) << name.toStdString();
  }
}

TEST_F(DokTowarTest, PriceRowsByDocumentCurrencyAndRateByKind)
{
  const qint64 a = AddGoods("P1", "Pompa", "szt.", 100);
  // The PLN row is added before the EUR row on purpose: picking simply the first row would give 43
  // or its conversion, not 11.5.
  AddPrice(a, "43", false, "PLN", "0.23");
  AddPrice(a, "11.5", false, "EUR", "0.23");
  const qint64 b = AddGoods("P2", "Pompka", "szt.", 100);
  AddPrice(b, "43", false, "PLN", "0.23");
  const qint64 old = AddGoods("P3", "Stara pompa", "szt.", 100);
  AddPrice(old, "100", false, "PLN", "0.22"); // 22% is switched off

  // The document's currency wins over an earlier row in PLN.
  TDokSprzedazy *eur = NewDok(501, "EUR");
  eur->Towary().SetKurs(C("4.3"));
  Dlg.RefreshData(nullptr, eur);
  Dlg.cmbSearch->setEditText("Pompa");
  Dlg.SearchTick();
  EXPECT_EQ(Field(Dlg.edtNetto), C("11.5"));
  // A PLN row at the document's rate.
  Dlg.cmbSearch->setEditText("Pompka");
  Dlg.SearchTick();
  EXPECT_EQ(Field(Dlg.edtNetto), C("10"));
  EXPECT_TRUE(Boxes.Shown.empty());

  // Without a rate the PLN row gives no price.
  TDokSprzedazy *norate = NewDok(501, "EUR");
  Dlg.RefreshData(nullptr, norate);
  Dlg.cmbSearch->setEditText("ompka");
  // A search must not interrupt the user, so a price that cannot be converted is left at 0 in
  // silence. Choosing the same row by hand, as below, does explain why.
  Dlg.SearchTick();
  EXPECT_EQ(Dlg.Cena, Currency());
  EXPECT_TRUE(Boxes.Shown.empty()) << "no row in EUR and no rate: nothing is looked for";
  ASSERT_EQ(Dlg.TowId(), b);
  // The row's id is read from the database because ChoosePrice takes a price row and not a goods.
  Dlg.ChoosePrice(Sql("select cena_id from tow_cena where towar_id=:t", {{"t", b}}).toLongLong());
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg,
            QString::fromUtf8("Nie ustalono kursu waluty w dokumencie i cena w walucie nie może "
                              "być zastosowana.\r\nMusisz wprowadzić do dokumentu kurs waluty aby "
                              "przeliczyć cenę."));
  EXPECT_EQ(Dlg.Cena, Currency());

  // A goods' rate the list does not offer (22% is switched off) is shown
  // and taken as itself, not as no rate.
  Dlg.RefreshData(nullptr, NewDok(501));
  ASSERT_LT(RateIndex("0.22"), 0);
  Dlg.cmbSearch->setEditText("Stara pompa");
  Dlg.SearchTick();
  EXPECT_EQ(Dlg.cmbStawkaVat->currentText(), "22%");
  // value_or turns "no rate selected" into 99, so the comparison fails with a readable value. The
  // gross price below confirms that the rate is also used in reckoning: 100 × 1.22 = 122.
  EXPECT_EQ(Dlg.SelectedStawka().value_or(C("99")), C("0.22"));
  EXPECT_EQ(Field(Dlg.edtBrutto), C("122"));

  // The kind forces the rate whatever the goods' rate.
  struct Case
  {
    int Typ;
    const char *Rate;
  } kinds[] = {{502, "-0.2"}, {506, "-2.2"}, {503, "-0.3"}, {505, "-3"}};
  for (const Case &k : kinds) {
    // The goods found carries 23% in the catalogue, so the codes expected here can come from the
    // document's kind alone.
    Dlg.RefreshData(nullptr, NewDok(k.Typ));
    Dlg.cmbSearch->setEditText("Pompka");
    Dlg.SearchTick();
    EXPECT_EQ(Dlg.SelectedStawka().value_or(C("99")), C(k.Rate)) << k.Typ;
  }
  // Here the exemption is set in the database before the document is made, and not on the document
  // itself as in the earlier test. Kind 501, which normally takes the goods' 23%, then gets -1.
  Db().SetBoolean("SprzedVAT", false);
  Dlg.RefreshData(nullptr, NewDok(501));
  Dlg.cmbSearch->setEditText("Pompka");
  Dlg.SearchTick();
  EXPECT_EQ(Dlg.SelectedStawka().value_or(C("99")), C("-1"));
}

TEST_F(DokTowarTest, PriceMenuListsAtMostAHundredPrices)
{
  const qint64 a = AddGoods("M", "Materiał", "m", 100);
  // One described price and then 104 more make 105 rows, five more than the menu may list. Prices
  // equal to their loop number make each later entry recognisable.
  const qint64 first =
      AddPrice(a, "12.5", true, "PLN", "0.23", "Cena hurtowa dla stałych klientów z umową roczną");
  for (int i = 1; i < 105; ++i)
    AddPrice(a, QString::number(i), false, "PLN", "0.08");
  Dlg.RefreshData(nullptr, NewDok(501));
  Dlg.cmbSearch->setEditText("Mater");
  Dlg.SearchTick();
  Dlg.BuildPriceMenu();
  const QList<QAction *> entries = Dlg.ppmPrices->actions();
  ASSERT_EQ(entries.size(), 100);
  // A menu entry carries the id of its price row, which is what ChoosePrice expects. The first
  // entry being the first row added shows the order of the list.
  EXPECT_EQ(entries[0]->data().toLongLong(), first);
  EXPECT_TRUE(entries[0]->text().startsWith("brutto: 12,50 PLN. VAT:23%. Cena hurtowa"))
      << entries[0]->text().toStdString();
  EXPECT_TRUE(entries[0]->text().endsWith("...")) << "the description is cut to 30 characters";
  EXPECT_TRUE(entries[1]->text().startsWith("netto: 1,00 PLN. VAT:8%. "))
      << entries[1]->text().toStdString();
  // Entry 0 is the described price, so entry 2 is the row made with i = 2: net 2 at 8%.
  Dlg.ChoosePrice(entries[2]->data().toLongLong());
  EXPECT_EQ(Field(Dlg.edtNetto), C("2"));
  EXPECT_EQ(Dlg.SelectedStawka(), C("0.08"));
  Dlg.ChoosePrice(-5);
  EXPECT_EQ(Field(Dlg.edtNetto), C("2")) << "a price row that is gone changes nothing";
}

TEST_F(DokTowarTest, UnitTranslationAndTheTranslatedNameStoredOnlyOnAcceptance)
{
  // The subquery takes the highest jm_id, which is the unit inserted just before, so the
  // translation is attached to it. The two statements must stay in this order.
  Conn().ExecSQL("insert into jm (tekst) values ('szt.')");
  Conn().ExecSQL("insert into jml (jm_id, jezyk, tekst) values ((select max(jm_id) from jm), "
                 "'EN', 'pcs')");
  const qint64 a = AddGoods("W1", "Wiertło", "szt.", 100);
  AddPrice(a, "20", false, "PLN", "0.23");
  Conn().ExecSQL("insert into tow_nazwa (towar_id, jezyk, nazwa) values (:t, 'EN', 'Drill')",
                 {{"t", a}});
  TDokSprzedazy *d = NewDok(501);
  // Language 4 is the one whose translations are stored under 'EN', so the texts inserted above
  // must turn up in the second name and unit.
  d->SetJezyk(4);
  Dlg.RefreshData(nullptr, d);
  EXPECT_FALSE(Dlg.grpTransl->isHidden());
  Dlg.cmbSearch->setEditText("Wiert");
  Dlg.SearchTick();
  EXPECT_EQ(Dlg.mmoNazwa2->toPlainText(), "Drill");
  EXPECT_EQ(Dlg.edtJM2->text(), "pcs");
  // Typing in a name detaches the goods, but here the dialog wrote the names itself. The two must
  // be told apart, or a search would at once drop the goods it has just found.
  EXPECT_EQ(Dlg.TowId(), a) << "filling the names keeps the goods";
  Dlg.cmbJM1->setEditText("kg");
  // Unit 2 follows unit 1 through the dictionary. It is emptied when there is no translation,
  // since "pcs" left beside "kg" would be wrong.
  EXPECT_EQ(Dlg.edtJM2->text(), "") << "no translation of kg";
  Dlg.cmbJM1->setEditText("szt.");
  EXPECT_EQ(Dlg.edtJM2->text(), "pcs");

  Dlg.mmoNazwa2->setPlainText("Drill bit");
  EXPECT_EQ(Dlg.TowId(), -1) << "the user's edit of name 2 detaches too";

  // A catalogue line with its own translation: a refused OK and then Cancel
  // leave the catalogue's name alone; an accepted one stores it.
  TTowar *t = d->Towary().NewTowar("W1", QString::fromUtf8("Wiertło"), "Drill bit", "", "szt.",
                                   "pcs", "", int(a), 1, Currency(), false, false, 0, C("0.23"),
                                   Currency(), -1, Currency(), "", "", QDate(), Currency(), false);
  const QString sql = "select nazwa from tow_nazwa where towar_id=:t and jezyk='EN'";
  Dlg.RefreshData(t, d);
  EXPECT_EQ(Dlg.TowId(), a);
  // A write made before the checks are finished would already have changed the catalogue here, and
  // Cancel would not undo it.
  Dlg.accept();
  ASSERT_EQ(Dlg.result(), QDialog::Rejected) << "no price";
  Dlg.reject();
  EXPECT_EQ(Sql(sql, {{"t", a}}).toString(), "Drill");
  // With a price the same line passes its checks, so the only thing that differs from the refused
  // attempt is acceptance itself.
  t->SetCena(C("20"));
  Dlg.RefreshData(t, d);
  Dlg.accept();
  ASSERT_EQ(Dlg.result(), QDialog::Accepted);
  EXPECT_EQ(Sql(sql, {{"t", a}}).toString(), "Drill bit");
}

// A line read from a file or stored by another program, opened and
// confirmed untouched, is given back as it holds it: no unit 2 (unit 1 only
// shown in its place, not the dictionary's translation), a quantity of five
// decimals and a GTU code the list lacks. Typed over, each is read as typed.
TEST_F(DokTowarTest, AnUntouchedLineKeepsWhatItHolds)
{
  // The dictionary does hold a translation for this unit. If loading a line filled in unit 2 as a
  // search does, "carton" would appear and the line would change without the user touching it.
  Conn().ExecSQL("insert into jm (tekst) values ('karton')");
  Conn().ExecSQL("insert into jml (jm_id, jezyk, tekst) values ((select max(jm_id) from jm), "
                 "'EN', 'carton')");
  TDokSprzedazy *d = NewDok(501);
  d->SetJezyk(4);
  TTowar *t = d->Towary().NewTowar("K1", "Karton", "Box", "", "karton", "", "", -1, 1.33333,
                                   C("10"), false, false, 0, C("0.23"), Currency(), -1, Currency(),
                                   "", "", QDate(), Currency(), false);
  t->SetGTU(14);
  Dlg.RefreshData(t, d);
  EXPECT_EQ(Dlg.edtJM2->text(), "");
  EXPECT_EQ(Dlg.edtJM2->placeholderText(), "karton");
  EXPECT_EQ(Dlg.cmbGTU->currentText(), QString::fromUtf8("14 (wartość spoza listy)"));
  // The separator is normalised before comparing, so the check does not depend on the locale. All
  // five decimals have to be shown for OK to give them back.
  EXPECT_EQ(Dlg.edtIlosc->text().replace(u'.', u','), "1,33333");
  Dlg.accept();
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join("|").toStdString();
  ASSERT_EQ(Dlg.result(), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(Dlg.Ilosc, 1.33333);
  EXPECT_EQ(Dlg.GTU, 14);
  EXPECT_EQ(Dlg.edtJM2->text(), "");

  // Asked again, the same; then the quantity typed with five decimals is
  // refused, and the listed GTU chosen is taken.
  Dlg.RefreshData(t, d);
  EXPECT_EQ(Dlg.cmbGTU->currentText(), QString::fromUtf8("14 (wartość spoza listy)"));
  Dlg.cmbGTU->setCurrentIndex(3);
  // Still five decimals, but the text is no longer the one loaded. It now counts as typed, and the
  // limit that the stored value was spared applies.
  Dlg.edtIlosc->setText(Dlg.edtIlosc->text().replace("33333", "33334"));
  // The earlier OK left Accepted behind. Resetting it makes the result checked below that of the
  // next accept() and not of the previous one.
  Dlg.setResult(QDialog::Rejected);
  Dlg.accept();
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages()[0].contains(QString::fromUtf8("\"Ilość\"")))
      << Messages()[0].toStdString();
  EXPECT_EQ(Dlg.result(), QDialog::Rejected);
  Boxes.Shown.clear();
  Dlg.edtIlosc->setText("2");
  Dlg.accept();
  ASSERT_EQ(Dlg.result(), QDialog::Accepted) << Messages().join("|").toStdString();
  EXPECT_EQ(Dlg.GTU, 3);
  EXPECT_DOUBLE_EQ(Dlg.Ilosc, 2);
}

// What issuing will store is bounded where it is typed: the document's
// amount due by its row's column, and the price of goods typed by hand by
// the catalogue's price column when issuing adds them there.
TEST_F(DokTowarTest, AmountsIssuingCannotStoreAreRefusedWhereTyped)
{
  TDokSprzedazy *d = NewDok(501);
  // AutoAddTowar belongs to the program and not to this dialog, so it is set for each case and put
  // back to false at the end.
  ProgramSettings()->AutoAddTowar = false;
  // The rows stand on both sides of two limits: 99999999.99 for a catalogue price and
  // 9999999999.99 for the amount due. 100000000 appears twice: it passes without automatic adding,
  // where no catalogue row is to be written, and is refused with it, under another field's name.
  struct Case
  {
    const char *Netto;
    bool AutoAdd;
    const char *Refused; // the message's start; empty: accepted
  } cases[] = {
      {"99999999,99", true, ""},
      {"100000000", false, ""},
      {"9999999999,99", false, ""},
      {"10000000000", false, "Liczba w polu \"Do zapłaty\" jest poza zakresem"},
      {"100000000", true, "Liczba w polu \"Cena netto\" jest poza zakresem"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Netto);
    ProgramSettings()->AutoAddTowar = c.AutoAdd;
    Dlg.RefreshData(nullptr, d);
    Dlg.mmoNazwa1->setPlainText("Statek");
    Dlg.cmbJM1->setEditText("szt.");
    SetRate("-1"); // exempt: the amount due is the price
    Dlg.edtNetto->setText(c.Netto);
    Boxes.Shown.clear();
    Dlg.setResult(QDialog::Rejected);
    Dlg.accept();
    // An empty Refused marks a case that must be accepted. The pointer itself is not null, so the
    // first character is tested.
    if (!*c.Refused) {
      EXPECT_TRUE(Messages().isEmpty()) << Messages().join("|").toStdString();
      EXPECT_EQ(Dlg.result(), QDialog::Accepted);
      continue;
    }
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].startsWith(QString::fromUtf8(c.Refused)))
        << Messages()[0].toStdString();
    EXPECT_EQ(Dlg.result(), QDialog::Rejected);
  }
  ProgramSettings()->AutoAddTowar = false;
}

// A line's symbol, unit and PKWiU are also written into the goods table and
// the unit dictionary at issuing: typed wider than the narrowest of those
// columns they are refused here, naming the field; at the length counted in
// characters they are taken; a stored line's longer text left as shown
// stands.
TEST_F(DokTowarTest, LineTextsAreBoundedByTheirNarrowestColumnWhereTyped)
{
  TDokSprzedazy *d = NewDok(501);
  // One character outside the basic plane, which takes two UTF-16 units in a QString. It tells
  // counting characters from counting size().
  const QString smile = QString::fromUtf8("😀");
  // Builds the full expected text, so the test also fixes the limit and the length that the user
  // is told, not just the fact of a refusal.
  const auto tooLong = [](const char *Field, int Max, int Given) {
    return QString::fromUtf8("Tekst w polu \"%1\" jest za długi, aby zapisać go w bazie danych: "
                             "może mieć najwyżej %2 znaków, a ma %3 znaków.")
        .arg(QString::fromUtf8(Field))
        .arg(Max)
        .arg(Given);
  };
  // Cases come just over and exactly at a limit. 29 letters and the emoji have a size() of 31 but
  // are 30 characters, so the unit fits; likewise 19 and the emoji fit the symbol's 20.
  const struct
  {
    const char *What;
    std::function<void()> Type;
    QString Refused; // empty: accepted
  } cases[] = {
      {"a unit of 59", [&] { Dlg.cmbJM1->setEditText(QString(59, 'j')); },
       tooLong("Jednostka miary", 30, 59)},
      {"a unit of 31", [&] { Dlg.cmbJM1->setEditText(QString(31, 'j')); },
       tooLong("Jednostka miary", 30, 31)},
      {"a unit of 30 ending past U+FFFF",
       [&] { Dlg.cmbJM1->setEditText(QString(29, 'j') + smile); }, QString()},
      {"a symbol of 21", [&] { Dlg.edtSymbol->setText(QString(21, 'S')); },
       tooLong("Symbol", 20, 21)},
      {"a symbol of 20 ending past U+FFFF",
       [&] { Dlg.edtSymbol->setText(QString(19, 'S') + smile); }, QString()},
      {"a PKWiU of 16", [&] { Dlg.edtPKWIU->setText(QString(16, '1')); }, tooLong("PKWiU", 15, 16)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    // Loading afresh removes the previous case's overlong text. Type runs after Valid, because
    // Valid writes the unit as well and would overwrite the one under test.
    Dlg.RefreshData(nullptr, d);
    Valid();
    c.Type();
    Boxes.Shown.clear();
    Dlg.setResult(QDialog::Rejected);
    Dlg.accept();
    if (c.Refused.isEmpty()) {
      EXPECT_TRUE(Messages().isEmpty()) << Messages().join("|").toStdString();
      EXPECT_EQ(Dlg.result(), QDialog::Accepted);
    } else {
      EXPECT_EQ(Messages(), QStringList{c.Refused});
      EXPECT_EQ(Dlg.result(), QDialog::Rejected);
    }
  }
  // A line read from a file with a unit of 59 keeps it when left as shown,
  // and is refused once it is typed over with another that long.
  TTowar *t = d->Towary().NewTowar(QString(24, 'S'), "Śruba", "", "", QString(59, 'j'), "", "", -1,
                                   1, C("10"), false, false, 0, C("0.23"), Currency(), -1,
                                   Currency(), "", "", QDate(), Currency(), false);
  Dlg.RefreshData(t, d);
  EXPECT_EQ(Dlg.cmbJM1->currentText(), QString(59, 'j'));
  Boxes.Shown.clear();
  Dlg.setResult(QDialog::Rejected);
  Dlg.accept();
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join("|").toStdString();
  EXPECT_EQ(Dlg.result(), QDialog::Accepted);
  Dlg.RefreshData(t, d);
  // Shorter than the stored unit but still over 30, so being no longer than before does not help
  // once it is edited. The symbol of 24 was not touched, and so the unit is the single field
  // named.
  Dlg.cmbJM1->setEditText(QString(58, 'k'));
  Boxes.Shown.clear();
  Dlg.setResult(QDialog::Rejected);
  Dlg.accept();
  EXPECT_EQ(Messages(), QStringList{tooLong("Jednostka miary", 30, 58)});
  EXPECT_EQ(Dlg.result(), QDialog::Rejected);
}

TEST_F(DokTowarTest, SearchHistoryKeepsTwelve)
{
  Dlg.RefreshData(nullptr, NewDok(501));
  Dlg.show();
  // Two more searches than the history keeps. None of the texts needs to find goods; searching is
  // enough to be remembered.
  for (int i = 1; i <= 14; ++i) {
    Dlg.cmbSearch->setEditText(QStringLiteral("szukane %1").arg(i));
    Dlg.SearchTick();
  }
  Dlg.reject();
  // Read after the dialog is closed. Newest comes first, so of 14 searches entries 14 down to 3
  // remain and the two oldest are gone.
  const QStringList mru = Forms().GetString("TowarSearchMRU").split("\r\n");
  ASSERT_EQ(mru.size(), 12);
  EXPECT_EQ(mru.first(), "szukane 14");
  EXPECT_EQ(mru.last(), "szukane 3");
  // Showing the dialog again lists the stored searches but leaves the edit field empty, so no old
  // text starts a search.
  Dlg.show();
  EXPECT_EQ(Dlg.cmbSearch->count(), 12);
  EXPECT_EQ(Dlg.cmbSearch->currentText(), "");
  Dlg.reject();
}

TEST_F(DokTowarTest, BrowsingTakesTheGoodsAndThePriceChosenInTheCatalogue)
{
  const qint64 a = AddGoods("B1", "Blacha", "m2", 100);
  AddPrice(a, "50", false, "PLN", "0.23");
  // The stock of 0.25 is below 1, so the quantity at the end shows that goods taken from the
  // catalogue follow the same starting rule as goods found by a search.
  const qint64 b = AddGoods("B2", "Belka", "mb", 0.25);
  AddPrice(b, "30", false, "PLN", "0.23");
  // A second price, different in rate and in kind from the first, so that taking the goods' first
  // price instead of the chosen one would be noticed.
  const qint64 second = AddPrice(b, "36.9", true, "PLN", "0.08", "promocja");
  TfrmTowary catalogue;
  // The dialog obtains the catalogue through this replaceable function. The test gives it a window
  // of its own, which it can reach into while it is open.
  TfrmDokTowar::CatalogueWindow() = [&catalogue] { return &catalogue; };
  Dlg.RefreshData(nullptr, NewDok(501));
  Dlg.cmbSearch->setEditText("Blach");
  Dlg.SearchTick();
  ASSERT_EQ(Dlg.TowId(), a);
  Db().SetBoolean("DbEnableStorage", true); // no stock browser yet: the catalogue
  bool shown = false;
  // The trigger below does not return until the catalogue is closed, so the user's part is queued
  // first and runs from the catalogue's own event loop.
  QTimer::singleShot(0, &catalogue, [&] {
    shown = catalogue.isVisible();
    EXPECT_TRUE(catalogue.TryGetCena);
    EXPECT_EQ(catalogue.SelectedTowId, a) << "starts on the line's goods";
    ASSERT_TRUE(catalogue.List().Locate("towar_id", b));
    ASSERT_TRUE(AppDataModule()->adtTowCena.Locate("cena_id", second));
    catalogue.accept();
  });
  Dlg.actBrowseStorage->trigger();
  // The hook outlives this test while the catalogue is a local variable, so the usual window is
  // put back before the local one is destroyed.
  TfrmDokTowar::CatalogueWindow() = [] { return TowaryWindow(); };
  ASSERT_TRUE(shown);
  EXPECT_EQ(Dlg.TowId(), b);
  EXPECT_EQ(Dlg.mmoNazwa1->toPlainText(), "Belka");
  EXPECT_EQ(Field(Dlg.edtBrutto), C("36.9")) << "the price chosen there";
  EXPECT_EQ(Dlg.SelectedStawka(), C("0.08"));
  EXPECT_EQ(Number(Dlg.edtIlosc), 0.25);
  // The catalogue chooses goods but no store, hence -1. Next is off because the goods did not come
  // from a search that could be continued.
  EXPECT_EQ(Dlg.TowStoreId, -1);
  EXPECT_FALSE(Dlg.actNext->isEnabled());
}

TEST_F(DokTowarTest, TheStockBrowserHookGivesTheStoreAndItsQuantity)
{
  Conn().ExecSQL("insert into storage (symbol, name, added_by) values ('M1', 'Magazyn', 1)");
  const qint64 store = Sql("select max(stor_id) from storage").toLongLong();
  const qint64 a = AddGoods("R1", "Rura", "mb", 100);
  AddPrice(a, "12", false, "PLN", "0.23");
  // The store holds 0.75 while the goods as a whole has 100. The starting quantity thus reveals
  // its source: the total would give 1, the store gives 0.75.
  Conn().ExecSQL("insert into storeprod (stor_id, prod_id, added_by, quantity) values (:s, :t, 1, "
                 "0.75)",
                 {{"s", store}, {"t", a}});
  Db().SetBoolean("DbEnableStorage", true);
  // The hook stands for a stock browser: it returns true when something was chosen and hands back
  // the goods and the store through its last two parameters.
  TfrmDokTowar::StorageBrowser() = [&](QWidget *, qint64, qint64 &tow, qint64 &st) {
    tow = a;
    st = store;
    return true;
  };
  Dlg.RefreshData(nullptr, NewDok(501));
  Dlg.actBrowseStorage->trigger();
  // Emptied because the function is shared by all dialogs and the lambda refers to local variables
  // of this test.
  TfrmDokTowar::StorageBrowser() = {};
  EXPECT_EQ(Dlg.TowId(), a);
  EXPECT_EQ(Dlg.TowStoreId, store);
  EXPECT_EQ(Number(Dlg.edtIlosc), 0.75) << "the store's quantity";
  EXPECT_EQ(Field(Dlg.edtNetto), C("12"));
}

class CalcTest : public DokTowarTest
{
protected:
  kwtest::StandIn Nbp{"nbp.py", {.Tls = true}};
  // Copied while the fixture is being constructed, which is before SetUp changes the address, so
  // it holds the settings as they were.
  TNbpSettings Saved = NbpSettings();
  void SetUp() override
  {
    PathTool().RefreshPaths();
    NbpSettings().BaseUrl = QString::fromStdString(Nbp.BaseUrl());
    NbpSettings().CaFile = QString::fromStdString(Nbp.CaFile());
  }
  void TearDown() override { NbpSettings() = Saved; }
};

TEST_F(CalcTest, OnePriceKindTwoLettersAndTheRateChecks)
{
  TfrmDokTowarCenaCalc &c = *Dlg.Calc();
  c.WalutaDokumentu = "EUR";
  c.SetWaluta("USD");
  EXPECT_FALSE(c.btnPobierz->isEnabled()) << "the document is not in PLN";
  // Called directly, past the disabled button: the handler has to refuse by itself as well.
  c.PobierzClick();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg,
            QString::fromUtf8("Nie można uzyskać kursu waluty. Dokument jest w innej walucie niż "
                              "PLN."));
  c.cmbWaluta->setEditText("us");
  EXPECT_EQ(c.cmbWaluta->currentText(), "US") << "typed letters become capitals";
  EXPECT_EQ(c.Waluta(), "US") << "read by the one rule of codes, refused at OK";
  c.cmbWaluta->setEditText("  ");
  EXPECT_EQ(c.Waluta(), "PLN") << "nothing typed";

  c.edtCenaNetto->setText("10");
  // A line has one price, either net or gross, so entering one clears the other. A net price of 0,
  // as below, is no price and clears nothing.
  c.edtCenaBrutto->setText("12,3");
  EXPECT_EQ(c.edtCenaNetto->text(), "");
  EXPECT_EQ(c.CenaBrutto(), C("12.3"));
  c.edtCenaNetto->setText("0");
  EXPECT_EQ(c.CenaBrutto(), C("12.3")) << "a net price of 0 leaves the gross one";

  // A currency that is no code of the table is refused naming the field.
  c.SetKurs(C("4"));
  for (const char *typed : {" us", "USDX", "XYZ"}) {
    Boxes.Shown.clear();
    c.cmbWaluta->setEditText(typed);
    c.accept();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_TRUE(Boxes.Shown[0].Msg.startsWith("Pole \"Waluta\":")) << typed;
    EXPECT_EQ(c.result(), QDialog::Rejected);
  }
  // Lower case and a leading blank are forgiven in a known code, so OK gets past the currency and
  // now stops at the missing rate.
  c.cmbWaluta->setEditText(" usd");
  c.SetKurs(Currency());
  Boxes.Shown.clear();
  c.accept();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg,
            QString::fromUtf8("Kurs jest nieprawidłowy. Musisz wprowadzić kurs waluty aby "
                              "przeliczyć cenę do waluty dokumentu."));
  EXPECT_EQ(c.result(), QDialog::Rejected);
}

// The day the rate holds for reads a date typed over it as typed.
TEST_F(CalcTest, TheRatesDateTypedOverTheShownOneIsReadAsTyped)
{
  TfrmDokTowarCenaCalc &c = *Dlg.Calc();
  c.show();
  kwtest::CheckTypedDates(c.dtpDataObowiazywania, QString::fromUtf8("Kurs obowiązujący w dniu"),
                          [&c] { return c.DataObowiazywania(); });
  c.hide();
}

TEST_F(CalcTest, FetchFromTheNationalBankAndConvertIntoTheRightField)
{
  // On a PLN document a price row in EUR opens the calculator at once.
  const qint64 a = AddGoods("Z1", "Zawór", "szt.", 100);
  const qint64 eurRow = AddPrice(a, "2.5", true, "EUR", "0.23");
  TDokSprzedazy *d = NewDok(501);
  d->SetDataWyst(QDate(2025, 12, 19));
  // Forcing two decimals is switched off, so the converted price can be compared with the exact
  // product further down.
  d->Stngs().SetBoolean("DokCurrConvertForce2", false);
  Dlg.RefreshData(nullptr, d);
  TfrmDokTowarCenaCalc &c = *Dlg.Calc();
  bool shown = false;
  Currency fetched;
  // The timer fires in the next event loop that runs, which is the calculator's own when it opens.
  // The search below opens no window, so the callback is still waiting then and shown stays false.
  QTimer::singleShot(0, &c, [&] {
    shown = c.isVisible();
    EXPECT_EQ(c.Waluta(), "EUR");
    EXPECT_EQ(c.CenaBrutto(), C("2.5"));
    EXPECT_TRUE(c.btnPobierz->isEnabled());
    // The day is set before fetching, as the rate asked for depends on it.
    c.SetDataObowiazywania(QDate(2025, 12, 19));
    c.btnPobierz->click();
    fetched = c.Kurs();
    EXPECT_FALSE(c.NumerTabeli().isEmpty());
    EXPECT_TRUE(c.edtTabelaWaluty->text().startsWith(c.NumerTabeli() + " ("));
    kwtest::SaveScreenshot(&c, "doktowar-calc");
    c.btnOK->click();
  });
  Dlg.cmbSearch->setEditText(QString::fromUtf8("Zaw"));
  Dlg.SearchTick();
  EXPECT_FALSE(shown) << "the search looks for PLN rows only";
  EXPECT_EQ(Dlg.Cena, Currency());
  Dlg.ChoosePrice(eurRow);
  ASSERT_TRUE(shown);
  ASSERT_GT(fetched, Currency()) << "the stand-in's rate";
  EXPECT_EQ(Dlg.PrevWaluta, "EUR");
  // The line keeps where its price came from: the foreign price, currency and rate. The rate is
  // compared with the one read while the calculator was open, so it need not be written into the
  // test.
  EXPECT_EQ(Dlg.PrevKurs, fetched);
  EXPECT_EQ(Dlg.PrevCena, C("2.5"));
  EXPECT_TRUE(Dlg.IsBrutto);
  EXPECT_EQ(Field(Dlg.edtBrutto), C("2.5") * fetched) << "four decimals kept";
  EXPECT_FALSE(Dlg.edtBrutto->isEnabled());
  EXPECT_FALSE(Dlg.edtNetto->isEnabled());

  // Typed by hand: a net price at 4.3211 gives 4 decimals, or 2 when forced.
  struct Case
  {
    bool Force2;
    const char *Text;
  } cases[] = {{false, "43,211"}, {true, "43,21"}};
  for (const Case &k : cases) {
    d->Stngs().SetBoolean("DokCurrConvertForce2", k.Force2);
    Dlg.RefreshData(nullptr, d);
    // A single shot fires once, so each round queues its own before ConvertForeignPrice opens the
    // calculator and waits for it.
    QTimer::singleShot(0, &c, [&] {
      c.SetWaluta("USD");
      c.edtCenaNetto->setText("10");
      c.SetKurs(C("4.3211"));
      c.btnOK->click();
    });
    Dlg.ConvertForeignPrice();
    EXPECT_FALSE(Dlg.IsBrutto);
    EXPECT_EQ(Dlg.edtNetto->text().replace('.', ','), QString(k.Text)) << k.Force2;
    EXPECT_EQ(Dlg.PrevWaluta, "USD");
  }
}

// Price text that does not read is refused at OK naming its field: the
// calculator stays open with the text, and no price of 0 reaches the line.
TEST_F(CalcTest, APriceThatDoesNotReadIsRefusedAtOkAndKept)
{
  TDokSprzedazy *d = NewDok(501);
  d->Stngs().SetBoolean("DokCurrConvertForce2", false);
  Dlg.RefreshData(nullptr, d);
  TfrmDokTowarCenaCalc &c = *Dlg.Calc();
  const QString tooMany =
      QString::fromUtf8("W polu \"Cena brutto\" można wpisać najwyżej 4 miejsca po przecinku.");
  // A null Message stands for the text about too many decimals, which is built above. In each row
  // one field is left empty, so the refusal can come from the filled one alone.
  const struct
  {
    const char *Netto, *Brutto, *Message;
  } refused[] = {
      {",", "", "Wpisz liczbę w polu \"Cena netto\"."},
      {"-", "", "Wpisz liczbę w polu \"Cena netto\"."},
      {"", "-,", "Wpisz liczbę w polu \"Cena brutto\"."},
      // Put in whole, as a paste the field itself would refuse.
      {"1.234,56", "", "Wpisz liczbę w polu \"Cena netto\"."},
      {"12,50 zł", "", "Wpisz liczbę w polu \"Cena netto\"."},
      {"", "1,23456", nullptr},
  };
  bool ran = false;
  // A refused OK does not close the calculator, so the whole series runs within one opening and
  // ends with an OK that is accepted.
  QTimer::singleShot(0, &c, [&] {
    ran = true;
    c.SetWaluta("USD");
    c.SetKurs(C("4"));
    for (const auto &k : refused) {
      SCOPED_TRACE(std::string(k.Netto) + " | " + k.Brutto);
      Boxes.Shown.clear();
      c.edtCenaNetto->setText(QString::fromUtf8(k.Netto));
      c.edtCenaBrutto->setText(QString::fromUtf8(k.Brutto));
      // Compared as std::string, since comparing two char pointers would compare addresses and not
      // the text.
      if (k.Netto == std::string("12,50 zł"))
        kwtest::ShotNextBox(Boxes, &c, "doktowar-calc-refused");
      c.btnOK->click();
      ASSERT_EQ(Boxes.Shown.size(), 1u);
      EXPECT_EQ(Boxes.Shown[0].Msg, k.Message ? QString::fromUtf8(k.Message) : tooMany);
      EXPECT_TRUE(c.isVisible());
      // Both texts must survive the refusal as they were entered, so the user can correct them.
      EXPECT_EQ(c.edtCenaNetto->text(), QString::fromUtf8(k.Netto));
      EXPECT_EQ(c.edtCenaBrutto->text(), QString::fromUtf8(k.Brutto));
      if (k.Netto == std::string("12,50 zł"))
        kwtest::SaveScreenshot(&c, "doktowar-calc-refused");
    }
    // Typed or pasted, the fields take a number grouped by blanks and
    // nothing else: the unit is left out, a paste with two separators is
    // refused whole.
    c.edtCenaNetto->clear();
    c.edtCenaBrutto->clear();
    kwtest::TypeKeys(c.edtCenaNetto, QString::fromUtf8("1 234,5678 zł"));
    EXPECT_EQ(c.edtCenaNetto->text(), "1 234,5678");
    // A paste with two separators goes in as it is (never a part of it) and
    // OK names it.
    c.edtCenaBrutto->insert("1.234,56");
    EXPECT_EQ(c.edtCenaBrutto->text(), "1.234,56");
    Boxes.Shown.clear();
    c.btnOK->click();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Msg, QString::fromUtf8("Wpisz liczbę w polu \"Cena brutto\"."));
    EXPECT_TRUE(c.isVisible());
    // The unreadable gross text did not clear the net price typed earlier. Once it is gone, OK
    // goes through with 1234.5678.
    c.edtCenaBrutto->clear();
    Boxes.Shown.clear();
    c.btnOK->click();
    EXPECT_TRUE(Boxes.Shown.empty());
  });
  Dlg.ConvertForeignPrice();
  // The checks above live in a callback, so without this the test could pass even if the
  // calculator had never opened.
  ASSERT_TRUE(ran);
  EXPECT_EQ(Dlg.PrevCena, C("1234.5678"));
  EXPECT_FALSE(Dlg.IsBrutto);
  // 1234.5678 × 4 = 4938.2712, with the four decimals kept because forcing to two is off.
  EXPECT_EQ(Dlg.edtNetto->text().replace('.', ','), "4938,2712");
  EXPECT_EQ(Dlg.Cena, C("4938.2712"));
}

// The line editor's own price fields: text that does not read, or with a
// fifth decimal, is no price and the close check says so; typed, the field
// takes the number grouped by blanks and leaves the unit out.
TEST_F(DokTowarTest, APriceThatDoesNotReadIsNoPrice)
{
  Dlg.RefreshData(nullptr, NewDok(501));
  // Makes all the other fields valid, so the messages below are about the price alone.
  Valid();
  const struct
  {
    bool Brutto;
    const char *Text;
    const char *Message;
  } cases[] = {
      {false, "12,50 zł", "Określ cenę netto lub brutto"},
      {true, "1.234,56", "Określ cenę netto lub brutto"},
      {false, ",", "Określ cenę netto lub brutto"},
      {true, "0,12345", "W polu \"Cena brutto\" można wpisać najwyżej 4 miejsca po przecinku."}};
  // Text that is no number counts as no price and gets the general message. A number with a fifth
  // decimal is recognised as one, so its message names the field and the limit.
  for (const auto &k : cases) {
    SCOPED_TRACE(k.Text);
    Boxes.Shown.clear();
    (k.Brutto ? Dlg.edtBrutto : Dlg.edtNetto)->setText(QString::fromUtf8(k.Text));
    Dlg.accept();
    EXPECT_EQ(Messages(), QStringList{QString::fromUtf8(k.Message)});
    EXPECT_EQ(Dlg.result(), QDialog::Rejected);
  }
  // Typed key by key: a fifth decimal stays as typed (the unit is left out)
  // and OK refuses it; four go in.
  Boxes.Shown.clear();
  Dlg.edtNetto->clear();
  kwtest::TypeKeys(Dlg.edtNetto, QString::fromUtf8("1 234,56789 zł"));
  EXPECT_EQ(Dlg.edtNetto->text(), "1 234,56789");
  Dlg.accept();
  EXPECT_EQ(Messages(),
            QStringList{QString::fromUtf8(
                "W polu \"Cena netto\" można wpisać najwyżej 4 miejsca po przecinku.")});
  EXPECT_EQ(Dlg.result(), QDialog::Rejected);
  Boxes.Shown.clear();
  // Removes the 9, the fifth decimal. What is left, 1 234,5678, reads as 1234.5678 and OK accepts
  // it without further change.
  kwtest::PressKey(Dlg.edtNetto, Qt::Key_Backspace);
  EXPECT_EQ(Dlg.edtNetto->text(), "1 234,5678");
  Dlg.accept();
  EXPECT_TRUE(Messages().isEmpty());
  EXPECT_EQ(Dlg.result(), QDialog::Accepted);
  EXPECT_EQ(Dlg.Cena, C("1234.5678"));
}

} // namespace

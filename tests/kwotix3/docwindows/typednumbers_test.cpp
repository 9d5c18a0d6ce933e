// Typed numbers of the document dialogs, typed key by key as a user types
// them, through the one reader: text that does not read, an exponent or more
// decimals than the field holds stays in the field as typed and is refused at
// OK naming the field, the dialog open and nothing taken; good values are
// taken exactly.
#include "docwindows/ui/frmdokpoz.h"
#include "docwindows/ui/frmdoktowar.h"
#include "docwindows/ui/frmdoktowarcenacalc.h"
#include "masterdata/ui/frmstawki.h"
#include "masterdata/ui/numberfield.h"
#include "support/refusalshot.h"
#include "support/screenshot.h"
#include "support/typekeys.h"

#include "linefixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using linetest::C;

// What no field of a number takes, with the words of its refusal: "" is the
// reader's "Wpisz liczbę…", "decimals" its "najwyżej N miejsca…".
struct TRefused
{
  const char *Typed;
  bool TooManyDecimals;
};
const TRefused KRefused[] = {
    {"1e3", false}, {"2,5e1", false},  {"1.234,56", false},
    {",", false},   {"0,00004", true}, {"1,23456", true},
};

class TypedNumbers : public linetest::LineTest
{
protected:
  QStringList Messages() const
  {
    QStringList l;
    for (const auto &r : Boxes.Shown)
      l << r.Msg;
    return l;
  }
  static QString U(const char *s) { return QString::fromUtf8(s); }
  static QString TooMany(const QString &caption, int d)
  {
    return QString::fromUtf8("W polu \"%1\" można wpisać najwyżej %2 miejsca po przecinku.")
        .arg(caption)
        .arg(d);
  }
  // Types the text into an emptied field, key by key.
  static void Type(QLineEdit *e, const QString &text)
  {
    e->clear();
    kwtest::TypeKeys(e, text);
  }
};

// The line editor: quantity and discount, four decimals each, by the one reader
// (the line editor's own reader took "1e3" as 1000 and "2,5e1" as 25).
TEST_F(TypedNumbers, TheLineEditorsQuantityAndDiscount)
{
  TfrmDokTowar Dlg;
  Dlg.RefreshData(nullptr, NewDok(501));
  Dlg.show();
  Dlg.mmoNazwa1->setPlainText("Usługa");
  Dlg.cmbJM1->setEditText("godz.");
  Dlg.cmbStawkaVat->setCurrentIndex(TfrmStawki::StawkaToItemsIndex(Dlg.cmbStawkaVat, C("0.23")));
  Dlg.edtNetto->setText("100");
  for (QLineEdit *field : {Dlg.edtIlosc, Dlg.edtRabat}) {
    const QString caption = field == Dlg.edtIlosc ? U("Ilość") : U("Rabat");
    for (const TRefused &k : KRefused) {
      SCOPED_TRACE(caption.toStdString() + " " + k.Typed);
      Dlg.edtIlosc->setText("1");
      Dlg.edtRabat->clear();
      Type(field, U(k.Typed));
      EXPECT_EQ(field->text(), U(k.Typed)) << "shown as typed";
      Dlg.Ilosc = -7;
      Dlg.Rabat = -7;
      Boxes.Shown.clear();
      Dlg.accept();
      EXPECT_EQ(Messages(), QStringList{k.TooManyDecimals
                                            ? TooMany(caption, 4)
                                            : U("Niepoprawna wartość w polu \"%1\"").arg(caption)});
      EXPECT_EQ(Dlg.result(), QDialog::Rejected);
      EXPECT_EQ(Dlg.focusWidget(), field);
      EXPECT_EQ(Dlg.Ilosc, -7) << "nothing taken";
      EXPECT_EQ(Dlg.Rabat, -7);
    }
  }
  // An empty quantity is no quantity; an empty discount is none.
  Dlg.edtIlosc->clear();
  Boxes.Shown.clear();
  Dlg.accept();
  EXPECT_EQ(Messages(), QStringList{U("Niepoprawna wartość w polu \"Ilość\"")});
  // Good values are taken exactly, four decimals and blanks between thousands.
  Type(Dlg.edtIlosc, "1 000,1234");
  Type(Dlg.edtRabat, "12,5");
  Boxes.Shown.clear();
  Dlg.accept();
  EXPECT_TRUE(Messages().isEmpty());
  EXPECT_EQ(Dlg.result(), QDialog::Accepted);
  EXPECT_EQ(Dlg.Ilosc, double(Currency::FromParts(1000, 1234).ToDouble()));
  EXPECT_EQ(Dlg.Rabat, 12.5);
}

// A price whose other kind, or whose value in the document's currency, no
// amount holds: the other price is left empty and OK names the field, the
// dialog open (typing it threw out of the field, which ends the program).
TEST_F(TypedNumbers, APriceBeyondWhatAnAmountHoldsOnceConverted)
{
  TfrmDokTowar Dlg;
  TDokSprzedazy *d = NewDok(501);
  d->Stngs().SetBoolean("DokCurrConvertForce2", false);
  Dlg.RefreshData(nullptr, d);
  Dlg.show();
  Dlg.mmoNazwa1->setPlainText("Usługa");
  Dlg.cmbJM1->setEditText("godz.");
  Dlg.cmbStawkaVat->setCurrentIndex(TfrmStawki::StawkaToItemsIndex(Dlg.cmbStawkaVat, C("0.23")));
  // 800 000 000 000 000 × 1,23 is beyond the most an amount holds (about
  // 922 337 203 685 477).
  Type(Dlg.edtNetto, "800000000000000");
  EXPECT_EQ(Dlg.edtNetto->text(), "800000000000000");
  EXPECT_EQ(Dlg.edtBrutto->text(), "");
  Boxes.Shown.clear();
  Dlg.accept();
  EXPECT_EQ(Messages(), QStringList{U("Liczba w polu \"Cena netto\" jest za duża.")});
  EXPECT_EQ(Dlg.result(), QDialog::Rejected);
  EXPECT_EQ(Dlg.focusWidget(), Dlg.edtNetto);
  // As a gross price an amount holds it (its net is 800 000 000 000 000 /
  // 1,23), the document's row its amount due not: refused, naming it.
  Type(Dlg.edtBrutto, "800000000000000");
  EXPECT_EQ(Dlg.edtNetto->text(), U("650406504065040,65"));
  Boxes.Shown.clear();
  Dlg.accept();
  EXPECT_EQ(Messages(),
            QStringList{U("Liczba w polu \"Do zapłaty\" jest poza zakresem, który można zapisać "
                          "w bazie danych: dozwolone są liczby od -9 999 999 999,99 do "
                          "9 999 999 999,99.")});
  EXPECT_EQ(Dlg.result(), QDialog::Rejected);
  EXPECT_EQ(Dlg.focusWidget(), Dlg.edtBrutto);

  // The calculator: 300 000 000 000 000 dollars at 4 złoty each.
  TfrmDokTowarCenaCalc &c = *Dlg.Calc();
  bool ran = false;
  QTimer::singleShot(0, &c, [&] {
    ran = true;
    c.SetWaluta("USD");
    c.SetKurs(C("4"));
    Type(c.edtCenaNetto, "300000000000000");
    Boxes.Shown.clear();
    c.btnOK->click();
    EXPECT_EQ(Messages(), QStringList{U("Liczba w polu \"Cena netto\" jest za duża.")});
    EXPECT_TRUE(c.isVisible());
    EXPECT_EQ(c.focusWidget(), c.edtCenaNetto);
    Type(c.edtCenaNetto, "200000000000000");
    Boxes.Shown.clear();
    c.btnOK->click();
    EXPECT_TRUE(Messages().isEmpty());
  });
  Dlg.ConvertForeignPrice();
  ASSERT_TRUE(ran);
  EXPECT_EQ(Dlg.Cena, C("800000000000000"));
}

// The calculator: a price in another currency. Typed key by key, "1.234,56"
// stays as typed (it became a visible "1.2345"); both prices empty is no
// price (the line's price became 0,00).
TEST_F(TypedNumbers, TheForeignPriceCalculator)
{
  TfrmDokTowar Dlg;
  TDokSprzedazy *d = NewDok(501);
  d->Stngs().SetBoolean("DokCurrConvertForce2", false);
  Dlg.RefreshData(nullptr, d);
  Dlg.edtNetto->setText("7");
  TfrmDokTowarCenaCalc &c = *Dlg.Calc();
  bool ran = false;
  QTimer::singleShot(0, &c, [&] {
    ran = true;
    c.SetWaluta("USD");
    c.SetKurs(C("4"));
    for (QLineEdit *field : {c.edtCenaNetto, c.edtCenaBrutto}) {
      const QString caption = field == c.edtCenaNetto ? U("Cena netto") : U("Cena brutto");
      for (const TRefused &k : KRefused) {
        SCOPED_TRACE(caption.toStdString() + " " + k.Typed);
        c.edtCenaNetto->clear();
        c.edtCenaBrutto->clear();
        Type(field, U(k.Typed));
        EXPECT_EQ(field->text(), U(k.Typed)) << "shown as typed";
        if (field == c.edtCenaNetto && k.Typed == std::string("1.234,56"))
          kwtest::ShotNextBox(Boxes, &c, "typednumbers-calc-refused");
        Boxes.Shown.clear();
        c.btnOK->click();
        EXPECT_EQ(Messages(),
                  QStringList{k.TooManyDecimals ? TooMany(caption, 4)
                                                : U("Wpisz liczbę w polu \"%1\".").arg(caption)});
        EXPECT_TRUE(c.isVisible());
        EXPECT_EQ(field->text(), U(k.Typed)) << "kept";
        if (field == c.edtCenaNetto && k.Typed == std::string("1.234,56"))
          kwtest::SaveScreenshot(&c, "typednumbers-calc-refused");
      }
    }
    // Both fields empty: no price to convert.
    c.edtCenaNetto->clear();
    c.edtCenaBrutto->clear();
    Boxes.Shown.clear();
    c.btnOK->click();
    EXPECT_EQ(Messages(),
              QStringList{U("Wpisz cenę w walucie w polu \"Cena netto\" lub \"Cena brutto\".")});
    EXPECT_TRUE(c.isVisible());
    EXPECT_EQ(c.focusWidget(), c.edtCenaNetto);
    // A good price is taken as typed.
    Type(c.edtCenaBrutto, "1 234,5678");
    Boxes.Shown.clear();
    c.btnOK->click();
    EXPECT_TRUE(Messages().isEmpty());
  });
  Dlg.ConvertForeignPrice();
  ASSERT_TRUE(ran);
  EXPECT_TRUE(Dlg.IsBrutto);
  EXPECT_EQ(Dlg.PrevCena, C("1234.5678"));
  EXPECT_EQ(Dlg.Cena, C("4938.2712"));
}

// The accounting note's amounts are money: grosze ("12,505" was taken).
TEST_F(TypedNumbers, TheAccountingNotesAmounts)
{
  TfrmDokPoz p;
  p.RefreshData(nullptr, 0);
  p.show();
  p.mmoTresc->setPlainText("Kara umowna");
  for (QLineEdit *field : {p.edtKwotaUzn, p.edtKwotaObc}) {
    const QString caption = field == p.edtKwotaUzn ? U("Uznaliśmy kwotę") : U("Obciążyliśmy kwotą");
    const TRefused cases[] = {{"12,505", true}, {"0,001", true}, {"1e3", false},
                              {"2,5e1", false}, {",", false},    {"1.234,56", false}};
    for (const TRefused &k : cases) {
      SCOPED_TRACE(caption.toStdString() + " " + k.Typed);
      p.edtKwotaUzn->clear();
      p.edtKwotaObc->clear();
      Type(field, U(k.Typed));
      EXPECT_EQ(field->text(), U(k.Typed));
      Boxes.Shown.clear();
      p.btnOK->click();
      EXPECT_EQ(Messages(),
                QStringList{k.TooManyDecimals ? TooMany(caption, 2)
                                              : U("Wpisz liczbę w polu \"%1\".").arg(caption)});
      EXPECT_TRUE(p.isVisible());
      EXPECT_EQ(p.focusWidget(), field);
    }
  }
  p.edtKwotaUzn->clear();
  Type(p.edtKwotaObc, "1 234,56");
  Boxes.Shown.clear();
  p.btnOK->click();
  EXPECT_TRUE(Messages().isEmpty());
  EXPECT_FALSE(p.isVisible());
  EXPECT_EQ(p.result(), QDialog::Accepted);
  EXPECT_EQ(p.KwotaObc, C("1234.56"));
  EXPECT_EQ(p.KwotaUzn, Currency());
}

} // namespace

// The number fields of the dictionary dialogs, typed into key by key: each
// takes what a number of its kind is made of and nothing else.
#include "kwotix3/masterdata/dictfixture.h"
#include "masterdata/ui/frmkontrprop.h"
#include "masterdata/ui/frmkurs.h"
#include "masterdata/ui/frmstawki.h"
#include "masterdata/ui/frmtowcena.h"
#include "masterdata/ui/frmtowprop.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using NumberFields = dicttest::DictTest;

TEST_F(NumberFields, EachTakesOnlyWhatItsNumberIsMadeOf)
{
  TfrmKontrProp kontr;
  TfrmTowProp tow;
  TfrmTowCena cena;
  TfrmStawProp stawka;
  TfrmKurs kurs;
  const struct
  {
    const char *Name;
    QLineEdit *Field;
    const char *Typed, *Kept;
  } cases[] = {
      // Whole days: no separator, no sign, no unit.
      {"termin", kontr.edtTermin, "-1a4,5 dni", "145 "},
      // Up to four decimals, a sign for a stored negative one, no percent sign.
      {"rabat", kontr.edtRabat, "-1a2,34567 %", "-12,3456"},
      {"rabat blanks", kontr.edtRabat, "1 000.5", "1 000.5"},
      // Quantities: any decimals and a shortage.
      {"ilosc", tow.edtIlosc, "-2,123456 kg", "-2,123456"},
      {"limit", tow.edtLimit, "1x0.5.5", "10.55"},
      {"netto", cena.edtNetto, "1 234,56789 zł", "1 234,5678"},
      {"brutto", cena.edtBrutto, "12.5e3", "12.53"},
      {"stawka", stawka.edtStawka, "0,23%", "0,23"},
      {"kurs", kurs.edtKurs, "-4,23456 PLN", "4,2345"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NE(c.Field->validator(), nullptr);
    c.Field->clear();
    dicttest::TypeText(c.Field, QString::fromUtf8(c.Typed));
    EXPECT_EQ(c.Field->text(), QString::fromUtf8(c.Kept));
  }
}

} // namespace

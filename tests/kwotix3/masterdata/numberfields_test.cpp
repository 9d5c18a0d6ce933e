// The number fields of the dictionary dialogs, typed into key by key: each
// keeps what a number is typed with, as it was typed (OK judges it), and
// nothing else; the validator's bounds, one step each side.
#include "kwotix3/masterdata/dictfixture.h"
#include "masterdata/ui/frmkontrprop.h"
#include "masterdata/ui/frmkurs.h"
#include "masterdata/ui/frmstawki.h"
#include "masterdata/ui/frmtowcena.h"
#include "masterdata/ui/frmtowprop.h"
#include "masterdata/ui/numberfield.h"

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
      // No key that changes what the rest means is dropped: a sign, a
      // separator, a decimal too many, an exponent stay for OK to refuse;
      // units, letters and a blank after the separator do not go in.
      {"termin", kontr.edtTermin, "-1a4,5 dni", "-14,5"},
      {"rabat", kontr.edtRabat, "-1a2,34567 %", "-12,34567"},
      {"rabat blanks", kontr.edtRabat, "1 000.5", "1 000.5"},
      {"ilosc", tow.edtIlosc, "-2,123456 kg", "-2,123456"},
      {"limit", tow.edtLimit, "1x0.5.5", "10.5.5"},
      {"netto", cena.edtNetto, "1 234,56789 zł", "1 234,56789"},
      {"brutto", cena.edtBrutto, "12.5e3", "12.5e3"},
      {"stawka", stawka.edtStawka, "0,23%", "0,23"},
      {"kurs", kurs.edtKurs, "-4,23456 PLN", "-4,23456"},
      // The minus sign U+2212 is kept as the minus it is, never its digits
      // alone.
      {"rabat minus sign", kontr.edtRabat, "\u22125,5", "\u22125,5"},
      {"netto minus sign", cena.edtNetto, "\u22121 234,5", "\u22121 234,5"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NE(c.Field->validator(), nullptr);
    c.Field->clear();
    dicttest::TypeText(c.Field, QString::fromUtf8(c.Typed));
    EXPECT_EQ(c.Field->text(), QString::fromUtf8(c.Kept));
  }
}

// The validator's bound, one step each side, for every number of decimals a
// field holds: d decimals are acceptable; d + 1 stay as typed for OK to refuse
// (a field read at OK) or are not typed in (a field written at once).
TEST(NumberValidator, DecimalsUpToTheFieldsBoundAndOneMore)
{
  for (int d = 0; d <= KNumberDecimalsMax; ++d) {
    for (TNumberEntry entry : {TNumberEntry::CheckedAtOk, TNumberEntry::WrittenAtOnce}) {
      SCOPED_TRACE(std::to_string(d) +
                   (entry == TNumberEntry::CheckedAtOk ? " at OK" : " at once"));
      const TNumberValidator v(d, false, entry);
      QString fits = d == 0 ? QString("12") : "1," + QString(d, '7');
      QString over = "1," + QString(d + 1, '7');
      int pos = 0;
      EXPECT_EQ(v.validate(fits, pos), QValidator::Acceptable);
      EXPECT_EQ(v.validate(over, pos), entry == TNumberEntry::CheckedAtOk ? QValidator::Intermediate
                                                                          : QValidator::Invalid);
    }
  }
  // Outside 0..4: four, the most a number of the program holds.
  for (int d : {-1, 5}) {
    const TNumberValidator v(d, true);
    QString four = "0,0001", five = "0,00001";
    int pos = 0;
    EXPECT_EQ(v.validate(four, pos), QValidator::Acceptable) << d;
    EXPECT_EQ(v.validate(five, pos), QValidator::Intermediate) << d;
  }
  // A minus where none is taken: shown for OK to refuse, or not typed in.
  QString minus = "-3";
  int pos = 0;
  EXPECT_EQ(TNumberValidator(2, false).validate(minus, pos), QValidator::Intermediate);
  EXPECT_EQ(TNumberValidator(2, false, TNumberEntry::WrittenAtOnce).validate(minus, pos),
            QValidator::Invalid);
  EXPECT_EQ(TNumberValidator(2, true).validate(minus, pos), QValidator::Acceptable);
  QString sign = QString(QChar(0x2212)) + "3";
  EXPECT_EQ(TNumberValidator(2, false).validate(sign, pos), QValidator::Intermediate);
  EXPECT_EQ(TNumberValidator(2, false, TNumberEntry::WrittenAtOnce).validate(sign, pos),
            QValidator::Invalid);
  EXPECT_EQ(TNumberValidator(2, true).validate(sign, pos), QValidator::Acceptable);
  EXPECT_EQ(TNumberValidator(2, true, TNumberEntry::WrittenAtOnce).validate(sign, pos),
            QValidator::Acceptable);
}

} // namespace

// Every box that keeps a stored value its list lacks, set as its window sets
// it, again and again and in every order: the value is what the box shows
// and reads back each time.
#include "core/ui/keepcombo.h"
#include "kwotix3/masterdata/dictfixture.h"
#include "masterdata/gtu.h"
#include "masterdata/ui/frmstawki.h"
#include "masterdata/ui/storagecombo.h"
#include "shell/taxoffices.h"
#include "shell/ui/countrycombo.h"

#include <QComboBox>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Puts combo boxes of four kinds through one table-driven routine. Each TCaller bundles the
// functions that fill, set and read a box with four values, and RunSequence replays the same
// series of sets on a fresh box, comparing what is read back and how many rows the list has. The
// fixture adds nothing to DictTest but a suite name. The test body prepares the database first,
// because the VAT and store boxes are filled after it, then runs the callers in turn.
class KeepingBoxes : public dicttest::DictTest
{
};

struct TCaller
{
  const char *Name;
  std::function<void(QComboBox &)> Fill;
  std::function<void(QComboBox &, const QVariant &)> Set;
  // Has to return the value in the same QVariant form as A, A2, B and C, since RunSequence
  // compares the two directly.
  std::function<QVariant(const QComboBox &)> Read;
  // A listed value, a second one, two the list lacks.
  QVariant A, A2, B, C;
};

// The sequence: A, B (lacking), B again, A, C (lacking), A2, C, B.
void RunSequence(const TCaller &c)
{
  QComboBox box;
  c.Fill(box);
  // Taken before a value is set, so it counts the list alone; the later counts are measured
  // against it.
  const int listed = box.count();
  const QVariant steps[] = {c.A, c.B, c.B, c.A, c.C, c.A2, c.C, c.B};
  int n = 0;
  for (const QVariant &v : steps) {
    c.Set(box, v);
    ++n;
    EXPECT_EQ(c.Read(box), v) << c.Name << " step " << n << " " << v.toString().toStdString();
    EXPECT_GE(box.currentIndex(), 0) << c.Name << " step " << n;
    // A lacking value may add one row and no more. Steps 7 and 8 set C and then B with no listed
    // value between, and the count must still be listed + 1, so the row kept for C has to give
    // way.
    const bool lacking = v == c.B || v == c.C;
    EXPECT_EQ(box.count(), listed + (lacking ? 1 : 0)) << c.Name << " step " << n;
  }
}

TEST_F(KeepingBoxes, EveryCallersListKeepsAValueAnyNumberOfTimesInAnyOrder)
{
  Conn().ExecSQL("insert into storage (stor_id, symbol, name, currency, added_by) values "
                 "(1, 'MAG', 'Magazyn główny', 'PLN', 1), (2, 'HUR', 'Hurtownia', 'PLN', 1)");
  // The rate 0.08 stays in the table but drops out of the list, which makes it this box's B. The
  // dataset is refreshed before the box is filled from it.
  Conn().ExecSQL("update vat set enabled = 0 where stawka = 0.08");
  App->adtVat.Refresh();
  // Rates travel as raw integers, so they are compared exactly: 0.08 is FromParts(0, 800).
  auto rate = [](const QVariant &v) { return Currency::FromRaw(v.toLongLong()); };
  auto raw = [](Currency c) { return QVariant(qlonglong(c.Raw())); };
  const TCaller callers[] = {
      {"VAT rate", [](QComboBox &b) { TfrmStawki::PrepareStawkaCombo(&b, false, 0); },
       [&](QComboBox &b, const QVariant &v) { TfrmStawki::SelectStawkaKeeping(&b, rate(v)); },
       [&](const QComboBox &b) { return raw(TfrmStawki::ItemIndexToStawka(&b, b.currentIndex())); },
       raw(Currency::FromParts(0, 2300)), raw(Currency::FromParts(0, 500)),
       raw(Currency::FromParts(0, 800)), raw(Currency::FromParts(0, 1500))},
      {"country",
       [](QComboBox &b) {
         for (const TCountry &c : Countries())
           b.addItem(c.Text());
       },
       [](QComboBox &b, const QVariant &v) { SelectCountryKeeping(&b, v.toString()); },
       [](const QComboBox &b) { return QVariant(b.currentText().left(2)); }, QString("DE"),
       QString("PL"), QString("XI"), QString("EL")},
      {"numbered list (GTU)",
       [](QComboBox &b) {
         QStringList l;
         FillGtuList(l);
         b.addItems(l);
       },
       [](QComboBox &b, const QVariant &v) { SelectNumberKeeping(&b, v.toInt()); },
       [](const QComboBox &b) { return QVariant(NumberKeeping(&b)); }, 3, 0, 14, 99},
      {"store", [](QComboBox &b) { PrepareStorageCombo(&b); },
       [](QComboBox &b, const QVariant &v) { SetCmbStore(&b, v.toLongLong()); },
       [](const QComboBox &b) { return QVariant(b.currentData().toLongLong()); }, qlonglong(2),
       qlonglong(1), qlonglong(9), qlonglong(12)},
  };
  for (const TCaller &c : callers)
    RunSequence(c);
}

} // namespace

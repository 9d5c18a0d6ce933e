/*
 * Checks that the settings screens and the stores behind them agree: tax office and country lists,
 * the main settings dialog, the value inspector, the setup wizard and the wizard component it runs
 * on. Tests on the fixture start the program with a database and follow a round trip: put values
 * into the database list, the registry list or the older settings object, build a dialog that
 * loads them, change controls, save, and read the stores again. A dialog reads the stores when it
 * is constructed, so values have to be stored first. Message boxes are recorded by the fixture,
 * which lets refusals be checked by their text. The remaining tests work on the code lists,
 * in-memory settings or bare widgets.
 */
#include "core/dbsettingsmanager.h"
#include "core/exception.h"
#include "core/pathtool.h"
#include "core/settings.h"
#include "core/user.h"
#include "platform/registry.h"
#include "platform/secretbox.h"
#include "shell/appstartup.h"
#include "shell/picturefiles.h"
#include "shell/protectedsettings.h"
#include "shell/qttranslations.h"
#include "shell/settingvaluetext.h"
#include "shell/taxoffices.h"
#include "shell/ui/frmmain.h"
#include "shell/ui/frmsettings.h"
#include "shell/ui/frmsettingsbrowser.h"
#include "shell/ui/frmsettwizard.h"
#include "shell/ui/jswizard.h"
#include "shelltest.h"
#include "support/datefield.h"
#include "support/jpkschema.h"
#include "support/privatekeyring.h"
#include "support/queuedsteps.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"
#include "support/typekeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>

#include <cstdlib>
#include <map>
#include <set>

namespace {

using TStore = TfrmSettings::TStore;
using TKind = TfrmSettings::TKind;

TEST(TaxOffices, AllOfficesInAscendingUniqueCodeOrder)
{
  const auto &l = TaxOffices();
  ASSERT_EQ(l.size(), 401u);
  // A strict comparison of neighbours covers order and uniqueness in one pass, since a repeated
  // code would be equal to the one before it.
  for (size_t i = 1; i < l.size(); ++i)
    EXPECT_LT(l[i - 1].Code, l[i].Code) << i;
  const std::pair<int, const char *> telling[] = {
      {202, "Urząd Skarbowy w Bolesławcu"},
      {271, "Dolnośląski Urząd Skarbowy we Wrocławiu"},
      {1435, "Pierwszy Urząd Skarbowy Warszawa - Śródmieście"},
      {1471, "Pierwszy Mazowiecki Urząd Skarbowy w Warszawie"},
      {1473, "Trzeci Mazowiecki Urząd Skarbowy w Radomiu"},
      {2472, "Drugi Śląski Urząd Skarbowy w Bielsku - Białej"},
      {3072, "Drugi Wielkopolski Urząd Skarbowy w Kaliszu"},
      {3271, "Zachodniopomorski Urząd Skarbowy w Szczecinie"}};
  // ASSERT stops the test on a missing code, because the -1 returned for it would otherwise be
  // used as an index into the list.
  for (const auto &[code, name] : telling) {
    const int i = TaxOfficeIndex(code);
    ASSERT_GE(i, 0) << code;
    EXPECT_EQ(l[size_t(i)].Name, QString::fromUtf8(name));
  }
  EXPECT_EQ(l.front().Code, 202);
  // The two lookups have different values for "none": an index outside the 401 rows (-1 or 401, as
  // 400 is the last) gives code 0, while a code not in the list gives index -1.
  EXPECT_EQ(TaxOfficeCode(-1), 0);
  EXPECT_EQ(TaxOfficeCode(0), 202);
  EXPECT_EQ(TaxOfficeCode(400), 3271);
  EXPECT_EQ(TaxOfficeCode(401), 0);
  EXPECT_EQ(TaxOfficeIndex(9999), -1);
  // Every voivodeship's local offices from 02, then those from 71.
  for (const TTaxOffice &o : l) {
    // The code is taken apart in hundreds: 1471 gives 14, which is even, and 71, which falls in
    // the upper band. An ending of 00, 01 or 50 to 70 would fail.
    EXPECT_EQ((o.Code / 100) % 2, 0) << o.Code;
    EXPECT_TRUE(o.Code % 100 >= 2 && (o.Code % 100 <= 49 || o.Code % 100 >= 71)) << o.Code;
    EXPECT_TRUE(o.Name.contains("Urząd Skarbowy")) << o.Code;
  }
}

// Every row against the tax-office code lists of the shipped JPK schemas:
// an office a JPK file can name is in each list under its own name, the one
// marked outside them is in none, and nothing of the lists is missing.
TEST(TaxOffices, EveryRowAgainstTheCodeListsOfTheShippedJpkSchemas)
{
  // Names are compared after folding, since the table and the schemas may differ in case and in
  // blanks around a hyphen: "Bielsku - Białej" and "BIELSKU-BIAŁEJ" both become "BIELSKU-BIAŁEJ".
  const auto folded = [](QString name) {
    return name.toUpper().replace(QRegularExpression(" *- *"), "-").simplified();
  };
  // Captures the four-digit code and the documentation text after it. An entry laid out
  // differently does not match and is silently passed over, which is why the number of entries is
  // checked before any comparison.
  const QRegularExpression entry(
      "<xsd:enumeration value=\"(\\d{4})\">\\s*<xsd:annotation>\\s*<xsd:documentation>([^<]*)<");
  for (const char *file : {"KodyUrzedowSkarbowych_v5-0E.xsd", "KodyUrzedowSkarbowych_v6-0E.xsd",
                           "KodyUrzedowSkarbowych_v7-0E.xsd", "KodyUrzedowSkarbowych_v8-0E.xsd"}) {
    SCOPED_TRACE(file);
    QFile f(QString::fromStdString((kwtest::JpkDir() / file).string()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Built anew for each schema, because the comparison below empties it.
    std::map<int, QString> listed;
    for (auto it = entry.globalMatch(QString::fromUtf8(f.readAll())); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      listed[m.captured(1).toInt()] = m.captured(2);
    }
    // With 400 entries here and 401 rows in the table, exactly one row can be without a partner,
    // provided that all the others match.
    ASSERT_EQ(listed.size(), 400u);
    std::vector<int> outside;
    for (const TTaxOffice &o : TaxOffices()) {
      const auto it = listed.find(o.Code);
      // The flag in the table has to agree with the schema in both directions: a listed office
      // marked as outside fails just as an unlisted one marked as inside does.
      EXPECT_EQ(it != listed.end(), o.InJPKCodeList) << o.Code;
      if (it == listed.end()) {
        outside.push_back(o.Code);
        EXPECT_FALSE(TaxOfficeOutsideJPK(o.Code).isEmpty()) << o.Code;
        continue;
      }
      EXPECT_EQ(folded(o.Name), folded(it->second)) << o.Code;
      EXPECT_TRUE(TaxOfficeOutsideJPK(o.Code).isEmpty()) << o.Code;
      // Matched entries are taken out, so whatever is left after the loop is an office the schema
      // has and the table lacks.
      listed.erase(it);
    }
    EXPECT_EQ(outside, std::vector<int>{3024});
    // The message part is evaluated only when the check fails, that is, when the map is not empty,
    // so begin() can be dereferenced here.
    EXPECT_TRUE(listed.empty()) << listed.begin()->first;
  }
  EXPECT_EQ(TaxOfficeOutsideJPK(3024),
            "Urząd skarbowy „Urząd Skarbowy Poznań - Rataje” (kod 3024) nie występuje w urzędowym "
            "wykazie kodów urzędów skarbowych plików JPK.");
  EXPECT_EQ(TaxOfficeOutsideJPK(202), "");
  // Code 0 is what TaxOfficeCode gives for no selection, so it yields no warning, unlike a code
  // such as 9999 that is set but unknown.
  EXPECT_EQ(TaxOfficeOutsideJPK(0), "");
  EXPECT_EQ(TaxOfficeOutsideJPK(9999), "Kod urzędu skarbowego 9999 nie występuje w urzędowym "
                                       "wykazie kodów urzędów skarbowych plików JPK.");
}

TEST(Countries, TwoLetterCodesOnceEachInPolishOrderWithPolandOffered)
{
  const auto &l = Countries();
  ASSERT_EQ(l.size(), 249u);
  std::set<QString> codes;
  for (const TCountry &c : l) {
    EXPECT_EQ(c.Code.size(), 2);
    EXPECT_EQ(c.Code, c.Code.toUpper());
    // insert() reports false for a code already in the set, which is how a duplicate shows up.
    EXPECT_TRUE(codes.insert(c.Code).second) << c.Code.toStdString();
  }
  EXPECT_EQ(l[size_t(CountryIndex("PL"))].Text(), "PL  Polska");
  EXPECT_EQ(CountryIndex("de"), CountryIndex("DE"));
  EXPECT_EQ(CountryIndex("XX"), -1);
  // Polish letters sort after their base letters.
  EXPECT_LT(CountryIndex("LU"), CountryIndex("LV")); // Luksemburg < Łotwa
  // SZ stands before SH although the codes themselves sort the other way round, so this pair shows
  // that the list is ordered by name and not by code.
  EXPECT_LT(CountryIndex("SZ"), CountryIndex("SH")); // Suazi < Święta Helena
  EXPECT_LT(CountryIndex("AF"), CountryIndex("ZW"));
}

// Gives each test a started program with a database, short access to its three stores, and a
// recorder for message boxes. The accessors look the stores up on every call, so they stay usable
// after a test has replaced S by a new start.
class SettingsDialogTest : public kwtest::HomeTest
{
protected:
  std::unique_ptr<TAppStartup> S = kwtest::StartWithDatabase();
  // Dereferences a pointer that is null once the database has been closed, so it must not be
  // called after CloseDatabase().
  TDBSettings &Db() { return *S->Settings().DbMain(); }
  // Works without a database too; the test that closes it still reads this store.
  TRegSettings &Reg() { return S->Settings().RegMain(); }
  // Goes through the program-wide object and not through S, which makes it the same object the
  // dialogs work on.
  TSettings &Old() { return *ProgramSettings(); }
  kwtest::ScriptedMessages Boxes;
};

// A value unlike the control's current one, within its range.
int OtherInt(QWidget *w)
{
  // A spin box starting at 10 gives 11, or 12 if it already stands at 11. The range therefore
  // needs at least three values for the result to be both different and allowed.
  if (auto *s = qobject_cast<QSpinBox *>(w))
    return s->value() == s->minimum() + 1 ? s->minimum() + 2 : s->minimum() + 1;
  // Whatever is not a spin box is taken to be a combo box with two entries or more; the cast is
  // not checked, so callers pass number controls only.
  auto *c = qobject_cast<QComboBox *>(w);
  return c->currentIndex() == 1 ? 0 : 1;
}

// Walks the dialog's own binding table, so a control that is bound later is covered without a
// change here. Expected values are mostly read back from the stores or the controls instead of
// being listed.
TEST_F(SettingsDialogTest, EveryControlLoadsFromAndSavesToItsKey)
{
  // A family that is really installed, as the font box has to show it again under the same name.
  // The fixed name is used only if the system reports no families.
  const QString font = QFontDatabase::families().value(0, "Liberation Sans");
  // 1. Distinct values in the stores.
  {
    // This dialog lends its bindings and the ranges of its controls. It loaded the old values, so
    // it cannot serve for the check in step 2.
    TfrmSettings probe;
    for (const auto &b : probe.Bindings()) {
      SCOPED_TRACE(b.Key.toStdString());
      // Colours and margins have no single plain value to alter here; known ones are assigned
      // after the loop.
      if (b.Kind == TKind::Color || b.Kind == TKind::Margin)
        continue;
      if (b.Store == TStore::Old) {
        // A binding to the older object carries a pointer to one of its members, and the pointer
        // that is set tells the type of the value.
        if (b.OldBool)
          Old().*b.OldBool = !(Old().*b.OldBool);
        else if (b.OldInt)
          Old().*b.OldInt = OtherInt(b.Control);
        else if (b.OldString)
          Old().*b.OldString = b.Key == "FontName" ? font : "v-" + b.Key;
        continue;
      }
      // The cast gives both arms of the conditional a common type, so the database and the
      // registry lists are written through their shared base.
      TVariableList &l = b.Store == TStore::DbMain ? static_cast<TVariableList &>(Db()) : Reg();
      // An inverted switch is flipped in the store like a plain one; the inversion lies between
      // store and control and is checked in step 2.
      if (b.Kind == TKind::Bool || b.Kind == TKind::BoolInverted)
        l.SetBoolean(b.Key, !l.GetBoolean(b.Key));
      else if (b.Kind == TKind::Int)
        l.SetInteger(b.Key, OtherInt(b.Control));
      else
        l.SetString(b.Key, "v-" + b.Key + "-ż");
    }
    // The dialog binds positions 1 and 3. They get different numbers, so two margins swapped on
    // loading would be noticed.
    Old().PageMargin = {15, 21, 15, 33};
    Old().LinesColor = 0x123456;
  }
  // 2. A new dialog shows them.
  TfrmSettings dlg;
  ASSERT_TRUE(dlg.HasDatabase());
  int checked = 0;
  for (const auto &b : dlg.Bindings()) {
    SCOPED_TRACE(b.Key.toStdString());
    QWidget *c = b.Control;
    if (b.Kind == TKind::Margin) {
      EXPECT_EQ(qobject_cast<QDoubleSpinBox *>(c)->value(), b.MarginIndex == 1 ? 21 : 33);
      continue;
    }
    if (b.Kind == TKind::Color) {
      if (b.Key == "LinesColor") {
        // The control keeps its colour in a dynamic property. Of the colours only this one was
        // given a known value above, hence the check by key.
        EXPECT_EQ(c->property("color").toInt(), 0x123456);
      }
      continue;
    }
    ++checked;
    if (b.Store == TStore::Old) {
      if (b.OldBool) {
        // The control is compared with the member it is bound to, whose value was flipped in step
        // 1 and so differs from what the probe dialog loaded.
        EXPECT_EQ(qobject_cast<QCheckBox *>(c)->isChecked(), Old().*b.OldBool);
      } else if (b.OldInt) {
        EXPECT_EQ(qobject_cast<QSpinBox *>(c) ? qobject_cast<QSpinBox *>(c)->value()
                                              : qobject_cast<QComboBox *>(c)->currentIndex(),
                  Old().*b.OldInt);
      } else if (auto *f = qobject_cast<QFontComboBox *>(c)) {
        EXPECT_EQ(f->currentFont().family(), font);
      }
      continue;
    }
    TVariableList &l = b.Store == TStore::DbMain ? static_cast<TVariableList &>(Db()) : Reg();
    // Step 1 flipped this switch on its own, but the dialog clears it when the seller is exempt
    // from VAT. In that state the control deliberately differs from the stored value.
    if (b.Key == "SprzedVATMP" && !Db().GetBoolean("SprzedVAT")) {
      EXPECT_FALSE(qobject_cast<QCheckBox *>(c)->isChecked()); // exempt: no small taxpayer
    } else if (b.Kind == TKind::Bool) {
      EXPECT_EQ(qobject_cast<QCheckBox *>(c)->isChecked(), l.GetBoolean(b.Key));
    } else if (b.Kind == TKind::BoolInverted) {
      EXPECT_EQ(qobject_cast<QCheckBox *>(c)->isChecked(), !l.GetBoolean(b.Key));
    } else if (b.Kind == TKind::Int) {
      EXPECT_EQ(qobject_cast<QSpinBox *>(c) ? qobject_cast<QSpinBox *>(c)->value()
                                            : qobject_cast<QComboBox *>(c)->currentIndex(),
                l.GetInteger(b.Key));
    } else if (auto *e = qobject_cast<QLineEdit *>(c)) {
      EXPECT_EQ(e->text(), l.GetString(b.Key));
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(c)) {
      EXPECT_EQ(m->toPlainText(), l.GetString(b.Key));
    } else {
      // What is left is an editable list, which stands for its text and not for an index.
      EXPECT_EQ(qobject_cast<QComboBox *>(c)->currentText(), l.GetString(b.Key));
    }
  }
  // Keeps the loop from passing with little to check, for instance if the binding table came back
  // nearly empty. Margins and colours are not counted, as they leave the loop earlier.
  EXPECT_GT(checked, 80);

  // 3. Changed controls go back to their keys.
  for (const auto &b : dlg.Bindings()) {
    QWidget *c = b.Control;
    // The order of the casts matters: QFontComboBox derives from QComboBox, so it has to be
    // caught, and left alone, before the general case. A spin box at its maximum goes to its
    // minimum, as adding one there would change nothing.
    if (auto *x = qobject_cast<QCheckBox *>(c))
      x->setChecked(!x->isChecked());
    else if (auto *s = qobject_cast<QSpinBox *>(c))
      s->setValue(s->value() == s->maximum() ? s->minimum() : s->value() + 1);
    else if (auto *d = qobject_cast<QDoubleSpinBox *>(c))
      d->setValue(d->value() + 1);
    else if (auto *e = qobject_cast<QLineEdit *>(c))
      e->setText("n-" + b.Key);
    else if (auto *m = qobject_cast<QPlainTextEdit *>(c))
      m->setPlainText("n-" + b.Key);
    else if (qobject_cast<QFontComboBox *>(c))
      ;
    else if (auto *cb = qobject_cast<QComboBox *>(c)) {
      // A fixed list goes to entry 1 from entry 0 and to entry 0 from anywhere else, so its index
      // changes whichever entry was current.
      if (cb->isEditable())
        cb->setEditText("n-" + b.Key);
      else
        cb->setCurrentIndex(cb->currentIndex() == 0 ? 1 : 0);
    }
  }
  ASSERT_TRUE(dlg.SaveValues());
  // A separate read-only handle on the registry key, so the checks below see what was written and
  // not just what the settings object holds in memory.
  TRegistry older;
  ASSERT_TRUE(older.OpenKeyReadOnly(TSettings::RegistryKey));
  for (const auto &b : dlg.Bindings()) {
    SCOPED_TRACE(b.Key.toStdString());
    QWidget *c = b.Control;
    if (b.Store == TStore::Old) {
      if (b.OldBool && b.Key != "SellerOnRight" && older.ValueExists(b.Key)) {
        EXPECT_EQ(Old().*b.OldBool, qobject_cast<QCheckBox *>(c)->isChecked());
      }
      if (b.Kind == TKind::Margin) {
        EXPECT_DOUBLE_EQ(Old().PageMargin[size_t(b.MarginIndex)],
                         qobject_cast<QDoubleSpinBox *>(c)->value());
      }
      continue;
    }
    TVariableList &l = b.Store == TStore::DbMain ? static_cast<TVariableList &>(Db()) : Reg();
    // Compared with the control as it stands now and not with a value noted in step 3, because
    // some switches change others when they are toggled.
    if (b.Kind == TKind::Bool) {
      EXPECT_EQ(l.GetBoolean(b.Key), qobject_cast<QCheckBox *>(c)->isChecked());
    } else if (b.Kind == TKind::BoolInverted) {
      EXPECT_EQ(l.GetBoolean(b.Key), !qobject_cast<QCheckBox *>(c)->isChecked());
    } else if (b.Kind == TKind::String) {
      EXPECT_EQ(l.GetString(b.Key), "n-" + b.Key);
    }
  }
  // The older object was written to the registry at once.
  EXPECT_EQ(older.ReadInteger("DbfRestrInterval"), Old().DbfRestrInterval);
  // And the database holds the new values after a restart.
  const bool storage = Db().GetBoolean("DbEnableStorage");
  // The old instance has to be gone first. A plain assignment would start the second one while the
  // first still had the database open.
  S.reset();
  S = kwtest::StartWithDatabase();
  EXPECT_EQ(Db().GetBoolean("DbEnableStorage"), storage);
  EXPECT_EQ(Db().GetString("SprzedNIP"), "n-SprzedNIP");
}

// Shown text and stored text are separate things here: the dialog may present " pl " as Poland,
// but only a choice by the user may replace the stored characters.
TEST_F(SettingsDialogTest, CountryAndTaxOfficeAreMatchedWithoutCaseAndKeptUnlessChanged)
{
  struct Case
  {
    const char *Stored;
    const char *Shown; // a code the list lacks is shown as it is
  };
  // Twice each, as a user opens the dialog again.
  for (const Case &c :
       {Case{"de", "DE  Niemcy"}, Case{"PL", "PL  Polska"}, Case{"EL", "EL"}, Case{"XI", "XI"},
        // Older data: a code with blanks or in mixed case is the code; a
        // text that is no code is shown as it is stored.
        Case{" pl ", "PL  Polska"}, Case{"Pl", "PL  Polska"}, Case{"PL\u200B", "PL  Polska"},
        Case{"Polska", "Polska"}}) {
    SCOPED_TRACE(c.Stored);
    Db().SetString("SprzedKodKraju", c.Stored);
    Db().SetInteger("SprzedUrzadSkarbowy", 9999);
    // The second run loads what the first one saved. A save that tidied " pl " into "PL" would
    // fail the comparison with the stored text in either run.
    for (int run = 0; run < 2; ++run) {
      TfrmSettings dlg;
      EXPECT_EQ(dlg.cmbKraj->currentText(), c.Shown);
      EXPECT_EQ(dlg.cmbUrzad->currentText(), "9999");
      ASSERT_TRUE(dlg.SaveValues());
      EXPECT_EQ(Db().GetString("SprzedKodKraju"), c.Stored); // untouched: as stored
      EXPECT_EQ(Db().GetInteger("SprzedUrzadSkarbowy"), 9999);
    }
  }
  Db().SetInteger("SprzedUrzadSkarbowy", 1435);
  TfrmSettings dlg;
  EXPECT_EQ(dlg.cmbUrzad->currentText(), "Pierwszy Urząd Skarbowy Warszawa - Śródmieście");
  // The position in the country table serves as the position in the combo box, so both have to
  // keep the same order.
  dlg.cmbKraj->setCurrentIndex(CountryIndex("FR"));
  // Entry 0 is the office with the lowest code, which is why 202 is expected below.
  dlg.cmbUrzad->setCurrentIndex(0);
  ASSERT_TRUE(dlg.SaveValues());
  EXPECT_EQ(Db().GetString("SprzedKodKraju"), "FR");
  EXPECT_EQ(Db().GetInteger("SprzedUrzadSkarbowy"), 202);
  // No selection is a change as well: it clears the stored code instead of keeping the previous
  // one.
  dlg.cmbKraj->setCurrentIndex(-1);
  ASSERT_TRUE(dlg.SaveValues());
  EXPECT_TRUE(Db().GetString("SprzedKodKraju").isEmpty());
}

// Every list of the dialog that stands for a number: a number it lacks
// (stored by another version, or by hand) is shown as it is and OK writes it
// back unchanged; a value no control of its kind shows (a text where a
// number belongs, a number past a spin box's range) is left as stored. Only
// what the user picks replaces them.
TEST_F(SettingsDialogTest, AStoredValueTheControlsLackIsShownAndKeptUnlessChanged)
{
  // What is needed to reach one setting after the probe dialog is gone: its key, its store, the
  // member pointer for the older object, and the number put there.
  struct Kept
  {
    QString Key;
    TStore Store;
    int32_t TSettings::*OldInt;
    int Value;
  };
  std::vector<Kept> lists;
  {
    TfrmSettings probe;
    for (const auto &b : probe.Bindings()) {
      auto *c = qobject_cast<QComboBox *>(b.Control);
      // Editable lists hold free text and have no index that a stored number could miss, so they
      // are left out.
      if (!c || c->isEditable() || b.Kind != TKind::Int)
        continue;
      // Past the end for a list of any length: with 5 entries the indexes run from 0 to 4 and the
      // stored number becomes 8.
      lists.push_back({b.Key, b.Store, b.OldInt, c->count() + 3});
    }
  }
  std::set<QString> keys;
  for (const Kept &k : lists)
    keys.insert(k.Key);
  // Makes sure the collection above found the lists that matter; with an empty one the loops below
  // would pass without checking anything.
  for (const char *k :
       {"SprzedStatus", "KsefAuthType", "ItfDocDblClick", "DocTemplate", "PageNumbering"})
    EXPECT_TRUE(keys.count(k)) << k;
  // Reads a setting from whichever of the three stores it lives in; the lambda after it writes by
  // the same rule.
  auto stored = [this](const Kept &k) {
    if (k.Store == TStore::Old)
      return Old().*k.OldInt;
    return (k.Store == TStore::DbMain ? static_cast<TVariableList &>(Db()) : Reg())
        .GetInteger(k.Key);
  };
  auto store = [this](const Kept &k, int v) {
    if (k.Store == TStore::Old)
      Old().*k.OldInt = v;
    else
      (k.Store == TStore::DbMain ? static_cast<TVariableList &>(Db()) : Reg()).SetInteger(k.Key, v);
  };
  for (const Kept &k : lists)
    store(k, k.Value);
  Old().DbfRestrInterval = 365;            // its spin box ends at 100
  // Replaces the number the loop above has just stored for this key, so it has to come after it.
  // The checks below leave the key out of the number comparisons and look at its text instead.
  Db().SetString("ItfDocDblClick", "dwa"); // no number at all
  {
    TfrmSettings dlg;
    dlg.show();
    for (const Kept &k : lists) {
      SCOPED_TRACE(k.Key.toStdString());
      auto *c = qobject_cast<QComboBox *>(dlg.Control(k.Key));
      if (k.Key != "ItfDocDblClick") {
        EXPECT_EQ(c->currentText(), QString("%1 (wartość spoza listy)").arg(k.Value));
      }
    }
    dlg.Pages()->setCurrentIndex(0);
    kwtest::SaveScreenshot(&dlg, "settings-kept-taxpayer-status");
    // Uses the button and not SaveValues(), so the test also shows that odd stored values do not
    // keep the window from closing.
    dlg.btnOK->click();
    EXPECT_FALSE(dlg.isVisible());
  }
  for (const Kept &k : lists) {
    SCOPED_TRACE(k.Key.toStdString());
    if (k.Key != "ItfDocDblClick") {
      EXPECT_EQ(stored(k), k.Value);
    }
  }
  EXPECT_EQ(Db().GetString("ItfDocDblClick"), "dwa");
  EXPECT_EQ(Old().DbfRestrInterval, 365);
  TRegistry older;
  ASSERT_TRUE(older.OpenKeyReadOnly(TSettings::RegistryKey));
  // The registry is compared with the object in memory: a value kept from outside the list has to
  // be the same in both.
  EXPECT_EQ(older.ReadInteger("DocTemplate"), Old().DocTemplate);

  // Picked from the list: the pick is stored, and the kept entry is gone.
  {
    TfrmSettings dlg;
    dlg.show();
    // Entry 1 exists in every one of these lists and differs from the number stored so far, as
    // that number lies past the end.
    for (const Kept &k : lists)
      qobject_cast<QComboBox *>(dlg.Control(k.Key))->setCurrentIndex(1);
    qobject_cast<QSpinBox *>(dlg.Control("DbfRestrInterval"))->setValue(30);
    dlg.btnOK->click();
  }
  for (const Kept &k : lists) {
    SCOPED_TRACE(k.Key.toStdString());
    EXPECT_EQ(stored(k), 1);
  }
  EXPECT_EQ(Old().DbfRestrInterval, 30);
  // A new dialog builds its lists from the stored values, so the extra entry must be missing now
  // that each value has an ordinary place.
  TfrmSettings again;
  for (const Kept &k : lists) {
    auto *c = qobject_cast<QComboBox *>(again.Control(k.Key));
    EXPECT_EQ(c->currentIndex(), 1);
    EXPECT_EQ(c->findText("wartość spoza listy", Qt::MatchContains), -1) << k.Key.toStdString();
  }
}

// A number field shows a stored value as it is, also one outside the range
// the dialog lets the user set, and a save leaves it alone unless the user
// changed it; a value set outside that range, or a port that does not read,
// is refused naming the field, and nothing is saved.
TEST_F(SettingsDialogTest, StoredNumbersOutsideTheDialogsRangesAreShownAndKeptTypedOnesAreChecked)
{
  Db().SetInteger("SprzedLogoWidth", 150);
  Db().SetInteger("DokTerminPlatnosci", 120);
  Db().SetInteger("MailSMTPPort", 70000);
  Old().DbfRestrInterval = 365;
  Old().ElementsDist = 40;
  Old().FontSize = 20;
  Old().PageMargin = {15, 12.5, 15, 80};
  Old().SaveToRegistry();
  auto spin = [](TfrmSettings &d, const char *k) { return qobject_cast<QSpinBox *>(d.Control(k)); };
  // Margin fields are found by object name. The digit in it is the index into PageMargin, so
  // "PageMargin3" shows the fourth value.
  auto margin = [](TfrmSettings &d, int i) {
    return d.findChild<QDoubleSpinBox *>(QString("PageMargin%1").arg(i));
  };
  {
    TfrmSettings dlg;
    dlg.show();
    EXPECT_EQ(spin(dlg, "SprzedLogoWidth")->value(), 150);
    EXPECT_EQ(spin(dlg, "DokTerminPlatnosci")->value(), 120);
    EXPECT_EQ(spin(dlg, "DbfRestrInterval")->value(), 365);
    EXPECT_EQ(spin(dlg, "ElementsDist")->value(), 40);
    EXPECT_EQ(spin(dlg, "FontSize")->value(), 20);
    ASSERT_NE(margin(dlg, 1), nullptr);
    EXPECT_EQ(margin(dlg, 1)->text(), QLocale().toString(12.5)); // as the system writes it
    EXPECT_EQ(margin(dlg, 3)->text(), "80");
    EXPECT_EQ(dlg.edtSmtpPort->text(), "70000");
    // Nothing was touched, so OK has to close the window without a message although several of the
    // values would be refused if they were typed.
    dlg.btnOK->click();
    EXPECT_FALSE(dlg.isVisible());
  }
  EXPECT_TRUE(Boxes.Shown.empty());
  EXPECT_EQ(Db().GetInteger("SprzedLogoWidth"), 150);
  EXPECT_EQ(Db().GetInteger("DokTerminPlatnosci"), 120);
  EXPECT_EQ(Db().GetInteger("MailSMTPPort"), 70000);
  EXPECT_EQ(Old().DbfRestrInterval, 365);
  EXPECT_EQ(Old().ElementsDist, 40);
  EXPECT_EQ(Old().FontSize, 20);
  EXPECT_DOUBLE_EQ(Old().PageMargin[1], 12.5);
  EXPECT_DOUBLE_EQ(Old().PageMargin[3], 80);

  // Set by the user: the field's range holds, the term takes a year.
  TfrmSettings dlg;
  dlg.show();
  // A valid change left pending on purpose. While another field is refused the database must keep
  // 120, which shows that a save writes nothing until every field has passed.
  spin(dlg, "DokTerminPlatnosci")->setValue(365);
  // No further than the last day a document issued today can hold.
  EXPECT_EQ(spin(dlg, "DokTerminPlatnosci")->maximum(),
            QDate::currentDate().daysTo(QDate(9999, 12, 31)));
  const struct
  {
    // Set brings in one fault and Undo removes it, so a row is refused for its own reason alone.
    // Undoing to 150 works although the field takes 10 to 120, because 150 is the stored value;
    // the port goes back to a valid number instead.
    std::function<void()> Set, Undo;
    QString Message;
  } refused[] = {
      {[&] { spin(dlg, "SprzedLogoWidth")->setValue(130); },
       [&] { spin(dlg, "SprzedLogoWidth")->setValue(150); },
       "Pole \"Szerokość logo sprzedawcy [mm]\" przyjmuje wartości od 10 do 120."},
      {[&] { spin(dlg, "FontSize")->setValue(16); }, [&] { spin(dlg, "FontSize")->setValue(20); },
       "Pole \"Podstawowy rozmiar czcionki\" przyjmuje wartości od 5 do 15."},
      {[&] { margin(dlg, 3)->setValue(70); }, [&] { margin(dlg, 3)->setValue(80); },
       "Pole \"Marginesy strony: Dół\" przyjmuje wartości od 5 do 60."},
      {[&] { dlg.edtSmtpPort->setText("70001"); }, [&] { dlg.edtSmtpPort->setText("2525"); },
       "Pole \"Numer portu serwera SMTP\" przyjmuje liczby całkowite od 1 do 65535 (zwykle 587 "
       "lub 465)."},
      {[&] { dlg.edtSmtpPort->setText("-1"); }, [&] { dlg.edtSmtpPort->setText("2525"); },
       "Pole \"Numer portu serwera SMTP\" przyjmuje liczby całkowite od 1 do 65535 (zwykle 587 "
       "lub 465)."},
      {[&] { dlg.edtSmtpPort->setText("abc"); }, [&] { dlg.edtSmtpPort->setText(" 2525 "); },
       "Pole \"Numer portu serwera SMTP\" przyjmuje liczby całkowite od 1 do 65535 (zwykle 587 "
       "lub 465)."},
  };
  for (const auto &r : refused) {
    SCOPED_TRACE(r.Message.toStdString());
    // Cleared for each row, so that the count of one message belongs to this refusal.
    Boxes.Shown.clear();
    r.Set();
    // The control itself accepted the number; the range is enforced when saving, which is where
    // the message naming the field comes from.
    EXPECT_FALSE(dlg.SaveValues());
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Msg, r.Message);
    EXPECT_EQ(Db().GetInteger("DokTerminPlatnosci"), 120) << "nothing saved";
    r.Undo();
  }
  // A margin is typed with the setting's decimals and taken as typed.
  margin(dlg, 1)->selectAll();
  // Typed with the decimal separator of the system, a comma or a point, since that is what the
  // field displays and reads.
  kwtest::TypeKeys(margin(dlg, 1), QLocale().toString(22.75));
  Boxes.Shown.clear();
  ASSERT_TRUE(dlg.SaveValues());
  EXPECT_TRUE(Boxes.Shown.empty());
  // The pending 365 goes in with the first save that is not refused.
  EXPECT_EQ(Db().GetInteger("DokTerminPlatnosci"), 365);
  // The last row left the port as " 2525 ", so this also shows that blanks around the number are
  // ignored.
  EXPECT_EQ(Db().GetInteger("MailSMTPPort"), 2525);
  EXPECT_EQ(Db().GetInteger("SprzedLogoWidth"), 150);
  EXPECT_EQ(Old().FontSize, 20);
  EXPECT_DOUBLE_EQ(Old().PageMargin[1], 22.75);
  EXPECT_DOUBLE_EQ(Old().PageMargin[3], 80);
  // Whole millimetres show whole.
  TfrmSettings shown;
  shown.show();
  // Read from a new dialog: the two decimals of 22.75 are kept.
  EXPECT_EQ(margin(shown, 1)->text(), QLocale().toString(22.75));
  EXPECT_EQ(margin(shown, 3)->text(), "80");
}

// An office no JPK file takes is warned of under the list while it is the
// one a save keeps: chosen, or stored and loaded as it was.
TEST_F(SettingsDialogTest, AnOfficeOutsideTheJpkCodeListIsWarnedOfAndStillLoads)
{
  Db().SetInteger("SprzedUrzadSkarbowy", 3024);
  TfrmSettings dlg;
  EXPECT_EQ(dlg.cmbUrzad->currentText(), "Urząd Skarbowy Poznań - Rataje");
  // isHidden() tells the label's own state. isVisible() would be false for any control here,
  // because the dialog itself has not been shown yet.
  EXPECT_FALSE(dlg.lblUrzadJPK->isHidden());
  EXPECT_EQ(dlg.lblUrzadJPK->text(),
            "Urząd skarbowy „Urząd Skarbowy Poznań - Rataje” (kod 3024) nie występuje w urzędowym "
            "wykazie kodów urzędów skarbowych plików JPK. Pliki JPK_V7 i JPK_FA nie zostaną z nim "
            "utworzone: wybierz urząd skarbowy firmy.");
  dlg.resize(760, 560);
  dlg.show();
  auto *tabs = dlg.findChild<QTabWidget *>("pgcSprzedawca");
  ASSERT_TRUE(tabs);
  dlg.Pages()->setCurrentIndex(0); // "Sprzedawca"
  tabs->setCurrentIndex(1);        // "Szczegółowe"
  // Lets the tab switches and the layout take effect before visibility is checked and the picture
  // is taken.
  QApplication::processEvents();
  EXPECT_TRUE(dlg.lblUrzadJPK->isVisible());
  kwtest::SaveScreenshot(&dlg, "settings-tax-office-outside-jpk");
  ASSERT_TRUE(dlg.SaveValues());
  EXPECT_EQ(Db().GetInteger("SprzedUrzadSkarbowy"), 3024); // kept as stored

  // The warning follows the selection at once, without a save. The table index is used as the list
  // entry, so both have to run in the same order.
  dlg.cmbUrzad->setCurrentIndex(TaxOfficeIndex(3023));
  EXPECT_TRUE(dlg.lblUrzadJPK->isHidden());
  dlg.cmbUrzad->setCurrentIndex(TaxOfficeIndex(3024));
  EXPECT_FALSE(dlg.lblUrzadJPK->isHidden());
  dlg.cmbUrzad->setCurrentIndex(TaxOfficeIndex(3025));
  ASSERT_TRUE(dlg.SaveValues());
  EXPECT_EQ(Db().GetInteger("SprzedUrzadSkarbowy"), 3025);
  EXPECT_TRUE(dlg.lblUrzadJPK->isHidden());

  // A stored code the list lacks is shown as its code, the warning names it,
  // and chosen again after another office it is stored as it was.
  Db().SetInteger("SprzedUrzadSkarbowy", 9999);
  TfrmSettings unknown;
  EXPECT_EQ(unknown.cmbUrzad->currentText(), "9999");
  EXPECT_FALSE(unknown.lblUrzadJPK->isHidden());
  EXPECT_TRUE(unknown.lblUrzadJPK->text().startsWith("Kod urzędu skarbowego 9999 nie występuje"));
  // The extra entry for the unlisted code has no index in the office table, so its position is
  // noted while it is selected, to return to it later.
  const int kept = unknown.cmbUrzad->currentIndex();
  unknown.cmbUrzad->setCurrentIndex(TaxOfficeIndex(3023));
  unknown.cmbUrzad->setCurrentIndex(kept);
  EXPECT_TRUE(unknown.lblUrzadJPK->text().startsWith("Kod urzędu skarbowego 9999 nie występuje"));
  ASSERT_TRUE(unknown.SaveValues());
  // Leaving the entry and coming back must store the code 9999 again, not the position of the
  // entry in the list.
  EXPECT_EQ(Db().GetInteger("SprzedUrzadSkarbowy"), 9999);
}

// A new database has no country yet: the list offers Poland and OK stores it,
// so the seller of the audit files and e-invoices is not left without one.
TEST_F(SettingsDialogTest, ANewDatabaseStoresThePreselectedPolandAsTheSellersCountry)
{
  // The precondition for the whole test: with a country already stored, the offered one could not
  // be told from a loaded one.
  ASSERT_TRUE(Db().IsEmpty("SprzedKodKraju"));
  {
    TfrmSettings dlg;
    EXPECT_EQ(dlg.cmbKraj->currentText(), "PL  Polska");
    ASSERT_TRUE(dlg.SaveValues());
  }
  S.reset();
  S = kwtest::StartWithDatabase();
  EXPECT_EQ(Db().GetString("SprzedKodKraju"), "PL");
}

TEST_F(SettingsDialogTest, SwitchesDependOnEachOtherAndThePortFollowsTheSecureConnection)
{
  Db().SetBoolean("SprzedVAT", true);
  Db().SetBoolean("SprzedVATMP", true);
  Db().SetBoolean("DokCurrEnableConvert", false);
  TfrmSettings dlg;
  // Finds a switch by its setting key. The key names the stored value, and the box may show its
  // opposite.
  auto box = [&](const char *k) { return qobject_cast<QCheckBox *>(dlg.Control(k)); };
  // Stored true but shown unchecked, because the box is bound inverted. Checking it therefore
  // means SprzedVAT becomes false, as the save further down confirms.
  EXPECT_FALSE(box("SprzedVAT")->isChecked()); // shown as "exempt from VAT"
  EXPECT_TRUE(box("SprzedVATMP")->isEnabled());
  box("SprzedVAT")->setChecked(true);
  // An exempt seller cannot be a small VAT taxpayer, so the second switch is disabled and also
  // cleared; otherwise its old true would be saved.
  EXPECT_FALSE(box("SprzedVATMP")->isEnabled());
  EXPECT_FALSE(box("SprzedVATMP")->isChecked());
  for (const char *k :
       {"DokCurrConvertAll", "DokCurrPLNOnlyVAT", "DokCurrencyInHeaders", "DokCurrConvertForce2"})
    EXPECT_FALSE(box(k)->isEnabled()) << k;
  box("DokCurrEnableConvert")->setChecked(true);
  EXPECT_TRUE(box("DokCurrConvertAll")->isEnabled());
  // click() also emits clicked(), which setChecked() does not, so this takes the same path as a
  // user's mouse.
  box("DokCurrConvertAll")->click();
  EXPECT_TRUE(box("DokCurrencyInHeaders")->isChecked());
  box("DokCurrPLNOnlyVAT")->click();
  box("DokCurrencyInHeaders")->click(); // off: both others off too
  EXPECT_FALSE(box("DokCurrConvertAll")->isChecked());
  EXPECT_FALSE(box("DokCurrPLNOnlyVAT")->isChecked());

  // The port tracks the switch both ways, 587 without it and 465 with it.
  EXPECT_EQ(dlg.edtSmtpPort->text(), "587");
  dlg.chkSmtpTls->click();
  EXPECT_EQ(dlg.edtSmtpPort->text(), "465");
  dlg.chkSmtpTls->click();
  EXPECT_EQ(dlg.edtSmtpPort->text(), "587");
  ASSERT_TRUE(dlg.SaveValues());
  EXPECT_EQ(Db().GetInteger("MailSMTPPort"), 587);
  EXPECT_FALSE(Db().GetBoolean("SprzedVAT"));
  EXPECT_FALSE(Db().GetBoolean("SprzedVATMP"));
  dlg.edtSmtpPort->setText(" 2525 ");
  ASSERT_TRUE(dlg.SaveValues());
  EXPECT_EQ(Db().GetInteger("MailSMTPPort"), 2525);

  dlg.ApplyColorSet(2); // "Niebieski"
  ASSERT_TRUE(dlg.SaveValues());
  // Colours are packed with the first component in the lowest byte: 0, 32 and 143 give 32 * 256 +
  // 143 * 65536 = 9379840.
  EXPECT_EQ(Old().LinesColor, 0 | (32 << 8) | (143 << 16));
  EXPECT_EQ(Old().HdrFillColor, 207 | (223 << 8) | (255 << 16));
  EXPECT_TRUE(Old().ShowShadows);
  EXPECT_EQ(Old().ShadowColor, 143 | (159 << 8) | (191 << 16));

  dlg.show();
  // Visits each page once and takes a picture under its index.
  for (int i = 0; i < dlg.Pages()->count(); ++i) {
    dlg.Pages()->setCurrentIndex(i);
    kwtest::SaveScreenshot(&dlg, "settings-page-" + std::to_string(i));
  }
}

TEST_F(SettingsDialogTest, WithoutADatabaseOnlyTheOlderSettingsAreShownAndSaved)
{
  // Has to happen before the dialog is built, since the dialog decides while loading which of its
  // controls have a store.
  S->CloseDatabase();
  ASSERT_EQ(S->Settings().DbMain(), nullptr);
  Old().LogoFileName = "/obrazy/logo.png";
  Old().AutoAddTowar = false;
  // Noted in order to show later that a changed control without effect leaves the stored value as
  // it was.
  const bool authAtStart = Reg().GetBoolean("KsefAUthAtStart");
  TfrmSettings dlg;
  EXPECT_FALSE(dlg.HasDatabase());
  EXPECT_FALSE(dlg.Control("SprzedNazwa")->isEnabled());
  // The registry list is still open at this point, yet its control is disabled together with those
  // of the database.
  EXPECT_FALSE(dlg.Control("KsefAUthAtStart")->isEnabled());
  EXPECT_TRUE(qobject_cast<QPlainTextEdit *>(dlg.Control("SprzedNazwa"))->toPlainText().isEmpty());
  // Without a database this field is served by LogoFileName of the older object, for loading here
  // and for saving below.
  EXPECT_EQ(qobject_cast<QLineEdit *>(dlg.Control("SprzedLogoFileName"))->text(),
            "/obrazy/logo.png");
  qobject_cast<QCheckBox *>(dlg.Control("AutoAddTowar"))->setChecked(true);
  qobject_cast<QLineEdit *>(dlg.Control("SprzedLogoFileName"))->setText("/obrazy/nowe.png");
  // Code can change a disabled control although a user cannot. The save has to leave this change
  // out.
  qobject_cast<QCheckBox *>(dlg.Control("KsefAUthAtStart"))->setChecked(!authAtStart);
  ASSERT_TRUE(dlg.SaveValues());
  EXPECT_TRUE(Old().AutoAddTowar);
  EXPECT_EQ(Old().LogoFileName, "/obrazy/nowe.png");
  EXPECT_EQ(Reg().GetBoolean("KsefAUthAtStart"), authAtStart);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(TSettings::RegistryKey));
  // The registry holds the switch as a number, 1 for true.
  EXPECT_EQ(reg.ReadInteger("AutoAddTowar"), 1);
}

// The logo's "..." offers pictures only and keeps a copy in the data folder,
// which is what the field then names.
TEST_F(SettingsDialogTest, TheLogoIsChosenAmongPicturesAndCopiedIntoTheDataFolder)
{
  kwtest::QueuedSteps queued; // the steps for its dialogs go with the test
  kwtest::TempDir elsewhere;
  // Starts with the PNG signature but has no image data after it, so choosing and copying it
  // cannot depend on the picture being decoded.
  const std::string png = "\x89PNG\r\n\x1a\nrest of a small picture";
  kwtest::WriteFile(elsewhere.path() / "logo.png", png);
  kwtest::WriteFile(elsewhere.path() / "notatki.txt", "no picture");
  const QString source = QString::fromStdString((elsewhere.path() / "logo.png").string());
  QTranslator *polish = InstallQtTranslations(); // as the program runs, for the screenshot
  TfrmSettings dlg;
  dlg.show();
  auto *field = qobject_cast<QLineEdit *>(dlg.Control("SprzedLogoFileName"));
  auto *choose = dlg.findChild<QToolButton *>("SprzedLogoFileNameChoose");
  ASSERT_NE(choose, nullptr);
  ASSERT_NE(dlg.findChild<QToolButton *>("SprzedBGFileNameChoose"), nullptr);
  QStringList filters;
  auto pick = [&](const QString &file) {
    // Queued before the click, because click() does not return until the file dialog is closed;
    // the step runs inside that dialog's event loop. The file name is captured by value, as it has
    // to last until then.
    queued.Queue([&, file] {
      auto *fd = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
      ASSERT_NE(fd, nullptr);
      filters = fd->nameFilters();
      kwtest::SaveScreenshot(fd, "settings-logo-file-dialog");
      fd->selectFile(file);
      // QFileDialog redeclares accept() as protected. Calling it through the base class is allowed
      // and still runs the overriding version.
      static_cast<QDialog *>(fd)->accept();
    });
    choose->click();
  };
  pick(source);
  EXPECT_EQ(filters, QStringList{"Pliki graficzne (*.png *.jpg *.jpeg *.bmp *.gif)"});
  const QString copy = PathTool().LocalAppData() + "pictures/logo.png";
  EXPECT_EQ(field->text(), copy);
  EXPECT_EQ(kwtest::ReadFile(copy.toStdString()), png);
  EXPECT_TRUE(Boxes.Shown.empty());

  // The same picture again takes the copy; another one with that name a free name.
  pick(source);
  EXPECT_EQ(field->text(), copy);
  // Same name but different content, so reusing or overwriting the first copy would be wrong and a
  // numbered name is expected.
  kwtest::WriteFile(elsewhere.path() / "logo.png", png + "changed");
  pick(source);
  EXPECT_EQ(field->text(), PathTool().LocalAppData() + "pictures/logo(0).png");
  EXPECT_EQ(kwtest::ReadFile(copy.toStdString()), png) << "the first copy stays";
  ASSERT_TRUE(dlg.SaveValues());
  EXPECT_EQ(Db().GetString("SprzedLogoFileName"),
            PathTool().LocalAppData() + "pictures/logo(0).png");
  auto *seller = dlg.findChild<QTabWidget *>("pgcSprzedawca");
  seller->setCurrentIndex(seller->count() - 1);
  kwtest::SaveScreenshot(&dlg, "settings-graphics-page");
  // Translators apply to the whole application, so this one is removed before later tests compare
  // their own texts.
  QCoreApplication::removeTranslator(polish);
  delete polish;

  // A file that is no picture is refused with a message; the field keeps its name.
  EXPECT_THROW(
      KeepPictureInDataFolder(QString::fromStdString((elsewhere.path() / "notatki.txt").string())),
      Exception);
  EXPECT_THROW(
      KeepPictureInDataFolder(QString::fromStdString((elsewhere.path() / "brak.png").string())),
      Exception);
  // A picture already in the folder is named as it is.
  EXPECT_EQ(KeepPictureInDataFolder(copy), copy);
}

TEST_F(SettingsDialogTest, TheSmtpPasswordIsStoredOnlyProtected)
{
  // Protecting the password needs a service on the session bus. Without a bus the test is skipped,
  // as a failure would say nothing about the dialog.
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
    GTEST_SKIP() << "no session bus (scripts/test provides one)";
  {
    TfrmSettings dlg;
    EXPECT_EQ(dlg.edtSmtpPass->echoMode(), QLineEdit::Password);
    dlg.edtSmtpPass->setText("hasło ż");
    ASSERT_TRUE(dlg.SaveValues());
  }
  // Looks at the raw stored text first and then reads it through the helper, so both the
  // protection and the way back are covered, including a letter outside ASCII.
  EXPECT_TRUE(TSecretBox::IsProtected(Db().GetString("MailSMTPPass")));
  EXPECT_EQ(GetProtectedString(Db(), "MailSMTPPass"), "hasło ż");
  TfrmSettings again;
  EXPECT_EQ(again.edtSmtpPass->text(), "hasło ż");
}

TEST_F(SettingsDialogTest, WithoutASecretServiceThePasswordStopsTheSaveWithAMessage)
{
  KW_WITHOUT_SECRET_SERVICE();
  TfrmSettings dlg;
  dlg.edtSmtpPass->setText("tajne");
  // A second, valid change beside the password. It is there to show that the save gives up as a
  // whole and does not leave half of the fields written.
  qobject_cast<QLineEdit *>(dlg.Control("SprzedNIP"))->setText("1234567890");
  EXPECT_FALSE(dlg.SaveValues());
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_TRUE(Boxes.Shown[0].Msg.startsWith("Nie można zapisać hasła serwera SMTP"))
      << Boxes.Shown[0].Msg.toStdString();
  EXPECT_TRUE(Db().IsEmpty("MailSMTPPass"));
  EXPECT_NE(Db().GetString("SprzedNIP"), "1234567890"); // nothing of the save was written
}

TEST(SettingsInspectText, ValuesAreShownByTheirType)
{
  TMemorySettings l;
  l.AddEmptyItem("e");
  l.SetString("s", "tekst");
  l.SetInteger("i", -5);
  l.SetBoolean("t", true);
  l.SetBoolean("f", false);
  l.SetBinary("b", QByteArray("\x01\xab", 2));
  // Dates are stored as day numbers with the time as a fraction: 46000 is 2025-12-09 and the added
  // .5 below is noon. A whole number is shown without a time.
  l.SetDateTime("d", 46000.0);
  l.SetDateTime("dt", 46000.5);
  EXPECT_EQ(InspectValueText(l.GetItemByName("e")), "<EMPTY>");
  EXPECT_EQ(InspectValueText(l.GetItemByName("s")), "tekst");
  EXPECT_EQ(InspectValueText(l.GetItemByName("i")), "-5");
  // True is shown as -1 and false as 0.
  EXPECT_EQ(InspectValueText(l.GetItemByName("t")), "-1");
  EXPECT_EQ(InspectValueText(l.GetItemByName("f")), "0");
  // Bytes are shown as two upper-case hex digits each, separated by a blank.
  EXPECT_EQ(InspectValueText(l.GetItemByName("b")), "01 AB");
  EXPECT_EQ(InspectValueText(l.GetItemByName("d")), "2025-12-09");
  EXPECT_EQ(InspectValueText(l.GetItemByName("dt")), "2025-12-09 12:00:00");

  // One input object serves all the cases below. Type decides which of its fields is read, and the
  // others keep what an earlier case put there.
  TInspectInput in;
  in.Type = stInteger;
  in.Text = "abc";
  // Caught by hand and not with EXPECT_THROW, because the text of the message is checked too.
  // Reaching the line after the call is itself a failure.
  try {
    StoreInspectInput(l.GetItemByName("i"), in);
    ADD_FAILURE() << "stored";
  } catch (const Exception &e) {
    EXPECT_TRUE(e.Message().startsWith("Nie można zapisać zmiennej. Treść błędu: "));
  }
  // A refused input must not have touched the value.
  EXPECT_EQ(l.GetInteger("i"), -5);
  in.Text = "42";
  StoreInspectInput(l.GetItemByName("i"), in);
  EXPECT_EQ(l.GetInteger("i"), 42);
  in.Type = stBinary;
  // The text is still "42" from the case before. Binary data is not taken from it, so the bytes
  // stay as they were.
  StoreInspectInput(l.GetItemByName("b"), in);
  EXPECT_EQ(l.GetBinary("b"), QByteArray("\x01\xab", 2));
  in.Type = stDateTime;
  in.Date = QDate(2026, 2, 1);
  in.Time = QTime(6, 0);
  in.UseTime = true;
  StoreInspectInput(l.GetItemByName("s"), in);
  // Storing replaces the type as well as the value: this item held a text until now.
  EXPECT_EQ(l.GetItemByName("s").DataType(), stDateTime);
  EXPECT_EQ(InspectValueText(l.GetItemByName("s")), "2026-02-01 06:00:00");
  in.Type = stEmpty;
  StoreInspectInput(l.GetItemByName("t"), in);
  EXPECT_TRUE(l.IsEmpty("t"));
}

// The editor's date reads a date typed over it as typed and stores it.
TEST(SettingsInspectText, ADateTypedOverTheShownOneIsStoredAsTyped)
{
  TMemorySettings l;
  l.SetDateTime("d", 46000.0);
  TfrmInspectEditor e;
  // The editor works on the item through this pointer, so the settings list is declared before it
  // and outlives it. The pointer has to be set before LoadData().
  e.EditedData = &l.GetItemByName("d");
  e.LoadData();
  e.show();
  // The helper types its dates into the field; the one it leaves there at the end is the day
  // expected in the store.
  kwtest::CheckTypedDates(e.dtpDate, "Data", [&e] { return e.dtpDate->date(); });
  ASSERT_TRUE(e.StoreData());
  EXPECT_EQ(InspectValueText(l.GetItemByName("d")), "2031-03-02");
}

// The editor's time is the time field: a time typed over the shown one, or
// over its hours as Tab selects them, is stored as typed; one that is no
// time is refused naming the field. Its number takes the program's comma.
TEST(SettingsInspectText, ATimeOrADayNumberTypedIsStoredAsTyped)
{
  const struct
  {
    // One typed text, the part of the field that is selected when typing starts, and the value
    // expected in the store afterwards.
    QString Typed;
    QDateTimeEdit::Section Over;
    const char *Stored; // null: refused
  } cases[] = {
      {"10:30:15", QDateTimeEdit::NoSection, "2025-12-09 10:30:15"},
      {"10:30:15", QDateTimeEdit::HourSection, "2025-12-09 10:30:15"},
      {"7:05:00", QDateTimeEdit::HourSection, "2025-12-09 07:05:00"},
      {"7:05", QDateTimeEdit::NoSection, "2025-12-09 07:05:00"},
      {"23:59:59", QDateTimeEdit::NoSection, "2025-12-09 23:59:59"},
      {"24:00", QDateTimeEdit::NoSection, nullptr},
      {"10:60:00", QDateTimeEdit::NoSection, nullptr},
      {"1030", QDateTimeEdit::NoSection, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Typed.toStdString() + " over section " + std::to_string(int(c.Over)));
    TMemorySettings l;
    l.SetDateTime("d", 46000.5);
    TfrmInspectEditor e;
    e.EditedData = &l.GetItemByName("d");
    e.LoadData();
    e.show();
    // Loading 46000.5 turns the time on because of its fraction; without it the time field would
    // have no part in the stored value.
    ASSERT_TRUE(e.chkTime->isChecked());
    kwtest::DateRefusals boxes;
    kwtest::TypeDate(e.dtpTime, c.Typed, c.Over, false);
    // Leaving the field is what makes it check the typed text, so a refusal can appear here,
    // before StoreData().
    kwtest::LeaveField(e.dtpTime);
    ASSERT_TRUE(e.StoreData());
    if (c.Stored) {
      EXPECT_TRUE(boxes.Shown.isEmpty()) << boxes.Shown.join('\n').toStdString();
      EXPECT_EQ(InspectValueText(l.GetItemByName("d")), c.Stored);
    } else {
      // A refused time gives one message, and the field returns to the time it had. That is why
      // StoreData() succeeds above and noon is still stored.
      ASSERT_EQ(boxes.Shown.size(), 1);
      EXPECT_TRUE(boxes.Shown[0].contains("\"Czas\"")) << boxes.Shown[0].toStdString();
      EXPECT_EQ(InspectValueText(l.GetItemByName("d")), "2025-12-09 12:00:00") << "kept";
    }
  }
  // The same number with a comma, with a point and with a blank between the thousands. The
  // fraction .75 is 18 hours, and 46001 is the day after 46000.
  for (const char *typed : {"46001,75", "46001.75", "46 001,75"}) {
    SCOPED_TRACE(typed);
    TMemorySettings l;
    l.SetDateTime("d", 46000.5);
    TfrmInspectEditor e;
    e.EditedData = &l.GetItemByName("d");
    e.LoadData();
    e.edtDateNumber->clear();
    kwtest::TypeKeys(e.edtDateNumber, QString::fromUtf8(typed));
    ASSERT_TRUE(e.StoreData());
    EXPECT_EQ(InspectValueText(l.GetItemByName("d")), "2025-12-10 18:00:00");
  }
}

TEST_F(SettingsDialogTest, TheInspectorListsEditsAndDeletesValues)
{
  Db().SetBoolean("DbEnableStorage", true);
  TfrmInspect w;
  EXPECT_EQ(w.Pages->tabText(0), "DbMain");
  // Finds the row of a name, or -1. It is called anew for each use, since rows move when values
  // are edited or deleted.
  auto rowOf = [&](int page, const QString &name) {
    for (int r = 0; r < w.Grid[page]->rowCount(); ++r)
      if (w.Grid[page]->item(r, 0)->text() == name)
        return r;
    return -1;
  };
  const int r = rowOf(0, "DbEnableStorage");
  ASSERT_GE(r, 0);
  EXPECT_EQ(w.Grid[0]->item(r, 1)->text(), "-1");
  EXPECT_GE(rowOf(1, "StartsCount"), 0);

  // An integer that is not a number keeps the editor open and the value.
  Db().SetInteger("NewDokTyp", 501);
  w.Select(0, rowOf(0, "NewDokTyp"));
  bool stillOpen = false;
  kwtest::QueuedSteps queued;
  // EditSelected() returns only when the editor is closed, so the typing is queued beforehand. The
  // step first offers a text that cannot be stored, notes whether the editor stayed open, and then
  // closes it with a valid number.
  queued.Queue(
      [&] {
        w.Editor->edtInteger->setText("abc");
        w.Editor->accept();
        stillOpen = w.Editor->isVisible();
        w.Editor->edtInteger->setText("380");
        w.Editor->accept();
      },
      30);
  w.EditSelected();
  EXPECT_TRUE(stillOpen);
  ASSERT_FALSE(Boxes.Shown.empty());
  EXPECT_TRUE(Boxes.Shown.back().Msg.startsWith("Nie można zapisać zmiennej. Treść błędu: "));
  EXPECT_EQ(Db().GetInteger("NewDokTyp"), 380);
  // The row is looked up again and must show the new value without the grid being filled by the
  // test.
  EXPECT_EQ(w.Grid[0]->item(rowOf(0, "NewDokTyp"), 1)->text(), "380");
  kwtest::SaveScreenshot(&w, "settings-inspector");

  // Deleting removes the stored copy; a name deleted meanwhile changes nothing.
  w.Select(0, rowOf(0, "DefaultCSVTowPath"));
  Db().Delete("DefaultCSVTowPath");
  // Taken after the value was removed behind the window's back, so an unchanged count means
  // DeleteSelected() removed nothing else in its place.
  const int before = Db().Count();
  w.DeleteSelected();
  EXPECT_EQ(Db().Count(), before);
  w.Select(0, rowOf(0, "NewDokTyp"));
  w.DeleteSelected();
  EXPECT_FALSE(Db().Exists("NewDokTyp"));
  EXPECT_EQ(rowOf(0, "NewDokTyp"), -1);

  // Without a database the DbMain page stays empty.
  S->CloseDatabase();
  // The grids are a snapshot of the stores. Closing the database does not matter to the check
  // until they are filled again.
  w.FillGrids();
  EXPECT_EQ(w.Grid[0]->rowCount(), 0);
  EXPECT_GT(w.Grid[1]->rowCount(), 0);
}

TEST_F(SettingsDialogTest, TheDialogReopensWhereItWasClosed)
{
  QPoint where;
  {
    TfrmSettings dlg;
    dlg.show();
    dlg.move(40, 30);
    where = dlg.pos();
    // Closing by rejecting has to remember the position too, not just OK.
    dlg.reject();
  }
  EXPECT_TRUE(Db().Exists("SprzedNIP"));
  // The position is kept under the class name of the form with "Bounds" added, in a list of its
  // own beside the other settings.
  EXPECT_TRUE(S->Settings().RegForms().Exists("TfrmSettingsBounds"));
  TfrmSettings again;
  again.show();
  // Not centred (the screen is small), but where it was, give or take the frame.
  EXPECT_NEAR(again.pos().x(), where.x(), 4);
  EXPECT_NEAR(again.pos().y(), where.y(), 4);
}

TEST_F(SettingsDialogTest, TheWizardStepsThroughItsPagesAndSavesOnlyAtTheEnd)
{
  Db().SetBoolean("ItfAllowForeignLanguage", true);
  Db().SetBoolean("ItfAllowForeignCurrency", false);
  Db().SetBoolean("SprzedVAT", true);
  // The opposite of what is chosen on the last page, so that the final check can tell a saved
  // choice from the starting value.
  Old().AutoCreateDB = false;
  TfrmSettWizard w;
  TjsWizard &z = *w.jsWizard1;
  EXPECT_EQ(z.PageSteps.size(), 6);
  w.show();
  // The welcome page is left out at the first showing.
  EXPECT_EQ(z.PageSteps.size(), 5);
  EXPECT_EQ(z.CurrentTitle(), "Witaj");
  EXPECT_EQ(w.btnNext->text(), "&Dalej >");
  EXPECT_EQ(w.btnBack->text(), "< &Wstecz");
  EXPECT_FALSE(w.btnBack->isEnabled());
  EXPECT_EQ(w.btnCancel->text(), "&Anuluj");
  EXPECT_TRUE(w.chkLanguages->isChecked());
  EXPECT_FALSE(w.chkCurrencies->isChecked());
  EXPECT_TRUE(w.rbNoAutoDb->isChecked());
  w.btnNext->click();
  EXPECT_EQ(z.CurrentTitle(), "Podatek");
  EXPECT_TRUE(w.btnBack->isEnabled());
  // Checked first and hidden afterwards by the other choice. It stays checked while hidden, so the
  // save has to look at the VAT choice and not at this box alone.
  w.chkMP->setChecked(true);
  w.rbNoVatPayer->setChecked(true);
  EXPECT_FALSE(w.chkMP->isVisible());
  w.btnBack->click();
  EXPECT_EQ(z.CurrentTitle(), "Witaj");
  // Four steps lead from the first of the five pages to the last.
  for (int i = 0; i < 4; ++i)
    w.btnNext->click();
  EXPECT_EQ(z.CurrentTitle(), "Koniec");
  EXPECT_EQ(w.btnNext->text(), "&Zakończ");
  w.rbAutoDb->setChecked(true);
  EXPECT_TRUE(Db().GetBoolean("SprzedVAT")); // nothing saved yet
  kwtest::SaveScreenshot(&w, "settings-wizard-end");
  // On the last page the same button finishes the wizard, and this is where the settings are
  // written.
  w.btnNext->click();
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_FALSE(Db().GetBoolean("SprzedVAT"));
  EXPECT_FALSE(Db().GetBoolean("SprzedVATMP")); // checked, but no VAT payer
  EXPECT_TRUE(Db().GetBoolean("ItfAllowForeignLanguage"));
  EXPECT_TRUE(Old().AutoCreateDB);

  // A later showing opens where it was left; cancelling saves nothing.
  Db().SetBoolean("ItfAllowForeignLanguage", false);
  w.show();
  // Still five: a page is dropped at the first showing and not again at this one.
  EXPECT_EQ(z.PageSteps.size(), 5);
  EXPECT_EQ(z.CurrentTitle(), "Koniec");
  EXPECT_EQ(w.btnNext->text(), "&Zakończ");
  w.chkLanguages->setChecked(true);
  w.btnCancel->click();
  EXPECT_EQ(w.result(), QDialog::Rejected);
  EXPECT_FALSE(Db().GetBoolean("ItfAllowForeignLanguage"));
}

TEST(JsWizard, ANextHandlerCanHoldTheStep)
{
  QStackedWidget pages;
  for (const char *n : {"a", "b", "c"}) {
    // The pages belong to the stack, which deletes them. Their object names are what the wizard
    // reports as titles.
    auto *p = new QWidget(&pages);
    p->setObjectName(n);
    pages.addWidget(p);
  }
  QPushButton next, back, cancel;
  TjsWizard z;
  // The stack and the buttons have to be attached before Loaded() is called, and they are declared
  // before the wizard so that they outlive it.
  z.SetPages(&pages);
  z.SetNextButton(&next);
  z.SetBackButton(&back);
  z.SetCancelButton(&cancel);
  bool hold = true;
  QStringList seen;
  // Called with the index and title of the page being left. Setting the last argument to false
  // keeps the wizard on that page.
  z.OnNext = [&](TjsWizard &, int i, const QString &title, bool &can) {
    seen << QStringLiteral("%1:%2").arg(i).arg(title);
    can = !hold;
  };
  int finished = 0, cancelled = 0;
  z.OnFinish = [&](TjsWizard &) { ++finished; };
  z.OnCancel = [&](TjsWizard &) { ++cancelled; };
  z.Loaded();
  next.click();
  EXPECT_EQ(z.CurrentTitle(), "a");
  hold = false;
  next.click();
  next.click();
  EXPECT_EQ(z.CurrentTitle(), "c");
  // Page a is reported twice, once when the step was held and once when it was let through; then b
  // is reported on the way to c.
  EXPECT_EQ(seen.join(',').toStdString(), "0:a,0:a,1:b");
  EXPECT_EQ(next.text(), "&Zakończ");
  next.click();
  EXPECT_EQ(finished, 1);
  cancel.click();
  EXPECT_EQ(cancelled, 1);
  // A page not in the steps: Back does nothing, Next starts at the first.
  z.PageSteps = {"b", "c"};
  // Page a is current but no longer among the steps, so there is nothing to go back to.
  pages.setCurrentIndex(0);
  z.UpdateButtons();
  EXPECT_FALSE(back.isEnabled());
}

} // namespace

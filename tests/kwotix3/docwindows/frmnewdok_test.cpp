/*
 * Tests the TfrmNewDok dialog, in which the user picks the type, kind, currency and language of a
 * new document. One dialog serves a whole test: settings are changed while it is hidden, showing
 * it reads them, and OK writes the choice back. The dialog draws on two sources, the database
 * settings behind Db() and the TSettings object Old, and the shared currency table must be open
 * before it is shown. The tests check the mapping of types and language codes, the currency rules
 * and what is stored afterwards.
 */
#include "core/anydacmodule.h"
#include "core/settings.h"
#include "docwindows/ui/frmnewdok.h"
#include "masterdata/walutytable.h"
#include "shell/appstartup.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

class FrmNewDokTest : public kwtest::HomeTest
{
protected:
  // Dlg is already built when this body runs, so its two settings hooks are set here, before a
  // test shows it. VAT, foreign currency and foreign language are all switched on, and tests turn
  // off what they need.
  FrmNewDokTest()
  {
    S = std::make_unique<TAppStartup>();
    EXPECT_TRUE(S->OpenDatabase());
    Table = &OpenSharedWalutyTable(AnyDacModule()->MainADConnection);
    Dlg.DbSettings = [this]() -> TVariableList * { return &Db(); };
    Dlg.OldSettings = [this] { return &Old; };
    Db().SetBoolean("SprzedVAT", true);
    Db().SetBoolean("ItfAllowForeignCurrency", true);
    Db().SetBoolean("ItfAllowForeignLanguage", true);
  }
  // The shared table is closed while the database connection still exists, since S is destroyed
  // only after this body.
  ~FrmNewDokTest() override { CloseSharedWalutyTable(); }
  TVariableList &Db() { return *S->Settings().DbMain(); }
  // The type numbers behind the list items, in the order shown, so a comparison pins the order as
  // well as the contents.
  QList<int> Listed() const
  {
    QList<int> l;
    for (int r = 0; r < Dlg.lbxTyp->count(); ++r)
      l << Dlg.lbxTyp->item(r)->data(Qt::UserRole).toInt();
    return l;
  }
  std::unique_ptr<TAppStartup> S;
  TWalutyTable *Table = nullptr;
  TSettings Old;
  TfrmNewDok Dlg;
};

TEST_F(FrmNewDokTest, TypeFromEntryKindAndVatStatus)
{
  // For the e-invoice entries kind 1 adds 150 and kind 2 adds 100: 501 gives 651 and 503 gives
  // 603. Other entries ignore the kind. Without VAT, 1 becomes 3 and 10 becomes 11, while 60 stays
  // and 501 still takes its kind.
  struct Case
  {
    int Entry;
    int Rodzaj;
    bool Vat;
    int Expected;
  } cases[] = {
      {501, 1, true, 651}, {503, 2, true, 603},  {501, 0, true, 501}, {504, 1, true, 654},
      {50, 2, true, 50},   {10, 1, true, 10},    {1, 0, false, 3},    {10, 0, false, 11},
      {60, 2, false, 60},  {501, 2, false, 601},
  };
  for (const Case &c : cases) {
    // Set before show(), because the list is built for the VAT status found at that moment.
    Db().SetBoolean("SprzedVAT", c.Vat);
    Dlg.show();
    Dlg.SetDokTyp(c.Entry);
    Dlg.SetRodzaj(c.Rodzaj);
    EXPECT_EQ(Dlg.DokTyp(), c.Expected) << c.Entry << " " << c.Rodzaj << " " << c.Vat;
    Dlg.hide();
  }
}

TEST_F(FrmNewDokTest, ListHoldsTheEInvoiceKindsOnlyForAVatPayerAndNoBill)
{
  Dlg.show();
  EXPECT_EQ(Listed(), (QList<int>{501, 502, 506, 503, 505, 504, 10, 50, 60, 1}));
  Dlg.hide();
  Db().SetBoolean("SprzedVAT", false);
  Dlg.show();
  EXPECT_EQ(Listed(), (QList<int>{501, 10, 50, 60, 1}));
  // Written types without VAT select their VAT twin's entry.
  Dlg.SetDokTyp(11);
  EXPECT_EQ(Dlg.DokTyp(), 11);
  Dlg.SetDokTyp(3);
  EXPECT_EQ(Dlg.lbxTyp->currentItem()->data(Qt::UserRole).toInt(), 1);
  // An unlisted type leaves the selection alone.
  Dlg.SetDokTyp(20);
  EXPECT_EQ(Dlg.lbxTyp->currentItem()->data(Qt::UserRole).toInt(), 1);
}

TEST_F(FrmNewDokTest, OpensOnTheBaseEntryAndTheBasicKind)
{
  // The stored kind 2 is ignored in each round. A stored 503 is selected again, but 651 and even
  // the listed 10 open on 501.
  for (int stored : {10, 651, 503}) {
    Db().SetInteger("NewDokTyp", stored);
    Db().SetInteger("NewDokRodzaj", 2);
    Dlg.show();
    EXPECT_EQ(Dlg.Rodzaj(), 0) << stored;
    EXPECT_EQ(Dlg.DokTyp(), stored == 503 ? 503 : 501) << stored;
    EXPECT_EQ(Dlg.windowTitle(), "Nowy dokument");
    Dlg.hide();
  }
  // A group id turns the dialog into one for a group's template, which shows in the title.
  Dlg.GrupID = 7;
  Dlg.show();
  EXPECT_EQ(Dlg.windowTitle(), "Wzorzec dokumentu dla grupy kontrahentów");
}

TEST_F(FrmNewDokTest, LanguageCodeAndPairBoxBothWays)
{
  // index, pair -> code
  const int table[][3] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 1}, {1, 0, 2},
                          {2, 1, 3}, {2, 0, 4}, {3, 1, 5}, {3, 0, 6}};
  for (const auto &t : table) {
    Dlg.cmbJezyk->setCurrentIndex(t[0]);
    Dlg.cbxLangPair->setChecked(t[1] != 0);
    EXPECT_EQ(Dlg.Jezyk(), t[2]) << t[0] << t[1];
  }
  // The way back: code 5 gives index (5 + 1) / 2 = 3 with the box ticked, as odd codes are pairs.
  // Code 0 is left out because it says nothing about the box.
  for (int code = 1; code <= 6; ++code) {
    Dlg.SetJezyk(code);
    EXPECT_EQ(Dlg.cmbJezyk->currentIndex(), (code + 1) / 2) << code;
    EXPECT_EQ(Dlg.cbxLangPair->isChecked(), code % 2 == 1) << code;
    EXPECT_EQ(Dlg.Jezyk(), code);
  }
  EXPECT_EQ(Dlg.cmbJezyk->itemText(3), "Francuski");
}

TEST_F(FrmNewDokTest, OkStoresTheChoiceAndAddsAMissingCurrency)
{
  Old.AutoAddOther = true;
  Dlg.show();
  Dlg.SetDokTyp(503);
  Dlg.SetRodzaj(1);
  Dlg.cmbWaluta->setEditText("XAU (złoto)");
  Dlg.SetJezyk(3);
  // Makes sure the currency is really missing, otherwise finding it after OK would prove nothing.
  ASSERT_EQ(Table->Locate("XAU"), -1);
  Dlg.btnOK->click();
  EXPECT_EQ(Dlg.result(), QDialog::Accepted);
  // Type and kind are stored combined: entry 503 with kind 1 is 653.
  EXPECT_EQ(Db().GetInteger("NewDokTyp"), 653);
  EXPECT_EQ(Db().GetString("NewDokWaluta"), "XAU");
  EXPECT_EQ(Db().GetInteger("NewDokJezyk"), 3);
  EXPECT_EQ(Db().GetInteger("NewDokRodzaj"), 1);
  EXPECT_GE(Table->Locate("XAU"), 0);

  // Opened again: currency and language come back; the stored 653 is no
  // list entry, so the first one is selected.
  Dlg.show();
  EXPECT_EQ(Dlg.Waluta(), "XAU");
  EXPECT_EQ(Dlg.Jezyk(), 3);
  EXPECT_EQ(Dlg.DokTyp(), 501);
}

TEST_F(FrmNewDokTest, OkWithoutForeignCurrencyStoresPlnAndAnEstimateBecomesAnOrder)
{
  // EUR and language 4 are stored beforehand to show that OK replaces them with PLN and 0 once the
  // foreign options are off.
  Db().SetString("NewDokWaluta", "EUR");
  Db().SetBoolean("ItfAllowForeignCurrency", false);
  Db().SetBoolean("ItfAllowForeignLanguage", false);
  Db().SetInteger("NewDokJezyk", 4);
  Old.ZamowDoZaplCenaBrutto = true;
  Dlg.show();
  EXPECT_FALSE(Dlg.cmbWaluta->isEnabled());
  EXPECT_FALSE(Dlg.cmbJezyk->isEnabled());
  Dlg.SetDokTyp(1);
  Dlg.accept();
  EXPECT_EQ(Db().GetString("NewDokWaluta"), "PLN");
  EXPECT_EQ(Db().GetInteger("NewDokTyp"), 2);
  EXPECT_EQ(Db().GetInteger("NewDokJezyk"), 0);
  // Nothing typed means the złoty.
  Dlg.cmbWaluta->setEditText("  ");
  EXPECT_EQ(Dlg.Waluta(), "PLN");
}

// A currency typed or pasted is read by the one rule of codes: blanks
// around it and letter case do not count, a list item stands for its code,
// and a code the table lacks joins it only when that is switched on, or is
// refused naming the field with nothing stored.
TEST_F(FrmNewDokTest, ACurrencyIsACodeOfTheTableOrRefused)
{
  kwtest::ScriptedMessages boxes;
  // No case in the table may add a row, neither the accepted codes, which are already there, nor
  // the refused ones.
  const int rows = Table->Count();
  const struct
  {
    const char *Typed;
    bool AutoAdd;
    const char *Stored; // nullptr: refused
  } cases[] = {
      {" usd", false, "USD"},  {" eur", true, "EUR"},  {"Eur (Euro)", false, "EUR"},
      {"USD\t", false, "USD"}, {" US", true, nullptr}, {"E", true, nullptr},
      {"USDX", true, nullptr}, {"U1D", true, nullptr}, {"XYZ", false, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Typed);
    // Reset in each round, so that after a refusal PLN shows that nothing was written.
    Db().SetString("NewDokWaluta", "PLN");
    Old.AutoAddOther = c.AutoAdd;
    boxes.Shown.clear();
    // open() returns at once, unlike exec(), so the test can type and click while the dialog is
    // up.
    Dlg.open();
    Dlg.cmbWaluta->setEditText(QString::fromUtf8(c.Typed));
    Dlg.btnOK->click();
    if (c.Stored) {
      EXPECT_EQ(Dlg.result(), QDialog::Accepted);
      EXPECT_TRUE(boxes.Shown.empty());
      EXPECT_EQ(Db().GetString("NewDokWaluta"), c.Stored);
    } else {
      EXPECT_TRUE(Dlg.isVisible()) << "the dialog stays open";
      ASSERT_EQ(boxes.Shown.size(), 1u);
      EXPECT_TRUE(boxes.Shown[0].Msg.startsWith("Pole \"Waluta\":"))
          << boxes.Shown[0].Msg.toStdString();
      EXPECT_EQ(Db().GetString("NewDokWaluta"), "PLN");
      // A refused dialog is still open and has to be closed before the next round.
      Dlg.reject();
    }
    EXPECT_EQ(Table->Count(), rows) << "no code of two letters or of a blank joins the table";
  }
  // What the table lacks joins it when that is on, in upper case.
  Old.AutoAddOther = true;
  Dlg.open();
  Dlg.cmbWaluta->setEditText(" xau ");
  Dlg.btnOK->click();
  EXPECT_EQ(Db().GetString("NewDokWaluta"), "XAU");
  EXPECT_GE(Table->Locate("XAU"), 0);
  // The row's own text is compared, which pins the upper case however Locate treats letter case.
  EXPECT_EQ(Table->Rows()[Table->Locate("XAU")].Oznaczenie, "XAU");
}

// A stored language code past the list is shown as itself and stored back
// as it was; a listed one afterwards leaves no trace of it.
TEST_F(FrmNewDokTest, AStoredLanguagePastTheListIsKept)
{
  for (int stored : {9, -1}) {
    SCOPED_TRACE(stored);
    Db().SetInteger("NewDokJezyk", stored);
    // The second round opens on what the first one stored, so a value altered by OK would show up
    // here.
    for (int round = 0; round < 2; ++round) {
      Dlg.open();
      EXPECT_EQ(Dlg.cmbJezyk->currentText(), QString("%1 (wartość spoza listy)").arg(stored));
      EXPECT_EQ(Dlg.Jezyk(), stored);
      Dlg.btnOK->click();
      EXPECT_EQ(Db().GetInteger("NewDokJezyk"), stored);
    }
  }
  Dlg.open();
  Dlg.SetJezyk(4);
  // Back to the four regular entries: choosing a listed code removes the extra one made for the
  // stored value.
  EXPECT_EQ(Dlg.cmbJezyk->count(), 4);
  EXPECT_EQ(Dlg.cmbJezyk->currentText(), "Angielski");
  EXPECT_EQ(Dlg.Jezyk(), 4);
  Dlg.btnOK->click();
  EXPECT_EQ(Db().GetInteger("NewDokJezyk"), 4);
}

TEST_F(FrmNewDokTest, CancelStoresNothing)
{
  // The type is stored here, while PLN and kind 0 are what the settings give when nothing has been
  // stored; after Cancel all three must read the same, and XAG must not have joined the table.
  Db().SetInteger("NewDokTyp", 10);
  Dlg.show();
  Dlg.SetDokTyp(503);
  Dlg.SetRodzaj(2);
  Dlg.cmbWaluta->setEditText("XAG");
  Dlg.btnAnuluj->click();
  EXPECT_EQ(Db().GetInteger("NewDokTyp"), 10);
  EXPECT_EQ(Db().GetString("NewDokWaluta"), "PLN");
  EXPECT_EQ(Db().GetInteger("NewDokRodzaj"), 0);
  EXPECT_EQ(Table->Locate("XAG"), -1);
}

} // namespace

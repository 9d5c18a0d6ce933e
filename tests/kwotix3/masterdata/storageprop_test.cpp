// The store dialog offscreen over the data module's store table.
#include "core/anydacmodule.h"
#include "core/user.h"
#include "kwotix3/masterdata/dictfixture.h"
#include "masterdata/dictdatasets.h"
#include "masterdata/ui/frmstorageprop.h"
#include "platform/dbdataset.h"
#include "support/queuedsteps.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class StorageDialog : public dicttest::DictTest
{
protected:
  kwtest::ScriptedMessages Boxes;
  TDbDataset *S = nullptr;
  TfrmStorageProp Dlg;

  void SetUp() override
  {
    DictTest::SetUp();
    SetAnyDacModule(Module.get());
    CurrentUser().Login(1, QString());
    ASSERT_EQ(CurrentUser().UserId(), 1);
    S = &App->adtStorage;
    ASSERT_TRUE(NeedDataset(*S));
  }
  void TearDown() override
  {
    ModalSteps.ExpectNoneLeft();
    CurrentUser().Logout();
    SetAnyDacModule(nullptr);
    DictTest::TearDown();
  }
  kwtest::QueuedSteps ModalSteps;
  // Runs work on the shown dialog; a dialog still open afterwards is cancelled.
  bool Run(std::function<void(TfrmStorageProp *)> work)
  {
    ModalSteps.Queue([this, work] {
      work(&Dlg);
      if (Dlg.isVisible())
        Dlg.reject();
    });
    return Dlg.Execute(*S);
  }
  // The caller's part: post on OK, cancel otherwise.
  bool Edit(std::function<void(TfrmStorageProp *)> work)
  {
    const bool ok = Run(std::move(work));
    if (ok)
      S->Post();
    else
      S->Cancel();
    return ok;
  }
  void Type(TfrmStorageProp *d, const QString &symbol, const QString &name)
  {
    d->edtSymbol->setText(symbol);
    d->edtName->setText(name);
  }
};

TEST_F(StorageDialog, NewStoreStartsInPlnForTheCurrentUserAndEditingShowsItsSymbol)
{
  S->Append();
  EXPECT_TRUE(Edit([this](TfrmStorageProp *d) {
    EXPECT_EQ(d->windowTitle(), "Dane magazynu");
    EXPECT_EQ(d->edtCurrency->text(), "PLN");
    EXPECT_EQ(d->lblAddedBy->text(), "1");
    EXPECT_TRUE(d->lblId->text().isEmpty());
    EXPECT_EQ(d->focusWidget(), d->edtSymbol);
    Type(d, "MAG", "Magazyn główny");
    d->mmoAddress->setPlainText("ul. Składowa 3\n00-950 Warszawa");
    kwtest::SaveScreenshot(d, "storageprop_new");
    d->btnOk->click();
  }));
  EXPECT_EQ(Db("select symbol || '|' || name || '|' || currency || '|' || added_by || '|' || "
               "address from storage"),
            "MAG|Magazyn główny|PLN|1|ul. Składowa 3\n00-950 Warszawa");
  EXPECT_TRUE(Boxes.Shown.empty());

  S->Close();
  ASSERT_TRUE(NeedDataset(*S));
  S->First();
  S->Edit();
  EXPECT_TRUE(Edit([](TfrmStorageProp *d) {
    EXPECT_EQ(d->windowTitle(), "Dane magazynu MAG");
    EXPECT_EQ(d->edtName->text(), "Magazyn główny");
    EXPECT_FALSE(d->lblId->text().isEmpty());
    EXPECT_FALSE(d->lblAdded->text().isEmpty());
    kwtest::SaveScreenshot(d, "storageprop_edit");
    d->edtCurrency->setText("eur");
    d->btnOk->click();
  }));
  EXPECT_EQ(Db("select currency from storage"), "EUR");
}

TEST_F(StorageDialog, CancelLeavesNoRow)
{
  S->Append();
  EXPECT_FALSE(Edit([this](TfrmStorageProp *d) {
    Type(d, "MAG", "Główny");
    d->btnCancel->click();
  }));
  EXPECT_EQ(Count(Conn(), "storage"), 0);
}

TEST_F(StorageDialog, EmptySymbolOrNameAndANameTakenAreRefusedKeepingWhatWasTyped)
{
  Conn().ExecSQL("insert into storage (symbol, name, added_by) values ('M1', 'Hurtownia', 1)");
  S->Close();
  ASSERT_TRUE(NeedDataset(*S));
  struct Case
  {
    QString Symbol, Name, Currency, Message;
  };
  const QString notACode = "Pole \"Kod waluty\": \"%1\" nie jest kodem waluty z tabeli walut. "
                           "Proszę podać trzyliterowy kod waluty, np. PLN.";
  const Case cases[] = {
      {"  ", "Sklep", "PLN", "Proszę podać symbol magazynu."},
      {"M2", "", "PLN", "Proszę podać nazwę magazynu."},
      // What the column cannot hold is left out as it is stored.
      {QString(QChar(0xFFFE)) + QChar(0x0001), "Sklep", "PLN", "Proszę podać symbol magazynu."},
      {"M2", QString(QChar(0xFFFE)) + QChar(0x0001), "PLN", "Proszę podać nazwę magazynu."},
      // What prints blank.
      {QString(QChar(0x3000)), "Sklep", "PLN", "Proszę podać symbol magazynu."},
      {"M2", QString(QChar(0x200B)) + QChar(0xFEFF), "PLN", "Proszę podać nazwę magazynu."},
      {"M2", "Hurtownia", "PLN",
       "Magazyn o nazwie \"Hurtownia\" już istnieje. Proszę podać inną nazwę."},
      // The same entry as MariaDB's key takes it, named as stored.
      {"M2", "HURTOWNIA", "PLN",
       "Magazyn o nazwie \"Hurtownia\" już istnieje. Proszę podać inną nazwę."},
      {"M2", "Hurtownią", "PLN",
       "Magazyn o nazwie \"Hurtownia\" już istnieje. Proszę podać inną nazwę."},
      // The currency of every document of the store: a code of the table.
      {"M2", "Sklep", "", "Proszę podać kod waluty magazynu (pole \"Kod waluty\")."},
      {"M2", "Sklep", "   ", "Proszę podać kod waluty magazynu (pole \"Kod waluty\")."},
      {"M2", "Sklep", " eu ", notACode.arg("EU")},
      {"M2", "Sklep", "XYZ", notACode.arg("XYZ")},
  };
  for (const Case &c : cases) {
    Boxes.Shown.clear();
    S->Append();
    EXPECT_TRUE(Edit([&](TfrmStorageProp *d) {
      Type(d, c.Symbol, c.Name);
      d->edtCurrency->setText(c.Currency);
      const QString currency = d->edtCurrency->text();
      d->btnOk->click();
      EXPECT_TRUE(d->isVisible()) << c.Message.toStdString();
      EXPECT_EQ(d->edtSymbol->text(), c.Symbol);
      EXPECT_EQ(d->edtName->text(), c.Name);
      EXPECT_EQ(d->edtCurrency->text(), currency);
      // Mended, it is taken.
      Type(d, "M2", "Sklep");
      d->edtCurrency->setText("usd");
      d->btnOk->click();
    }));
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Msg, c.Message);
    EXPECT_EQ(Db("select currency from storage where symbol = 'M2'"), "USD");
    Conn().ExecSQL("delete from storage where symbol = 'M2'");
    S->Close();
    ASSERT_TRUE(NeedDataset(*S));
  }
  // The store itself may keep its name when edited, and its currency the
  // table no longer holds.
  Conn().ExecSQL("update storage set currency = 'HUF'");
  S->Close();
  ASSERT_TRUE(NeedDataset(*S));
  Boxes.Shown.clear();
  S->First();
  S->Edit();
  EXPECT_TRUE(Edit([](TfrmStorageProp *d) { d->btnOk->click(); }));
  EXPECT_TRUE(Boxes.Shown.empty());
  EXPECT_EQ(Db("select group_concat(symbol || ':' || name || ':' || currency) from storage"),
            "M1:Hurtownia:HUF");
}

// A code an older program stored in lower case is a code of the table on
// either engine; the store takes it as the table holds it.
TEST_F(StorageDialog, ACurrencyTheTableHoldsInOtherLetterCaseIsTaken)
{
  Conn().ExecSQL("insert into waluta (oznaczenie, nazwa, `symbol`, format, negformat, "
                 "thousandsep, decimalsep) values ('huf', 'forint', 'Ft', 0, 0, ' ', ',')");
  // Blanks typed or pasted around it do not count, nor cut it first.
  for (const QString &typed : {QStringLiteral("huf"), QStringLiteral("HUF"), QStringLiteral("Huf"),
                               QStringLiteral(" huf "), QStringLiteral("HUF") + QChar(0x200B),
                               QChar(0xFEFF) + QStringLiteral("huf")}) {
    SCOPED_TRACE(typed.toStdString());
    Boxes.Shown.clear();
    S->Append();
    EXPECT_TRUE(Edit([&](TfrmStorageProp *d) {
      Type(d, "M2", "Sklep");
      d->edtCurrency->setText(typed);
      d->btnOk->click();
    }));
    EXPECT_TRUE(Boxes.Shown.empty());
    EXPECT_EQ(Db("select currency from storage where symbol = 'M2'"), "huf");
    Conn().ExecSQL("delete from storage where symbol = 'M2'");
    S->Close();
    ASSERT_TRUE(NeedDataset(*S));
  }
}

// Stores an older program kept apart on SQLite, named alike but for the
// letter case: each is still edited under its own name.
TEST_F(StorageDialog, AStoreKeepingTheNameItHasIsEditedBesideAnOlderTwin)
{
  Conn().ExecSQL("insert into storage (symbol, name, added_by) values ('M1', 'Hurtownia', 1)");
  Conn().ExecSQL("insert into storage (symbol, name, added_by) values ('M2', 'HURTOWNIA', 1)");
  S->Close();
  ASSERT_TRUE(NeedDataset(*S));
  ASSERT_TRUE(S->Locate("symbol", "M2"));
  S->Edit();
  EXPECT_TRUE(Edit([](TfrmStorageProp *d) {
    d->mmoAddress->setPlainText("ul. Składowa 3");
    d->btnOk->click();
  }));
  EXPECT_TRUE(Boxes.Shown.empty());
  EXPECT_EQ(Db("select name || '|' || address from storage where symbol = 'M2'"),
            "HURTOWNIA|ul. Składowa 3");
  // Another spelling is another entry: the twin's name is refused.
  ASSERT_TRUE(S->Locate("symbol", "M2"));
  S->Edit();
  EXPECT_FALSE(Edit([](TfrmStorageProp *d) {
    d->edtName->setText("hurtownia");
    d->btnOk->click();
    EXPECT_TRUE(d->isVisible());
  }));
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg,
            "Magazyn o nazwie \"Hurtownia\" już istnieje. Proszę podać inną nazwę.");
}

} // namespace

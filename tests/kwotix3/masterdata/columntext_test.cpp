// Text typed or pasted into the dictionary windows reaches their columns
// cleaned as a document's body keeps it, by the kind of each column.
#include "core/columntext.h"
#include "kwotix3/masterdata/dictfixture.h"
#include "masterdata/dictdatasets.h"
#include "masterdata/ui/frmkontrprop.h"
#include "masterdata/ui/frmtowary.h"
#include "masterdata/ui/frmwalprop.h"
#include "masterdata/ui/frmwaluty.h"
#include "masterdata/walutytable.h"
#include "platform/dbdataset.h"
#include "support/onmodal.h"
#include "support/queuedsteps.h"
#include "support/scriptedmessages.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

const QString Nul(QChar(0));

TEST(ColumnTextKinds, FollowTheSchemasColumns)
{
  const struct
  {
    const char *Table, *Column;
    TColumnTextKind Kind;
  } cases[] = {
      {"waluta", "oznaczenie", TColumnTextKind::Line}, // CHAR(3): MariaDB reads it trimmed
      {"jml", "jezyk", TColumnTextKind::Line},
      {"tow_cena", "waluta", TColumnTextKind::Line},
      {"WALUTA", "Oznaczenie", TColumnTextKind::Line},
      {"waluta", "thousandsep", TColumnTextKind::Memo}, // a blank is a separator
      {"numer", "prefix", TColumnTextKind::Memo},
      {"kontrahent", "nazwa", TColumnTextKind::Memo},
      {"kontrahent", "nip", TColumnTextKind::Memo},
      {"towar", "nazwa", TColumnTextKind::Memo},
      {"user", "pass", TColumnTextKind::Exact},
      {"no_such_table", "x", TColumnTextKind::Memo},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ColumnTextKind(c.Table, c.Column), c.Kind) << c.Table << "." << c.Column;
  EXPECT_EQ(ColumnValue("waluta", "oznaczenie", QString(" EU\x01R ")), QVariant("EUR"));
  EXPECT_EQ(ColumnValue("kontrahent", "rabat", 5.5), QVariant(5.5)) << "no text: as it is";
  EXPECT_TRUE(ColumnValue("kontrahent", "uwagi", QVariant()).isNull());
}

class DictColumns : public dicttest::DictTest
{
protected:
  kwtest::ScriptedMessages Boxes;
  kwtest::QueuedSteps ModalSteps;
  void TearDown() override
  {
    ModalSteps.ExpectNoneLeft();
    DictTest::TearDown();
  }
  template <class D> void OnModal(std::function<void(D *)> work)
  {
    kwtest::OnModal<D>(ModalSteps, std::move(work));
  }
};

// The contractor dialog posts through the dataset: every text column loses
// what XML cannot hold, the memos keep their inner line breaks.
TEST_F(DictColumns, ContractorDialogStoresTheTextsCleaned)
{
  TDbDataset &k = App->adtKontrahent;
  ASSERT_TRUE(NeedDataset(k));
  TfrmKontrProp dlg;
  k.Append();
  OnModal<TfrmKontrProp>([](TfrmKontrProp *d) {
    d->edtSymbol->setText("KX" + Nul);
    d->mmoNazwa->setPlainText("Firma\x02 ABC\nOddział \x1f" + QString(QChar(0xFFFE)));
    d->mmoAdres->setPlainText("ul. Długa 1\n00-001 Warszawa\x0b");
    d->edtNip->setText("5260250274\x01");
    d->edtEmail->setText("biuro@firma.pl" + QString(QChar(0xFFFF)));
    d->mmoUwagi->setPlainText("  wiersz 1\x1b\n\twiersz 2");
    d->accept();
    EXPECT_FALSE(d->isVisible());
  });
  ASSERT_TRUE(dlg.Execute(k));
  EXPECT_EQ(Db("select symbol || '|' || nazwa || '|' || adres || '|' || nip || '|' || email || "
               "'|' || uwagi from kontrahent where symbol like 'KX%'"),
            "KX|Firma ABC\nOddział |ul. Długa 1\n00-001 Warszawa|5260250274|biuro@firma.pl|"
            "  wiersz 1\n\twiersz 2");
  EXPECT_EQ(k.Field("nazwa").toString(), "Firma ABC\nOddział ") << "the dataset's row too";
}

// The currency dialog: the code is read trimmed, a blank separator stays.
TEST_F(DictColumns, CurrencyDialogStoresTheCodeTrimmedAndKeepsABlankSeparator)
{
  TWalutyTable table(&Conn());
  table.Open();
  TfrmWaluty w;
  w.SetTable(&table);
  TfrmWalProp *p = w.Prop();
  ModalSteps.Queue([p] {
    p->edtOznaczenie->setText("XAG\x01");
    p->edtNazwa->setText("Korona\x02 szwedzka");
    p->edtSymbol->setText("kr" + Nul);
    p->edtDecimalSep->setText(",");
    p->edtThousandSep->setText(" ");
    p->btnOk->click();
    EXPECT_FALSE(p->isVisible());
    if (p->isVisible())
      p->btnCancel->click();
  });
  w.btnDodaj->click();
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().Msg.toStdString();
  EXPECT_EQ(Db("select oznaczenie || '|' || nazwa || '|' || symbol || '|[' || thousandsep || "
               "']' from waluta where oznaczenie like 'XA%'"),
            "XAG|Korona szwedzka|kr|[ ]");
}

// A code pasted with blanks around it is read whole, never cut to its first
// three characters; what is no code of three letters is refused naming the
// field, and the table keeps what it had.
TEST_F(DictColumns, CurrencyDialogTakesTheOneRuleOfCodes)
{
  TWalutyTable table(&Conn());
  table.Open();
  TfrmWaluty w;
  w.SetTable(&table);
  TfrmWalProp *p = w.Prop();
  const QString count = Db("select count(*) from waluta");
  for (const char *typed : {" US", "N0K", "NOKX", ""}) {
    SCOPED_TRACE(typed);
    Boxes.Shown.clear();
    ModalSteps.Queue([p, typed] {
      p->edtOznaczenie->setText(QString::fromUtf8(typed));
      p->edtNazwa->setText("Korona norweska");
      p->btnOk->click();
      EXPECT_TRUE(p->isVisible());
      p->btnCancel->click();
    });
    w.btnDodaj->click();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_TRUE(Boxes.Shown[0].Msg.startsWith("Pole \"Trzyliterowe oznaczenie (kod ISO)\":"))
        << Boxes.Shown[0].Msg.toStdString();
    EXPECT_EQ(Db("select count(*) from waluta"), count);
  }
  ModalSteps.Queue([p] {
    p->edtOznaczenie->setText(" nok ");
    p->edtNazwa->setText("Korona norweska");
    p->btnOk->click();
  });
  w.btnDodaj->click();
  EXPECT_EQ(Db("select oznaczenie from waluta where nazwa = 'Korona norweska'"), "NOK");
  // An older two-letter code, kept as it is, stays editable.
  Conn().ExecSQL("insert into waluta (oznaczenie, nazwa, symbol, format, negformat, thousandsep, "
                 "decimalsep) values ('US', 'Stary', 'US', 3, 8, ' ', ',')");
  table.Refresh();
  table.SetCurrent(table.Locate("US"));
  Boxes.Shown.clear();
  ModalSteps.Queue([p] {
    p->edtNazwa->setText("Stary kod");
    p->btnOk->click();
  });
  w.btnEdytuj->click();
  EXPECT_TRUE(Boxes.Shown.empty());
  EXPECT_EQ(Db("select nazwa from waluta where oznaczenie = 'US'"), "Stary kod");
}

// A goods group renamed in the catalogue's tree.
TEST_F(DictColumns, GoodsGroupRenamedInTheTreeIsStoredCleaned)
{
  Conn().ExecSQL("insert into towgrupa (rootgr_id, nazwa) values (0, 'Narzędzia')");
  const qint64 g = Conn().ExecSQLScalar("select max(towgr_id) from towgrupa").toLongLong();
  Settings->DbMain()->SetBoolean("TowarPnlGroupsVisible", true);
  TfrmTowary w;
  w.show();
  QTreeWidgetItem *node = w.NodeOf(g);
  ASSERT_NE(node, nullptr);
  node->setText(0, "Młotki" + Nul + "\x01 i klucze");
  EXPECT_EQ(Db(QString("select nazwa from towgrupa where towgr_id = %1").arg(g)),
            "Młotki i klucze");
  EXPECT_TRUE(Boxes.Shown.empty());
}

} // namespace

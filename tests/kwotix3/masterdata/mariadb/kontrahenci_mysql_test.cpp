// The contractors and groups windows on the MariaDB server of the test run,
// whose schema declares no references to contractors and compares texts
// with its own collation.
#include "core/appdatamodule.h"
#include "kwotix3/core/appdbmysqlfixture.h"
#include "kwotix3/masterdata/gridsearch_cases.h"
#include "masterdata/dictdatasets.h"
#include "masterdata/ui/frmgrupy.h"
#include "masterdata/ui/frmkontrahenci.h"
#include "platform/dbdataset.h"
#include "support/queuedsteps.h"
#include "support/scriptedmessages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Drives the contractor and group windows on a server database, then checks what they show and
// what the tables hold. SetUp opens the database, hands App to the windows as their data module
// and keeps K as a shortcut to its contractor dataset, so a window and its test work on the same
// records. Tests add rows by plain SQL or shared cases, trigger actions and read the outcome from
// K or the connection.
class ContractorWindowsMySql : public apptest::AppDbMySqlTest
{
protected:
  kwtest::ScriptedMessages Boxes;
  TDbDataset *K = nullptr;

  void SetUp() override
  {
    AppDbMySqlTest::SetUp();
    // A skip in the base SetUp returns only from that function, so it must be checked here before
    // the database is opened.
    if (IsSkipped())
      return;
    Module->OpenDatabase(Module->MainADConnection, "test");
    SetAppDataModule(App.get());
    K = &App->adtKontrahent;
    ASSERT_TRUE(NeedDataset(*K));
  }
  void TearDown() override
  {
    SetAppDataModule(nullptr);
    AppDbMySqlTest::TearDown();
  }
  void Add(const char *symbol, const char *nazwa, const char *adres, const QVariant &kraj)
  {
    // Bound parameters let the quote in "ul. O'Hary" through unescaped, and an empty QVariant
    // stores a NULL country.
    C().ExecSQL("insert into kontrahent (symbol, nazwa, adres, kraj) values (:s, :n, :a, :k)",
                {{"s", QString::fromUtf8(symbol)},
                 {"n", QString::fromUtf8(nazwa)},
                 {"a", QString::fromUtf8(adres)},
                 {"k", kraj}});
  }
  QString Current() const { return K->Field("symbol").toString(); }
};

// The discount column is a DECIMAL here: the grid and the search read it as
// the number it holds, as on SQLite.
TEST_F(ContractorWindowsMySql, SearchFindsWhatTheGridShows)
{
  gridsearch::ExpectContractorsFoundAsShown(C(), *K);
}

TEST_F(ContractorWindowsMySql, NumbersWrittenThroughADatasetAreKeptAsStored)
{
  ASSERT_TRUE(NeedDataset(App->adtVat));
  gridsearch::ExpectNumbersWrittenThroughADatasetKeptAsStored(C(), *K, App->adtVat);
}

TEST_F(ContractorWindowsMySql, ADiscountSavedThroughTheDialogIsShownAndFoundAsStored)
{
  gridsearch::ExpectContractorSavedThroughItsDialogFoundAsShown(*K);
}

// A stored order in index form opens the table on the server too.
TEST_F(ContractorWindowsMySql, AStoredOrderInIndexFormOpensTheTable)
{
  // By name the order is Alfa, Beta, Gamma, so B leads. By country and then address B leads again,
  // as DE precedes PL, though its "ul. C" is the last address. By symbol A leads.
  Add("C", "Beta", "ul. B", "PL");
  Add("A", "Gamma", "ul. A", "PL");
  Add("B", "Alfa", "ul. C", "DE");
  const struct
  {
    const char *Stored, *Fields, *First;
  } cases[] = {
      {"kontr_nazwa", "nazwa", "B"},
      {"kontr_adres", "kraj;adres", "B"},
      {"kontr_telefon", "symbol;kontr_id", "A"},
  };
  TDBSettings *db = Settings->DbMain();
  for (const auto &c : cases) {
    db->SetString("DefaultKontrIndexFields", c.Stored);
    db->SetInteger("DefaultKontrID", 0);
    Boxes.Shown.clear();
    TfrmKontrahenci w;
    w.show();
    EXPECT_TRUE(Boxes.Shown.empty()) << c.Stored;
    EXPECT_EQ(K->IndexFieldNames, c.Fields) << c.Stored;
    ASSERT_EQ(K->RecordCount(), 3) << c.Stored;
    EXPECT_EQ(K->FieldAt(0, "symbol").toString(), c.First) << c.Stored;
    w.reject();
  }
}

TEST_F(ContractorWindowsMySql, SortSearchDeleteAndGroupCancelOnTheServer)
{
  kwtest::QueuedSteps queued; // the steps for its dialogs go with the test
  Add("A", "Rabat 5000", "ul. Zielona", "PL");
  Add("B", "Sklep 50% taniej", "ul. O'Hary", QVariant());
  Add("C", "a_b", "ul. Adama", "PL");
  Add("D", "axb", "ul. Bema", "DE");
  K->Refresh();
  TfrmKontrahenci w;
  w.actSelect->setVisible(false);
  w.show();
  w.cmbSort->setCurrentIndex(3);
  // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
  // emits it itself.
  emit w.cmbSort->activated(3);
  QStringList order;
  for (int i = 0; i < K->RecordCount(); ++i)
    order << K->FieldAt(i, "symbol").toString();
  EXPECT_EQ(order, (QStringList{"B", "D", "C", "A"})) << "no country first, then by address";

  w.actSearch->trigger();
  // The signs % and _ must match literally: read as a wildcard, "_" would already fit B or D,
  // which stand before C in this order. "'h" finds "O'Hary" and "ZIELONA" finds "ul. Zielona", so
  // letter case does not count.
  for (const auto &[text, found] : {std::pair{"%", "B"}, std::pair{"_", "C"}, std::pair{"'h", "B"},
                                    std::pair{"ZIELONA", "A"}}) {
    K->First();
    w.edtSearch->setText(QString::fromUtf8(text));
    w.actSearchNow->trigger();
    EXPECT_EQ(Current(), found) << text;
  }

  // A document names B: refused, though no reference is declared here.
  C().ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, kontr_id, guid) select 501, "
              "'F1', 202601, kontr_id, '{1}' from kontrahent where symbol = 'B'");
  ASSERT_TRUE(K->Locate("symbol", "B"));
  w.SelectCurrent();
  // The answer must be waiting before the action asks its question. The last box shown is then the
  // refusal, and the count stays at 4.
  Boxes.Push(mrYes);
  w.actDelete->trigger();
  EXPECT_TRUE(Boxes.Shown.back().Msg.startsWith("Nie można usunąć tego kontrahenta"));
  EXPECT_EQ(C().ExecSQLScalar("select count(*) from kontrahent").toInt(), 4);
  w.reject();

  // A new group cancelled after members were added leaves no rows.
  TfrmGrupy g(nullptr, &w);
  g.show();
  // The add action blocks while its dialog is open, so the steps inside it are queued beforehand.
  // The inner step is queued the same way, before actNew opens the contractors window.
  queued.Queue([this, &w, &queued] {
    auto *d = qobject_cast<TfrmGrupaProp *>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->Pages->setCurrentIndex(1);
    queued.Queue([this] {
      auto *k = qobject_cast<TfrmKontrahenci *>(QApplication::activeModalWidget());
      ASSERT_NE(k, nullptr);
      ASSERT_TRUE(K->Locate("symbol", "D"));
      k->actSelect->trigger();
    });
    w.actSelect->setVisible(true);
    d->actNew->trigger();
    // The member's row is already in the table while the dialog is open, so the zero counts after
    // the cancel show that it was taken out again.
    EXPECT_EQ(C().ExecSQLScalar("select count(*) from kontr_gr").toInt(), 1);
    d->reject();
  });
  g.actAdd->trigger();
  EXPECT_EQ(C().ExecSQLScalar("select count(*) from grupa").toInt(), 0);
  EXPECT_EQ(C().ExecSQLScalar("select count(*) from kontr_gr").toInt(), 0);
  g.reject();
}

} // namespace

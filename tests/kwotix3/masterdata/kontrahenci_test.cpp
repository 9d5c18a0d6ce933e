// The contractors window and the contractor groups offscreen over a real
// SQLite database, with screenshots for a person to look at.
#include "core/appdatamodule.h"
#include "core/dbsettings.h"
#include "core/formatsettings.h"
#include "core/ui/frmtablecolumns.h"
#include "kwotix3/masterdata/dictfixture.h"
#include "kwotix3/masterdata/gridsearch_cases.h"
#include "kwotix3/shell/shelltest.h"
#include "masterdata/dictdatasets.h"
#include "masterdata/ui/frmgrupy.h"
#include "masterdata/ui/frmkontrahenci.h"
#include "masterdata/ui/frmkontrprop.h"
#include "masterdata/ui/masterdatawindows.h"
#include "platform/dbdataset.h"
#include "support/datefield.h"
#include "support/onmodal.h"
#include "support/queuedsteps.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Drives the contractors window, the contractor dialog and the group dialogs through their widgets
// and actions, then checks the shared dataset K, the settings and the database. A modal dialog
// blocks the call that opens it, so a test queues its work with OnModal first and triggers the
// action afterwards. Message boxes go to Boxes, where answers are pushed before the step that
// asks. Rows written by SQL are followed by a Refresh, and a moved current row by SelectCurrent or
// UpdateActions, before the window is used. A second fixture starts from the main window and
// reaches the same dialogs through its actions.
class ContractorWindows : public dicttest::DictTest
{
protected:
  kwtest::ScriptedMessages Boxes;
  TDbDataset *K = nullptr;

  // K points into App, so the base set-up has to run first. If the dataset does not open, the
  // fatal failure here keeps the test body from running.
  void SetUp() override
  {
    DictTest::SetUp();
    K = &App->adtKontrahent;
    ASSERT_TRUE(NeedDataset(*K));
  }
  kwtest::QueuedSteps ModalSteps;
  // Runs the work on the next modal dialog once it is shown.
  template <class D> void OnModal(std::function<void(D *)> work)
  {
    kwtest::OnModal<D>(ModalSteps, std::move(work));
  }
  // Goes round the dialog, so none of its checks apply to these rows. The new id is read back as
  // the largest one, which holds while ids grow with each insert.
  qint64 Add(const QString &symbol, const QString &nazwa, const QString &adres,
             const QVariant &kraj = QVariant())
  {
    Conn().ExecSQL("insert into kontrahent (symbol, nazwa, adres, kraj) values (:s, :n, :a, :k)",
                   {{"s", symbol}, {"n", nazwa}, {"a", adres}, {"k", kraj}});
    K->Refresh();
    return Conn().ExecSQLScalar("select max(kontr_id) from kontrahent").toLongLong();
  }
  QString Current() const { return K->Field("symbol").toString(); }
  // Gives an empty text when no box was shown, so comparing it with QString() also checks that
  // nothing was reported.
  QString LastMsg() const { return Boxes.Shown.empty() ? QString() : Boxes.Shown.back().Msg; }
  // Delivers the key straight to the widget and returns when it has been handled. If the key opens
  // a modal dialog, that dialog is closed again by the time this returns, so the next line can
  // check what it stored.
  static void Key(QWidget *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
  {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
  }
  // Reads the rows by index instead of stepping through the dataset, so a test can compare the
  // order and then still check the current row.
  QStringList Order()
  {
    QStringList r;
    for (int i = 0; i < K->RecordCount(); ++i)
      r << K->FieldAt(i, "symbol").toString();
    return r;
  }
};

// The three rows come out differently in each order: A, B, C by symbol; B, C, A by name; B, A, C
// by country and address. A wrong or ignored setting therefore shows up in the order itself.
TEST_F(ContractorWindows, SortAndCurrentContractorOutliveTheWindow)
{
  Add("C", "Beta", "ul. B", "PL");
  Add("A", "Gamma", "ul. A", "PL");
  Add("B", "Alfa", "ul. C", "DE");
  K->First();
  {
    TfrmKontrahenci w;
    w.show();
    EXPECT_EQ(Current(), "A") << "no stored contractor: the first row";
    EXPECT_EQ(w.cmbSort->currentText(), "Symbol") << "the table's own order, ties by id";
    w.cmbSort->setCurrentIndex(3);
    // Setting the index from code does not send activated, which Qt keeps for a choice made by the
    // user, so the test sends it itself.
    emit w.cmbSort->activated(3);
    EXPECT_EQ(K->IndexFieldNames, "kraj;adres");
    // B has the last address, "ul. C", yet comes first because DE sorts before PL; the two PL rows
    // then follow by address.
    EXPECT_EQ(Order(), (QStringList{"B", "A", "C"})) << "country first, then address";
    w.cmbSort->setCurrentIndex(2);
    emit w.cmbSort->activated(2);
    EXPECT_EQ(Order(), (QStringList{"B", "C", "A"}));
    // C is the second row by name. Were it the first, a restored row could not be told from the
    // default one.
    ASSERT_TRUE(K->Locate("symbol", "C"));
    w.SelectCurrent();
    EXPECT_FALSE(kwtest::SaveScreenshot(&w, "TfrmKontrahenci").isNull());
    // Closing without choosing is enough to store the order and the row, as the settings read
    // below show.
    w.reject();
  }
  TDBSettings *db = Settings->DbMain();
  db->Clear(); // read back what the database holds
  db->Load();
  EXPECT_EQ(db->GetString("DefaultKontrIndexFields"), "nazwa");
  EXPECT_EQ(db->GetInteger("DefaultKontrID"), Db("select kontr_id from kontrahent where "
                                                 "symbol = 'C'")
                                                  .toInt());

  // Another order and row meanwhile; a new window takes both back.
  K->IndexFieldNames = "kontr_id";
  K->Refresh();
  K->First();
  TfrmKontrahenci again;
  again.show();
  EXPECT_EQ(again.cmbSort->currentText(), "Nazwa");
  EXPECT_EQ(Order(), (QStringList{"B", "C", "A"}));
  EXPECT_EQ(Current(), "C");
  again.reject();

  // An order the window does not offer is not used: the table's own is.
  db->SetString("DefaultKontrIndexFields", "nazwa desc; drop table kontrahent");
  db->SetInteger("DefaultKontrID", 0);
  // By name the first row is B, which is second by symbol. Finding B still current after the
  // window opens shows that the change of order did not jump to the first row.
  K->First();
  again.show();
  EXPECT_EQ(K->IndexFieldNames, "symbol;kontr_id");
  EXPECT_EQ(Current(), "B") << "the current row stays current in the other order";
  again.reject();
}

// Every form an order is stored in opens the table and its chooser in that
// order's columns (the index names too, which are no columns); anything
// else opens it in the table's own order; no error reaches the user and the
// setting is written back in the table's form.
TEST_F(ContractorWindows, EveryStoredFormOfTheOrderOpensTheTable)
{
  Add("C", "Beta", "ul. B", "PL");
  Add("A", "Gamma", "ul. A", "PL");
  Add("B", "Alfa", "ul. C", "DE");
  const struct
  {
    // Stored goes into the settings; Fields is what the table must use and the settings must hold
    // once the window closes; Combo is the text of the chooser. Order is left empty for the
    // columns that Add does not fill.
    const char *Stored, *Fields, *Combo;
    QStringList Order;
  } cases[] = {
      {"kontr_nazwa", "nazwa", "Nazwa", {"B", "C", "A"}},
      {"kontr_adres", "kraj;adres", "Adres", {"B", "A", "C"}},
      {"KONTR_SYMBOL", "symbol", "Symbol", {"A", "B", "C"}},
      {"kontr_nip", "nip", "NIP", {}},
      {"kontr_rabat", "rabat", "Rabat", {}},
      {"kontr_data", "data", "Data dodania", {}},
      {"Kraj;Adres", "kraj;adres", "Adres", {"B", "A", "C"}},
      {"nazwa;kontr_id", "nazwa", "Nazwa", {"B", "C", "A"}},
      {"kontr_id", "kontr_id", "ID", {"C", "A", "B"}},
      {"telefon", "symbol;kontr_id", "Symbol", {"A", "B", "C"}},
      {"kontr_telefon", "symbol;kontr_id", "Symbol", {"A", "B", "C"}},
      {"", "symbol;kontr_id", "Symbol", {"A", "B", "C"}},
  };
  TDBSettings *db = Settings->DbMain();
  // The forms differ in kind: index names, other letter case, and a trailing id, so that
  // "nazwa;kontr_id" opens as "nazwa" while "kontr_id" alone is kept. "telefon" is a column of the
  // table but no order on offer, so it falls back to "symbol;kontr_id".
  for (const auto &c : cases)
    for (const bool chooser : {false, true}) {
      db->SetString("DefaultKontrIndexFields", c.Stored);
      db->SetInteger("DefaultKontrID", 0);
      // Cleared before the window is built, so that LastMsg below speaks for this pass alone, its
      // constructor included.
      Boxes.Shown.clear();
      TfrmKontrahenci w;
      // The visibility of actSelect is what sets the mode: visible for choosing a contractor,
      // hidden for browsing the table. The tests set it before the window is shown.
      w.actSelect->setVisible(chooser);
      w.show();
      EXPECT_EQ(LastMsg(), QString()) << c.Stored;
      EXPECT_TRUE(K->Active()) << c.Stored;
      EXPECT_EQ(K->RecordCount(), 3) << c.Stored;
      EXPECT_EQ(K->IndexFieldNames, c.Fields) << c.Stored;
      EXPECT_EQ(w.cmbSort->currentText(), c.Combo) << c.Stored;
      if (!c.Order.isEmpty()) {
        EXPECT_EQ(Order(), c.Order) << c.Stored;
      }
      w.reject();
      EXPECT_EQ(db->GetString("DefaultKontrIndexFields"), c.Fields) << c.Stored;
    }
}

// One window object is closed and shown again between the parts, so the mode, the hint and the
// enabled actions have to be worked out afresh at each show rather than once when it is built.
TEST_F(ContractorWindows, EnterAndTheActionsInBothModes)
{
  TfrmKontrahenci w;
  w.show();
  for (QAction *a : {w.actEdit, w.actDelete, w.actSelect, w.actReport, w.actDocs})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString() << " on an empty table";
  EXPECT_TRUE(w.actAdd->isEnabled());
  w.reject();

  Add("A", "Alfa", "ul. A");
  Add("B", "Beta", "ul. B");
  qint64 docsFor = 0, reportFor = 0;
  // The returned value is a dialog result. With mrYes the contractors window closes and takes
  // mrYes as its own result, which is checked after actDocs below.
  w.ShowDocs = [&docsFor](qint64 id) {
    docsFor = id;
    return int(mrYes);
  };
  w.ShowReport = [&reportFor](qint64 id) { reportFor = id; };

  // Chooser mode (the default): Enter chooses, Ctrl+Enter edits.
  w.show();
  ASSERT_TRUE(K->Locate("symbol", "B"));
  w.SelectCurrent();
  EXPECT_TRUE(w.lblHint->isVisible());
  EXPECT_TRUE(w.actSelect->isEnabled());
  EXPECT_FALSE(w.actDocs->isEnabled()) << "not while choosing";
  OnModal<TfrmKontrProp>([](TfrmKontrProp *d) { EXPECT_EQ(d->windowTitle(), "B"); });
  Key(w.Grid, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(w.isVisible());
  Key(w.Grid, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_TRUE(w.isVisible()) << "Shift+Enter does nothing";
  Key(w.Grid, Qt::Key_Return);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(Current(), "B") << "the chosen contractor is the current row";

  // Browse mode: Enter edits; documents and report get the current id.
  w.actSelect->setVisible(false);
  w.show();
  EXPECT_FALSE(w.lblHint->isVisible());
  ASSERT_TRUE(w.actDocs->isEnabled());
  OnModal<TfrmKontrProp>([](TfrmKontrProp *d) {
    d->edtTelefon->setText("123");
    d->accept();
  });
  // The dialog runs and saves inside this call, so the telephone number can be read from the
  // database right after it.
  Key(w.Grid, Qt::Key_Return);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(Db("select telefon from kontrahent where symbol = 'B'"), "123");
  // The id is taken before the actions run, so both handlers are compared with the row that was
  // current at that point.
  const qint64 b = K->Field("kontr_id").toLongLong();
  w.actReport->trigger();
  EXPECT_EQ(reportFor, b);
  w.actDocs->trigger();
  EXPECT_EQ(docsFor, b);
  EXPECT_FALSE(w.isVisible()) << "a document chosen there closes this window";
  EXPECT_EQ(w.result(), int(mrYes));

  // Adding through the dialog appends a dated row.
  w.show();
  OnModal<TfrmKontrProp>([](TfrmKontrProp *d) {
    EXPECT_EQ(d->windowTitle(), "Dane kontrahenta");
    d->edtSymbol->setText("N");
    d->mmoNazwa->setPlainText("Nowy");
    d->mmoAdres->setPlainText("ul. N");
    d->accept();
  });
  w.actAdd->trigger();
  EXPECT_EQ(Current(), "N");
  // The steps above type no date, so a value here must have been supplied while the row was being
  // added.
  EXPECT_EQ(Db("select data is not null from kontrahent where symbol = 'N'"), "1");
  w.reject();
}

// Older versions gave a contractor added from a document its whole name as
// its symbol; editing another field in the dialog keeps that symbol as it
// was stored.
TEST_F(ContractorWindows, EditingKeepsASymbolLongerThanTheFieldTakes)
{
  const QString name = "Przedsiębiorstwo Handlowo-Usługowe Zielony Liść Sp. z o.o.";
  TAppKontrahent party{.Name = name, .Address = "ul. Leśna 12, Kraków", .CountryCode = "PL"};
  const qint64 id = App->AddKontrahent(party);
  ASSERT_GT(id, 0);
  // The long symbol has to be written by SQL, because the dialog refuses one this long when it is
  // typed, as the second half of the test shows.
  Conn().ExecSQL("update kontrahent set symbol = :s where kontr_id = :k", {{"s", name}, {"k", id}});
  K->Refresh();
  TfrmKontrahenci w;
  w.actSelect->setVisible(false);
  w.show();
  ASSERT_TRUE(K->Locate("kontr_id", id));
  w.SelectCurrent();
  // Brings the actions up to date with the located row. A disabled action ignores trigger, and the
  // queued dialog steps would then never run.
  w.UpdateActions();
  OnModal<TfrmKontrProp>([](TfrmKontrProp *d) {
    d->edtTelefon->setText("12 345 67 89");
    d->accept();
    // A refused OK leaves the dialog open, so being hidden at this point means that the long
    // symbol was accepted as it stood.
    EXPECT_FALSE(d->isVisible());
  });
  w.actEdit->trigger();
  EXPECT_EQ(
      Db("select symbol || '|' || telefon from kontrahent where kontr_id = " + QString::number(id)),
      name + "|12 345 67 89");
  // A symbol typed anew longer than its column is refused, naming the field.
  OnModal<TfrmKontrProp>([this](TfrmKontrProp *d) {
    d->edtSymbol->clear();
    // Typing changes the field, unlike the untouched symbol above, so the length rule now applies;
    // 31 characters are already too many.
    dicttest::TypeText(d->edtSymbol, QString(31, u'x'));
    d->accept();
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(LastMsg().contains("Tekst w polu \"Symbol\" jest za długi"))
        << LastMsg().toStdString();
  });
  w.actEdit->trigger();
}

// A country code a document gave that the country list lacks (Greece as the
// EU VAT numbers write it) stays when another field is edited.
TEST_F(ContractorWindows, EditingKeepsACountryCodeOutsideTheList)
{
  TAppKontrahent party{.Name = "Emporiki A.E.", .Address = "Odos 1, Ateny", .CountryCode = "EL"};
  const qint64 el = App->AddKontrahent(party);
  const qint64 pl = Add("P", "Polska firma", "ul. A", "PL");
  TfrmKontrahenci w;
  w.actSelect->setVisible(false);
  w.show();
  // A fatal assertion in a lambda returns from the lambda alone, so a failed Locate skips this one
  // edit and the test goes on. The dialog work is queued before the trigger that opens the dialog.
  auto edit = [&](qint64 id, std::function<void(TfrmKontrProp *)> work) {
    ASSERT_TRUE(K->Locate("kontr_id", id));
    w.SelectCurrent();
    w.UpdateActions();
    OnModal<TfrmKontrProp>(work);
    w.actEdit->trigger();
  };
  edit(el, [](TfrmKontrProp *d) {
    EXPECT_EQ(d->cmbKraj->currentText(), "EL");
    d->edtTelefon->setText("210 000");
    d->accept();
  });
  // The PL contractor comes second on purpose of the check: an EL entry left in the country box by
  // the first edit would be found here.
  edit(pl, [](TfrmKontrProp *d) {
    EXPECT_EQ(d->cmbKraj->currentText(), "PL  Polska");
    EXPECT_EQ(d->cmbKraj->findText("EL"), -1) << "the other contractor's code is gone";
    d->accept();
  });
  // The inner select fixes the order in which the rows are joined. Without ifnull the row that has
  // no telephone would become null as a whole, and group_concat would leave it out.
  EXPECT_EQ(Db("select group_concat(kraj || ':' || ifnull(telefon, ''), ' ') from "
               "(select * from kontrahent order by kontr_id)"),
            "EL:210 000 PL:");
}

// A belongs to a group and B is used by a document. The document blocks deletion even after a Yes,
// while a group membership does not block it and is removed along with the contractor.
TEST_F(ContractorWindows, DeleteAsksAndKeepsContractorsStillInUse)
{
  const qint64 a = Add("A", "Alfa", "ul. A");
  Add("B", "Beta", "ul. B");
  Conn().ExecSQL("insert into grupa (nazwa, data) values ('G', '2026-01-01')");
  Conn().ExecSQL("insert into kontr_gr (grup_id, kontr_id) select max(grupa_id), :k from grupa",
                 {{"k", a}});
  Conn().ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, kontr_id, guid) "
                 "select 501, 'F1', 202601, kontr_id, '{1}' from kontrahent where symbol = 'B'");
  K->Refresh();
  TfrmKontrahenci w;
  w.actSelect->setVisible(false);
  w.show();
  ASSERT_TRUE(K->Locate("symbol", "B"));
  w.SelectCurrent();
  // The answer has to be waiting before the key is sent, because the question is asked and
  // answered while the key is being handled.
  Boxes.Push(mrYes);
  Key(w.Grid, Qt::Key_Delete);
  // The one key press shows two boxes: the question comes first and the refusal last, so they are
  // read from opposite ends of Shown.
  EXPECT_EQ(Boxes.Shown.at(0).Msg, "Czy usunąć wybraną pozycję z tabeli kontrahentów?");
  EXPECT_EQ(Boxes.Shown.at(0).Caption, "Tabela kontrahentów");
  EXPECT_EQ(LastMsg(), "Nie można usunąć tego kontrahenta, gdyż jest powiązany z dokumentami lub "
                       "zapisami w magazynie.");
  EXPECT_EQ(Db("select count(*) from kontrahent"), "2");

  ASSERT_TRUE(K->Locate("symbol", "A"));
  w.SelectCurrent();
  Boxes.Push(mrNo);
  w.actDelete->trigger();
  EXPECT_EQ(Db("select count(*) from kontrahent"), "2") << "No keeps the row";
  Boxes.Push(mrYes);
  w.actDelete->trigger();
  EXPECT_EQ(Db("select group_concat(symbol) from kontrahent"), "B");
  EXPECT_EQ(Db("select count(*) from kontr_gr"), "0") << "memberships go with it";
  // The test does not refresh the dataset after the deletion, so the grid has to have dropped the
  // row by itself.
  EXPECT_EQ(w.Grid->model()->rowCount(), 1);
  w.reject();
}

// The search reads a row as the grid shows it: "12,5" finds the discount
// the grid draws so, though the table holds 12.5.
TEST_F(ContractorWindows, SearchFindsWhatTheGridShows)
{
  gridsearch::ExpectContractorsFoundAsShown(Conn(), *K);
}

TEST_F(ContractorWindows, NumbersWrittenThroughADatasetAreKeptAsStored)
{
  // The fixture opens only the contractors, so the VAT dataset has to be opened before the helper
  // is given it.
  ASSERT_TRUE(NeedDataset(App->adtVat));
  gridsearch::ExpectNumbersWrittenThroughADatasetKeptAsStored(Conn(), *K, App->adtVat);
}

TEST_F(ContractorWindows, ADiscountSavedThroughTheDialogIsShownAndFoundAsStored)
{
  gridsearch::ExpectContractorSavedThroughItsDialogFoundAsShown(*K);
}

TEST_F(ContractorWindows, SearchTakesTheTextLiterally)
{
  Add("A", "Rabat 5000 zł", "ul. Polna");
  Add("B", "Sklep 50% taniej", "ul. O'Hary");
  Add("C", "axb", "ul. Leśna");
  Add("D", "a_b", "ul. Krótka");
  K->First();
  TfrmKontrahenci w;
  w.show();
  EXPECT_FALSE(w.SearchShown());
  w.actSearch->trigger();
  ASSERT_TRUE(w.SearchShown());
  EXPECT_EQ(w.lblSearch->text(), "Wpisz tekst do wyszukania");
  // Each text would go wrong if it were pasted into a LIKE pattern or an SQL string. "_" as a
  // wildcard would already stop at B instead of D, an apostrophe would end the string, and
  // SQLite's own LIKE does not match "LEŚNA" with "Leśna", as it folds ASCII letters alone.
  const struct
  {
    const char *Text, *Found;
  } cases[] = {{"%", "B"}, {"_", "D"}, {"O'H", "B"}, {"'", "B"}, {"LEŚNA", "C"}};
  for (const auto &c : cases) {
    // The search begins after the current row, so each case must start from the same place: from A
    // it looks at B, C, D and then A.
    K->First();
    w.edtSearch->setText(QString::fromUtf8(c.Text));
    Key(w.edtSearch, Qt::Key_Return);
    EXPECT_EQ(Current(), c.Found) << c.Text;
  }
  // From the row after the current one, wrapping once to the first row.
  ASSERT_TRUE(K->Locate("symbol", "C"));
  // This text stands in each row's address, so a search moves on by exactly one row: from C to D,
  // then round to A.
  w.edtSearch->setText("ul.");
  w.actSearchNow->trigger();
  EXPECT_EQ(Current(), "D");
  w.actSearchNow->trigger();
  EXPECT_EQ(Current(), "A");
  // No row contains two percent signs. The search has to end after one round, report that and
  // leave A current.
  w.edtSearch->setText("%%");
  w.actSearchNow->trigger();
  EXPECT_EQ(w.lblSearch->text(), "Nie znaleziono.");
  EXPECT_EQ(Current(), "A");
  w.reject();
  EXPECT_TRUE(Settings->DbMain()->GetBoolean("KontrTbrSearchShow"));

  // A bar that was shown comes back with its field focused.
  w.show();
  EXPECT_TRUE(w.SearchShown());
  // The same action shows and hides the bar, and closing the window stores whichever state it was
  // left in.
  w.actSearch->trigger();
  EXPECT_FALSE(w.SearchShown());
  w.reject();
  EXPECT_FALSE(Settings->DbMain()->GetBoolean("KontrTbrSearchShow"));
}

TEST_F(ContractorWindows, ChosenColumnsStayAfterReadsAndReopening)
{
  Add("A", "Alfa", "ul. A");
  // Set before the window is built, so the caption is there when the columns take theirs.
  ProgSettings->ColumnWWWName = "Witryna";
  TfrmKontrahenci w;
  w.show();
  const QStringList defaults = w.ShownColumns();
  ASSERT_EQ(defaults.first(), "kontr_id");
  // Ticking this column below proves something only if it is hidden at the start.
  ASSERT_FALSE(defaults.contains("kod"));
  // Looks a column up by field name, since its position changes with the chosen columns. It relies
  // on the grid's model being a TDbDatasetModel and gives an empty text for a field that is not
  // shown.
  auto caption = [&w](const char *field) {
    const auto *m = static_cast<const TDbDatasetModel *>(w.Grid->model());
    for (int c = 0; c < m->columnCount(); ++c)
      if (m->ColumnField(c) == field)
        return m->headerData(c, Qt::Horizontal).toString();
    return QString();
  };
  EXPECT_EQ(caption("email"), "E-mail");
  EXPECT_EQ(caption("stronawww"), "Witryna") << "the web-page column's caption is a setting";
  OnModal<TfrmTableColumns>([](TfrmTableColumns *d) {
    EXPECT_EQ(d->windowTitle(), "Wybór kolumn tabeli");
    // Entries are found by caption, so the order of the list does not matter. If a caption were
    // missing, its column would stay as it was and the comparison after the dialog would fail.
    for (int i = 0; i < d->clbTableColumns->count(); ++i) {
      QListWidgetItem *item = d->clbTableColumns->item(i);
      if (item->text() == "NIP") {
        EXPECT_EQ(item->checkState(), Qt::Checked);
        item->setCheckState(Qt::Unchecked);
      }
      if (item->text() == "Kod pocztowy") {
        EXPECT_EQ(item->checkState(), Qt::Unchecked);
        item->setCheckState(Qt::Checked);
      }
    }
    d->accept();
  });
  w.actTableColumns->trigger();
  QStringList expected = defaults;
  expected.removeAll("nip");
  expected << "kod";
  EXPECT_EQ(w.ShownColumns(), expected) << "a new column comes last";
  K->Refresh(); // a re-read keeps the choice
  EXPECT_EQ(w.ShownColumns(), expected);
  w.reject();

  // A second window object has no part in the first one's grid, so it can know the choice only
  // from what was stored.
  TfrmKontrahenci other;
  other.show();
  EXPECT_EQ(other.ShownColumns(), expected) << "kept with the grid's layout";
  other.reject();
}

TEST_F(ContractorWindows, GroupDialogMembersAndCancel)
{
  Add("A", "Alfa", "ul. A");
  Add("B", "Beta", "ul. B");
  TfrmKontrahenci chooser;
  // The chooser passed here is the window that the group dialog opens to pick a member. Tests that
  // pick no members pass nullptr.
  TfrmGrupy g(nullptr, &chooser);
  g.show();
  EXPECT_FALSE(g.actEdit->isEnabled());
  EXPECT_FALSE(g.actGroupDok->isEnabled());

  // Picks a contractor in the chooser for the dialog's "Nowy".
  auto pick = [this](const char *symbol) {
    OnModal<TfrmKontrahenci>([this, symbol](TfrmKontrahenci *k) {
      ASSERT_TRUE(K->Locate("symbol", symbol));
      k->SelectCurrent();
      k->actSelect->trigger();
    });
  };
  OnModal<TfrmGrupaProp>([&](TfrmGrupaProp *d) {
    EXPECT_EQ(d->windowTitle(), "Dane grupy kontrahentów");
    EXPECT_EQ(d->edtNazwa->text(), "<Bez nazwy>");
    EXPECT_EQ(d->dtpData->date(), QDate::currentDate());
    EXPECT_FALSE(d->actNew->isEnabled()) << "only on the members page";
    d->edtNazwa->setText("Hurtownie");
    // A membership row needs the id of its group, so turning to the members page stores the new
    // group at once, while the dialog is still open. PostedIns tells that this has happened.
    d->Pages->setCurrentIndex(1);
    EXPECT_TRUE(d->PostedIns());
    EXPECT_EQ(Db("select count(*) from grupa where nazwa = 'Hurtownie'"), "1");
    EXPECT_FALSE(d->actDelete->isEnabled()) << "no members yet";
    pick("A");
    d->actNew->trigger();
    pick("B");
    d->actNew->trigger();
    // A is picked a second time. The pick itself goes through, but the member is refused with a
    // message and the count stays at 2.
    pick("A");
    d->actNew->trigger();
    EXPECT_EQ(LastMsg(), "Ten kontrahent już został dodany do bieżącej grupy.");
    EXPECT_EQ(Db("select count(*) from kontr_gr"), "2");
    EXPECT_EQ(d->grdMembers->model()->rowCount(), 2);
    EXPECT_TRUE(d->actDelete->isEnabled());
    EXPECT_FALSE(kwtest::SaveScreenshot(d, "TfrmGrupaProp").isNull());
    // The group and its two members are already in the database here, so Cancel has to delete rows
    // instead of merely dropping an edit.
    d->reject();
  });
  g.actAdd->trigger();
  EXPECT_EQ(Db("select count(*) from grupa"), "0");
  EXPECT_EQ(Db("select count(*) from kontr_gr"), "0") << "the cancelled group's members go too";

  // A stored group: its caption, a member removed after the question, OK.
  const QString longName = QString(60, QChar(u'Ż'));
  Conn().ExecSQL("insert into grupa (nazwa, data) values (:n, '2026-03-01')", {{"n", longName}});
  Conn().ExecSQL("insert into kontr_gr (grup_id, kontr_id) select (select max(grupa_id) from "
                 "grupa), kontr_id from kontrahent");
  // Both the groups and the members were written by SQL, so both datasets are read again before
  // the actions are updated and the dialog opens.
  g.Dataset()->Refresh();
  g.Members()->Refresh();
  g.UpdateActions();
  OnModal<TfrmGrupaProp>([&](TfrmGrupaProp *d) {
    EXPECT_EQ(d->windowTitle(), longName.left(40));
    EXPECT_EQ(d->dtpData->date(), QDate(2026, 3, 1));
    d->Pages->setCurrentIndex(1);
    // This group was stored before the dialog opened, so turning the page inserts nothing.
    EXPECT_FALSE(d->PostedIns());
    ASSERT_EQ(d->grdMembers->model()->rowCount(), 2);
    Boxes.Push(mrYes);
    d->actDelete->trigger();
    EXPECT_EQ(LastMsg(), "Czy usunąć wybranego kontrahenta z grupy?");
    EXPECT_EQ(d->grdMembers->model()->rowCount(), 1);
    d->edtNazwa->setText("Stali klienci");
    d->dtpData->setDate(QDate(2026, 4, 2));
    d->accept();
  });
  g.actEdit->trigger();
  EXPECT_EQ(Db("select nazwa || '|' || data from grupa"), "Stali klienci|2026-04-02");
  EXPECT_EQ(Db("select count(*) from kontr_gr"), "1");
  EXPECT_FALSE(kwtest::SaveScreenshot(&g, "TfrmGrupy").isNull());

  // Deleting the group takes its memberships, never the contractors.
  Boxes.Push(mrYes);
  g.actDelete->trigger();
  EXPECT_EQ(LastMsg(), "Czy usunąć wybraną grupę kontrahentów? Kontrahenci nie zostaną usunięci.");
  EXPECT_EQ(Db("select count(*) from grupa"), "0");
  EXPECT_EQ(Db("select count(*) from kontr_gr"), "0");
  EXPECT_EQ(Db("select count(*) from kontrahent"), "2");
  g.reject();
}

// The group's name is required: one that shows nothing is refused naming the
// field, on OK and when the members page would store the new group; the
// dialog stays open with what was typed.
TEST_F(ContractorWindows, AGroupNameThatShowsNothingIsRefused)
{
  TfrmGrupy g(nullptr, nullptr);
  g.show();
  // An empty text, plain spaces, an ideographic space, and a zero-width space followed by a
  // byte-order mark. Qt does not count the last two characters as white space, so trimming alone
  // would let that text pass.
  const QString blanks[] = {QString(), QStringLiteral("   "), QString(QChar(0x3000)),
                            QString(QChar(0x200B)) + QChar(0xFEFF)};
  // The name is needed at two moments: on OK, and on turning to the members page, which would
  // insert the group. Both have to refuse it in the same way.
  for (const QString &typed : blanks)
    for (const bool onOk : {true, false}) {
      // The blank texts look alike in a failure report, so the trace gives the first character's
      // code in hex: 20, 3000 or 200b, and 0 for the empty text.
      SCOPED_TRACE(QString::number(typed.isEmpty() ? 0 : typed[0].unicode(), 16).toStdString());
      Boxes.Shown.clear();
      OnModal<TfrmGrupaProp>([&](TfrmGrupaProp *d) {
        d->edtNazwa->setText(typed);
        if (onOk)
          d->accept();
        else
          d->Pages->setCurrentIndex(1);
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(d->PostedIns());
        // When the page was turned, the refusal has to bring back page 0, where the name is typed.
        EXPECT_EQ(d->Pages->currentIndex(), 0);
        EXPECT_EQ(d->edtNazwa->text(), typed);
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_EQ(Boxes.Shown[0].Msg, "Należy wpisać dowolną treść w polu \"Nazwa\".");
        EXPECT_EQ(Boxes.Shown[0].DlgType, TMsgDlgType::mtError);
        d->reject();
      });
      g.actAdd->trigger();
      EXPECT_EQ(Db("select count(*) from grupa"), "0");
    }
  // A name stored before is kept unless the user empties it.
  Conn().ExecSQL("insert into grupa (nazwa, data) values ('Stali', '2026-01-01')");
  g.Dataset()->Refresh();
  g.UpdateActions();
  OnModal<TfrmGrupaProp>([&](TfrmGrupaProp *d) {
    d->edtNazwa->setText(QString(QChar(0x3000)));
    d->accept();
    EXPECT_TRUE(d->isVisible());
    d->edtNazwa->setText("Stali klienci");
    d->accept();
  });
  g.actEdit->trigger();
  EXPECT_EQ(Db("select nazwa from grupa"), "Stali klienci");
  g.reject();
}

TEST_F(ContractorWindows, GroupDocumentGoesThroughTheNewDocumentDialog)
{
  Conn().ExecSQL("insert into grupa (nazwa, data) values ('G', '2026-01-01')");
  TfrmGrupy g(nullptr, nullptr);
  qint64 shownFor = 0;
  int created = 0;
  bool answer = false;
  // The reply is read through a reference, so one handler plays both outcomes. On false nothing is
  // created and the window stays open; on true CreateDok runs once and the window closes.
  g.ShowNewDok = [&](qint64 id) {
    shownFor = id;
    return answer;
  };
  g.CreateDok = [&created] { ++created; };
  g.show();
  ASSERT_TRUE(g.actGroupDok->isEnabled());
  g.actGroupDok->trigger();
  EXPECT_EQ(shownFor, Db("select grupa_id from grupa").toLongLong());
  EXPECT_EQ(created, 0);
  EXPECT_TRUE(g.isVisible());
  answer = true;
  g.actGroupDok->trigger();
  EXPECT_EQ(created, 1);
  EXPECT_FALSE(g.isVisible());
}

// The main window's actions open both windows over the program's own
// database; the groups dialog picks members in the same contractors window.
class ContractorsFromMainWindow : public kwtest::HomeTest
{
protected:
  kwtest::ScriptedMessages Boxes;
};

TEST_F(ContractorsFromMainWindow, ActionsOpenTheWindowsInTheirModes)
{
  kwtest::QueuedSteps queued; // the steps for its dialogs go with the test
  TfrmMain w;
  RegisterMasterDataWindows(w);
  kwtest::ShowAndWaitForStartup(w);
  w.Startup().Module().MainADConnection.ExecSQL(
      "insert into kontrahent (symbol, nazwa, adres) values ('A', 'Alfa', 'ul. A')");
  w.Startup().AppData().adtKontrahent.Refresh();
  Boxes.Shown.clear();
  w.UpdateActions();
  bool browsing = false;
  // The step runs inside the window that the trigger below opens. The test holds no pointer to
  // that window, so the step finds it as the active modal widget.
  queued.Queue([&browsing] {
    auto *k = qobject_cast<TfrmKontrahenci *>(QApplication::activeModalWidget());
    ASSERT_NE(k, nullptr);
    browsing = !k->actSelect->isVisible() && k->actDocs->isEnabled();
    k->actDocs->trigger(); // the documents table is not in this program yet
    k->reject();
  });
  w.Action("actTableKontrahenci")->trigger();
  // The flag starts as false, so this also shows that the queued step ran on the right window.
  EXPECT_TRUE(browsing);
  ASSERT_FALSE(Boxes.Shown.empty());
  EXPECT_TRUE(Boxes.Shown.back().Msg.contains("\"Dokumenty\" nie jest jeszcze dostępne"));
  // The table action and the group dialog use this same window. It has to return to chooser mode
  // after browsing, or picking a member from a group could not work.
  ASSERT_NE(KontrahenciWindow(), nullptr);
  EXPECT_TRUE(KontrahenciWindow()->actSelect->isVisible()) << "a chooser again afterwards";

  bool choosing = false;
  // Three windows open on top of each other: the groups, one group, the contractor chooser. Each
  // step queues the next one before it triggers the action that opens the next window, because
  // that trigger does not return until the window is closed.
  queued.Queue([&queued, &choosing] {
    auto *g = qobject_cast<TfrmGrupy *>(QApplication::activeModalWidget());
    ASSERT_NE(g, nullptr);
    queued.Queue([&queued, &choosing] {
      auto *d = qobject_cast<TfrmGrupaProp *>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      d->Pages->setCurrentIndex(1);
      queued.Queue([&choosing] {
        auto *k = qobject_cast<TfrmKontrahenci *>(QApplication::activeModalWidget());
        ASSERT_NE(k, nullptr);
        choosing = k == KontrahenciWindow() && k->actSelect->isVisible();
        k->actSelect->trigger();
      });
      d->actNew->trigger();
      d->accept();
    });
    g->actAdd->trigger();
    g->reject();
  });
  w.Action("actTableGrupy")->trigger();
  EXPECT_TRUE(choosing);
  TDbConnection &c = w.Startup().Module().MainADConnection;
  // No step typed a name, so the group is stored under the default one that the dialog offers.
  EXPECT_EQ(c.ExecSQLScalar("select nazwa from grupa").toString(), "<Bez nazwy>");
  EXPECT_EQ(c.ExecSQLScalar("select count(*) from kontr_gr").toInt(), 1);
}

// The group's date reads a date typed over it as typed.
// A group an older program stored with an empty date shows today; OK
// without an edit keeps the stored value, a date chosen is written; a new
// group is dated today.
TEST_F(ContractorWindows, AGroupWithoutADateKeepsItUnlessOneIsChosen)
{
  Conn().ExecSQL("insert into grupa (nazwa, data) values ('Bez daty', '')");
  TfrmGrupy g(nullptr, nullptr);
  g.show();
  // The pass without a choice comes first, since it must leave the empty date in place for the
  // second pass to start from.
  for (const bool choose : {false, true}) {
    OnModal<TfrmGrupaProp>([choose](TfrmGrupaProp *d) {
      EXPECT_EQ(d->dtpData->date(), QDate::currentDate()) << choose;
      if (choose)
        d->dtpData->setDate(QDate(2025, 6, 30));
      d->accept();
    });
    g.actEdit->trigger();
    // quote keeps an empty text, shown as '', apart from a null, and substr cuts off a time that
    // may follow the date.
    EXPECT_EQ(Db("select quote(substr(data, 1, 10)) from grupa where nazwa = 'Bez daty'"),
              choose ? "'2025-06-30'" : "''");
  }
  OnModal<TfrmGrupaProp>([](TfrmGrupaProp *d) {
    d->edtNazwa->setText("Nowa");
    d->accept();
  });
  g.actAdd->trigger();
  EXPECT_EQ(Db("select substr(data, 1, 10) from grupa where nazwa = 'Nowa'"),
            QDate::currentDate().toString(Qt::ISODate));
  g.reject();
}

TEST_F(ContractorWindows, GroupDateTypedOverTheShownOneIsReadAsTyped)
{
  Conn().ExecSQL("insert into grupa (nazwa, data) values ('G', '2026-01-01')");
  TfrmGrupy g(nullptr, nullptr);
  // The dialog is taken from the group window and shown without being modal, so the dates can be
  // typed directly instead of in a queued step.
  TfrmGrupaProp &p = *g.Prop();
  p.show();
  kwtest::CheckTypedDates(p.dtpData, "Data utworzenia", [&p] { return p.dtpData->date(); });
  p.hide();
}

} // namespace

// The currency table and the program-wide currency format, on a real SQLite
// database made by the application's schema, with its windows offscreen.
#include "core/formatsettings.h"
#include "core/helpers.h"
#include "kwotix3/core/appdbfixture.h"
#include "masterdata/ui/frmwalprop.h"
#include "masterdata/ui/frmwaluty.h"
#include "masterdata/walutytable.h"
#include "support/queuedsteps.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the currency table and ChangeLocales, which turns a row of that table into the process-wide
// amount format, against a live database. The fixture starts the application module, then opens a
// table object on the module's connection. Tests change rows through that object or by raw SQL,
// and read results back by SQL, from FormatSettings or from the windows. Since the settings are
// shared by the whole process, a copy is put back after each test. The window tests extend the
// same fixture with a currency window and scripted message boxes.
class Currencies : public apptest::AppDbTest
{
protected:
  // Copied by the member initializer, so it holds the settings from before SetUp and its startup
  // code ran.
  TFormatSettings Saved = FormatSettings();
  std::unique_ptr<TWalutyTable> Table;

  void SetUp() override
  {
    AppDbTest::SetUp();
    Module->ADManagerOnStartup();
    // A fatal failure here ends SetUp, and the test body is skipped, so no table is opened on a
    // dead connection.
    ASSERT_TRUE(Conn().Connected());
    Table = std::make_unique<TWalutyTable>(&Conn());
    Table->Open();
  }
  void TearDown() override
  {
    // The table was given a pointer to the module's connection, so it goes before the base fixture
    // is torn down.
    Table.reset();
    FormatSettings() = Saved;
    AppDbTest::TearDown();
  }
  TDbConnection &Conn() { return Module->MainADConnection; }
  // Gives the first value of the query as text, so counts are compared with strings such as "1".
  QString Db(const QString &sql) { return Conn().ExecSQLScalar(sql).toString(); }
};

TEST_F(Currencies, ChangeLocalesAppliesTheRowOfTheCode)
{
  // The lower-case code finds the row stored as EUR.
  ChangeLocales("eur");
  EXPECT_EQ(FormatSettings().CurrencyString, QString::fromUtf8("€"));
  EXPECT_EQ(FormatSettings().ThousandSeparator, u'.');
  EXPECT_EQ(FormatSettings().DecimalSeparator, u',');
  // The second part counts ten-thousandths: 1234 and 5000 make 1234.50, written here with the
  // separators of the EUR row.
  EXPECT_EQ(FormatAmount(-Currency::FromParts(1234, 5000), true, true, false),
            QString::fromUtf8("-1.234,50 €"));
  EXPECT_EQ(Table->Rows().at(Table->Current()).Oznaczenie, "EUR") << "the row is located";

  // A code without a row is written as itself, with the patterns in force.
  ChangeLocales(" XYZ ");
  // The blanks around the code are dropped. Separators and patterns are still those the EUR call
  // left, so this check depends on running right after it.
  EXPECT_EQ(FormatAmount(-Currency::FromParts(1234, 5000), true, true, false), "-1.234,50 XYZ");

  ChangeLocales("USD");
  EXPECT_EQ(FormatAmount(Currency::FromParts(1234, 5000), true, true, false), "$1'234.50");

  // An empty code stands for PLN. Its patterns 3 and 8 put the symbol last after a blank, as in
  // "1,1 zł" and "-1,1 zł".
  ChangeLocales("");
  EXPECT_EQ(FormatSettings().CurrencyString, QString::fromUtf8("zł"));
  EXPECT_EQ(FormatSettings().CurrencyFormat, 3);
  EXPECT_EQ(FormatSettings().NegCurrFormat, 8);
  EXPECT_EQ(FormatSettings().ThousandSeparator, u' ');
  EXPECT_EQ(FormatSettings().DecimalSeparator, u',');

  // An empty separator is a blank; "&24" is "$".
  Table->Update("CHF", {"CHF", "Frank szwajcarski", "&24", 0, 1, "", "."});
  ChangeLocales("chf");
  EXPECT_EQ(FormatSettings().CurrencyString, "$");
  EXPECT_EQ(FormatSettings().ThousandSeparator, u' ');

  Table->Close();
  // The settings still hold the "$" taken from the CHF row, which shows that this call did not
  // reach the PLN row.
  ChangeLocales("PLN");
  EXPECT_EQ(FormatSettings().CurrencyString, "$") << "a closed table changes nothing";
}

TEST_F(Currencies, ThePlnRowStays)
{
  // Both spellings are tried because the guard on PLN has to ignore case.
  for (const char *code : {"PLN", "pln"}) {
    try {
      Table->Delete(code);
      // Reached only when Delete returns normally. The failure is not fatal, so the other spelling
      // is still tried.
      ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
      EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8("Nie można usunąć waluty PLN")));
    }
  }
  // Giving the row another code would remove PLN just as a deletion does, so it is refused too.
  EXPECT_THROW(Table->Update("PLN", {"PLX", "Złoty", "zł", 3, 8, " ", ","}), Exception);
  EXPECT_EQ(Db("select count(*) from waluta where oznaczenie = 'PLN'"), "1");
  // Its format may change, only not its code.
  Table->Update("PLN", {"PLN", "Złoty polski", "zł", 3, 8, ".", ","});
  EXPECT_EQ(Db("select thousandsep from waluta where oznaczenie = 'PLN'"), ".");

  // After a foreign document PLN is always back.
  Table->Delete("EUR");
  // No document uses EUR in this test, so its row may go.
  EXPECT_EQ(Db("select count(*) from waluta where oznaczenie = 'EUR'"), "0");
  // Moves the settings away from PLN first; otherwise the check below could pass on values left
  // from earlier.
  ChangeLocales("USD");
  ChangeLocales("");
  EXPECT_EQ(FormatSettings().CurrencyString, QString::fromUtf8("zł"));
}

TEST_F(Currencies, ACurrencyStoredDocumentsAreInStays)
{
  // The two spellings count as one currency, which gives the (2) in the refusal for USD.
  Conn().ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, waluta, guid) values "
                 "(501, 'F1', 202612, 'usd', 'g1'), (501, 'F2', 202612, 'USD', 'g2')");
  Conn().ExecSQL("insert into storage (stor_id, symbol, name, currency, added_by) values "
                 "(1, 'MAG', 'Magazyn', 'PLN', 1)");
  // CHF is used in this table and not in dokument, so its refusal shows that store documents are
  // searched as well.
  Conn().ExecSQL("insert into storedoc (stor_id, num_num, num_rok_mies, stordoc_type, datawyst, "
                 "currency, added_by) values (1, 1, 202612, 1, '2026-12-01', 'CHF', 1)");
  // Each entry pairs a forbidden change with the full text of its refusal, including the number of
  // documents in brackets.
  const struct
  {
    std::function<void()> Change;
    const char *Message;
  } refused[] = {
      {[&] { Table->Delete("USD"); },
       "Nie można usunąć waluty USD: jest używana w zapisanych dokumentach (2), których kwoty "
       "są według niej drukowane."},
      {[&] { Table->Delete("CHF"); },
       "Nie można usunąć waluty CHF: jest używana w zapisanych dokumentach (1), których kwoty "
       "są według niej drukowane."},
      {[&] {
         // A new code would leave the stored document pointing at no row, so renaming is refused
         // like deleting, with its own wording.
         Table->Update("CHF", {"CHX", "Frank", "Fr", 3, 8, " ", ","});
       },
       "Nie można zmienić oznaczenia waluty CHF: jest używana w zapisanych dokumentach (1), "
       "których kwoty są według niej drukowane."},
  };
  for (const auto &r : refused) {
    try {
      r.Change();
      ADD_FAILURE() << "no refusal: " << r.Message;
    } catch (const Exception &e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(r.Message));
    }
  }
  // None of the three refused changes touched the table.
  EXPECT_EQ(Db("select count(*) from waluta where oznaczenie in ('USD', 'CHF')"), "2");
  // Its name and format may change; an unused currency goes; a twin of the
  // code (codes are looked up ignoring case) may go while one row is left.
  // No dialog adds a twin (the code's key on MariaDB would refuse it): one
  // an older program stored is made here.
  Table->Update("CHF", {"CHF", "Frank", "Fr", 3, 8, " ", ","});
  // No document inserted above uses GBP, so nothing holds it.
  Table->Delete("GBP");
  // The new code differs from the stored USD in case alone and is refused for that, which is why
  // the twin is put in by SQL below.
  EXPECT_THROW(Table->Insert({"usd", "Dolar", "$", 0, 1, ",", "."}), Exception);
  Conn().ExecSQL("insert into waluta (oznaczenie, nazwa, `symbol`, format, negformat, "
                 "thousandsep, decimalsep) values ('usd', 'Dolar', '$', 0, 1, ',', '.')");
  // The twin was written behind the table's back, so the rows are read again before it can be
  // deleted.
  Table->Refresh();
  // Two rows now match the code when case is ignored; the one spelled exactly as asked must go,
  // and USD must stay.
  Table->Delete("usd");
  EXPECT_EQ(Db("select count(*) from waluta where oznaczenie in ('GBP', 'usd')"), "0");
  // With the twin gone, USD is the last row the two documents can be printed by, so the refusal is
  // back.
  EXPECT_THROW(Table->Delete("USD"), Exception);
}

// A typed code may hold the message's own markers; they are shown as typed.
TEST_F(Currencies, ARefusalNamesAUsedCodeAsTyped)
{
  // QString::arg fills the lowest marker left in a text. If a code "%1" were put in by one call,
  // the next call would overwrite it with the count, so the expected texts show the code unchanged
  // beside the right number.
  const struct
  {
    const char *Code;
    int Documents;
    const char *Message;
  } rows[] = {
      {"%1", 2,
       "Nie można usunąć waluty %1: jest używana w zapisanych dokumentach (2), których kwoty "
       "są według niej drukowane."},
      {"%3", 1,
       "Nie można usunąć waluty %3: jest używana w zapisanych dokumentach (1), których kwoty "
       "są według niej drukowane."},
      {"9%", 3,
       "Nie można usunąć waluty 9%: jest używana w zapisanych dokumentach (3), których kwoty "
       "są według niej drukowane."},
  };
  // Runs on across all the codes, so the six documents (2 + 1 + 3) get different guids.
  int guid = 0;
  for (const auto &r : rows) {
    SCOPED_TRACE(r.Code);
    // Insert accepts these short codes with signs in them, while AddWal takes three letters and
    // nothing else.
    Table->Insert({r.Code, "Waluta", "$", 0, 1, " ", ","});
    for (int i = 0; i < r.Documents; ++i)
      Conn().ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, waluta, guid) values "
                     "(501, 'F', 202612, :w, :g)",
                     {{"w", r.Code}, {"g", QString::number(++guid)}});
    try {
      Table->Delete(r.Code);
      ADD_FAILURE() << "no refusal";
    } catch (const Exception &e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(r.Message));
    }
  }
}

TEST_F(Currencies, AddWalAddsACodeOnceWithTheDefaultFormats)
{
  // The code, name and symbol are left empty here for AddWal to fill from the code it is given.
  const TWalutaRow defaults{"", "", "", 1, 5, ",", "."};
  const int before = Table->Count();
  EXPECT_FALSE(Table->AddWal(" nok ", false, defaults)) << "automatic adding off";
  // Nothing is left of this code once the blanks are dropped.
  EXPECT_FALSE(Table->AddWal("  ", true, defaults));
  // What is no code of three letters never joins the table.
  for (const char *code : {" US", "NOKX", "N0K"})
    EXPECT_FALSE(Table->AddWal(code, true, defaults)) << code;
  EXPECT_FALSE(Table->AddWal("EUR", true, defaults));
  // An upper-case twin stops it on both engines, as the code's key on
  // MariaDB does: nothing added, without a word.
  EXPECT_FALSE(Table->AddWal(" eur ", true, defaults));
  // The result is true only when a row was really added, so the same code gives false on the next
  // call.
  EXPECT_TRUE(Table->AddWal(" nok ", true, defaults));
  EXPECT_FALSE(Table->AddWal("nok", true, defaults));
  // Of all the calls above, one added a row.
  EXPECT_EQ(Table->Count(), before + 1);
  // The trimmed code serves as name and symbol too and keeps its lower case; the formats and
  // separators come from the defaults.
  EXPECT_EQ(Db("select nazwa || '|' || symbol || '|' || format || '|' || negformat || '|' || "
               "thousandsep || '|' || decimalsep from waluta where oznaczenie = 'nok'"),
            "nok|nok|1|5|,|.");

  QStringList all;
  // Entries have the form "code (name)", one for each row.
  Table->GetAllWal(all);
  EXPECT_TRUE(all.contains(QString::fromUtf8("PLN (Złoty polski)"))) << all.join(",").toStdString();
  EXPECT_EQ(all.size(), Table->Count());
}

TEST_F(Currencies, RowsAreChecked)
{
  // The first four rows break one rule each: an empty code, a code longer than three characters, a
  // format above 3 and a negative format above 15.
  EXPECT_THROW(Table->Insert({"", "Pusta", "x", 0, 0, " ", ","}), Exception);
  EXPECT_THROW(Table->Insert({"ABCD", "Za długi", "x", 0, 0, " ", ","}), Exception);
  EXPECT_THROW(Table->Insert({"ABC", "Format", "x", 4, 0, " ", ","}), Exception);
  EXPECT_THROW(Table->Insert({"ABC", "Sep", "x", 0, 16, " ", ","}), Exception);
  EXPECT_THROW(Table->Insert({"PLN", "Drugi", "x", 0, 0, " ", ","}), std::exception)
      << "the key is unique";
  // Counted by name, since the code PLN has a row of its own already.
  EXPECT_EQ(Db("select count(*) from waluta where nazwa = 'Drugi'"), "0");
}

TEST_F(Currencies, TheMenuActionOpensTheProgramsTableAndTheWindow)
{
  kwtest::QueuedSteps queued; // the steps for its dialogs go with the test
  kwtest::ScriptedMessages boxes;
  TDbConnection closed;
  // A connection that was not opened gives one message and mrNone instead of a window.
  EXPECT_EQ(ShowFrmWaluty(nullptr, closed), mrNone);
  ASSERT_EQ(boxes.Shown.size(), 1u);
  EXPECT_EQ(boxes.Shown[0].Msg, QString::fromUtf8("Brak połączenia z bazą danych."));

  Table->Close(); // the test's own table gives way to the program's
  // Queued before the window is shown, because ShowFrmWaluty returns only after its modal window
  // closes. The step runs inside that window's event loop and closes it.
  queued.Queue([] {
    auto *w = qobject_cast<TfrmWaluty *>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Grid->model()->rowCount(), 11);
    w->btnZamknij->click();
  });
  ShowFrmWaluty(nullptr, Conn());
  ASSERT_NE(WalutyTable(), nullptr);
  // The program's table outlives the window, so codes are still looked up in it.
  ChangeLocales("gbp");
  EXPECT_EQ(FormatSettings().CurrencyString, QString::fromUtf8("£"));
}

TEST_F(Currencies, TheProgramsTableFollowsTheStaticDatasets)
{
  // Without this the fixture's open table would still serve ChangeLocales, and the first check
  // could not show that nothing is open.
  Table.reset();
  AttachSharedWalutyTable(*App);
  ChangeLocales("gbp");
  EXPECT_EQ(FormatSettings().CurrencyString, QString::fromUtf8("zł")) << "nothing open yet";

  App->OpenStaticDatasets();
  ASSERT_NE(WalutyTable(), nullptr);
  ChangeLocales("gbp");
  EXPECT_EQ(FormatSettings().CurrencyString, QString::fromUtf8("£"));

  App->CloseStaticDatasets();
  // With the table closed again the call has no effect, and the pound sign from the previous call
  // remains.
  ChangeLocales("eur");
  EXPECT_EQ(FormatSettings().CurrencyString, QString::fromUtf8("£")) << "closed with the datasets";

  // Rows edited meanwhile are read again at the next opening.
  Conn().ExecSQL("update waluta set symbol = 'E' where oznaczenie = 'EUR'");
  App->OpenStaticDatasets();
  ChangeLocales("eur");
  EXPECT_EQ(FormatSettings().CurrencyString, "E");
  App->CloseStaticDatasets();
  // Takes both callbacks off the application object, so that nothing runs through them during
  // teardown.
  App->OnStaticDatasetsOpened = nullptr;
  App->OnStaticDatasetsClosed = nullptr;
}

TEST(CurrencySamples, PatternsWithSymbolAndSeparator)
{
  QStringList pos, neg;
  // The position of a sample in its list is the format number stored in a row: 4 positive patterns
  // and 16 negative ones.
  CurrencyFormatSamples("&24", u',', pos, neg);
  EXPECT_EQ(pos, QStringList({"$1,1", "1,1$", "$ 1,1", "1,1 $"}));
  ASSERT_EQ(neg.size(), 16);
  EXPECT_EQ(neg[0], "($1,1)");
  EXPECT_EQ(neg[8], "-1,1 $");
  EXPECT_EQ(neg[13], "1,1- $");
  EXPECT_EQ(neg[15], "(1,1 $)");
}

// Adds a shown window working on the fixture's table, so a change made through either is visible
// in the other. Message boxes are answered from a script instead of waiting for a user.
class CurrencyWindows : public Currencies
{
protected:
  // Push queues the answer for a coming box, and Shown records the boxes in the order they
  // appeared.
  kwtest::ScriptedMessages Boxes;
  std::unique_ptr<TfrmWaluty> Win;
  void SetUp() override
  {
    Currencies::SetUp();
    Win = std::make_unique<TfrmWaluty>();
    Win->SetTable(Table.get());
    Win->show();
  }
  void TearDown() override
  {
    // The window holds a plain pointer to the table, so it is destroyed while the table still
    // exists.
    Win.reset();
    Currencies::TearDown();
  }
  // Finds the exact spelling and gives -1 when there is no such row. The index is also the row
  // number in the grid.
  int RowOf(const QString &code)
  {
    for (int i = 0; i < Table->Count(); ++i)
      if (Table->Rows()[i].Oznaczenie == code)
        return i;
    return -1;
  }
};

TEST_F(CurrencyWindows, GridDeleteAndItsQuestion)
{
  QAbstractItemModel *m = Win->Grid->model();
  ASSERT_EQ(m->rowCount(), 11);
  EXPECT_EQ(m->columnCount(), 5);
  EXPECT_EQ(m->headerData(4, Qt::Horizontal).toString(), QString::fromUtf8("Separator dziesiętny"));
  EXPECT_EQ(m->index(RowOf("UAH"), 2).data().toString(), QString::fromUtf8("₴"));
  EXPECT_FALSE(kwtest::SaveScreenshot(Win.get(), "currency-window").isNull());

  Table->SetCurrent(RowOf("GBP"));
  EXPECT_EQ(Win->Grid->currentIndex().row(), RowOf("GBP"));
  // The answer has to be queued before the click, since the question is asked and answered inside
  // it.
  Boxes.Push(mrNo);
  Win->btnUsun->click();
  EXPECT_EQ(m->rowCount(), 11);
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg, QString::fromUtf8("Czy usunąć wybraną pozycję z tabeli walut?"));
  EXPECT_EQ(Boxes.Shown[0].Caption, "Tabela walut");
  Boxes.Push(mrYes);
  Win->btnUsun->click();
  EXPECT_EQ(m->rowCount(), 10);
  EXPECT_EQ(RowOf("GBP"), -1);

  Table->SetCurrent(RowOf("PLN"));
  Boxes.Push(mrYes);
  Win->btnUsun->click();
  EXPECT_EQ(m->rowCount(), 10) << "PLN is not deleted";
  // Two questions about GBP, one about PLN and then the error box make four, so the error is at
  // index 3.
  ASSERT_EQ(Boxes.Shown.size(), 4u);
  EXPECT_EQ(Boxes.Shown[3].DlgType, TMsgDlgType::mtError);

  Win->btnOstatni->click();
  EXPECT_EQ(Table->Current(), Table->Count() - 1);
  Win->btnPierwszy->click();
  Win->btnNastepny->click();
  EXPECT_EQ(Table->Current(), 1);
}

TEST_F(CurrencyWindows, AddAndEditThroughTheDialog)
{
  // Set before the window below is built; the one from SetUp already has its dialog and would not
  // show these values.
  FormatSettings().CurrencyFormat = 2;
  FormatSettings().NegCurrFormat = 9;
  TfrmWaluty fresh; // the dialog takes the process's format when made
  fresh.SetTable(Table.get());
  TfrmWalProp *p = fresh.Prop();
  // The click on btnDodaj blocks in the modal dialog, so the steps are queued first and run once
  // its event loop starts.
  QTimer::singleShot(0, p, [p] {
    EXPECT_EQ(p->windowTitle(), "Dane waluty");
    EXPECT_EQ(p->cbFormat->currentIndex(), 2);
    EXPECT_EQ(p->cbNegFormat->currentIndex(), 9);
    p->edtOznaczenie->setText("NOK");
    p->edtNazwa->setText("Korona norweska");
    p->edtSymbol->setText("kr");
    p->edtDecimalSep->setText(",");
    p->edtThousandSep->setText(" ");
    p->cbFormat->setCurrentIndex(3);
    p->btnOk->click();
  });
  fresh.btnDodaj->click();
  // The negative format was not touched in the dialog, so the process's 9 is stored beside the
  // chosen 3.
  EXPECT_EQ(Db("select nazwa || '|' || symbol || '|' || format || '|' || negformat from waluta "
               "where oznaczenie = 'NOK'"),
            "Korona norweska|kr|3|9");

  Table->SetCurrent(RowOf("NOK"));
  QTimer::singleShot(0, p, [p] {
    EXPECT_EQ(p->windowTitle(), "NOK");
    EXPECT_EQ(p->cbFormat->itemText(3), "1,1 kr");
    p->edtSymbol->setText("&24");
    // In Qt setText does not emit textEdited, so the signal a typing user would cause is sent by
    // hand.
    emit p->edtSymbol->textEdited("&24");
    EXPECT_EQ(p->cbFormat->itemText(3), "1,1 $") << "samples follow the symbol";
    EXPECT_EQ(p->cbFormat->currentIndex(), 3) << "the choice stays";
    p->btnOk->click();
  });
  fresh.btnEdytuj->click();
  EXPECT_EQ(Db("select symbol from waluta where oznaczenie = 'NOK'"), "&24");

  // A failing post keeps the dialog open with the data layer's message.
  QTimer::singleShot(0, p, [this, p] {
    // EUR has a row already, so adding it again fails.
    p->edtOznaczenie->setText("EUR");
    p->btnOk->click();
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(Boxes.Shown.size(), 1u);
    // The dialog is still open after the failure; without this click its event loop would not end
    // and the test would hang.
    p->btnCancel->click();
  });
  fresh.btnDodaj->click();
  // The 11 rows of the schema and NOK; the failed addition left nothing behind.
  EXPECT_EQ(Db("select count(*) from waluta"), "12");
}

// Formats the lists lack (stored by hand) are shown as their numbers, also
// after the samples are rebuilt; the table does not store them again, so OK
// is refused, the row unchanged, until formats of the lists are picked.
TEST_F(CurrencyWindows, FormatsTheListsLackAreShownAndNotReplacedUnasked)
{
  // Written by SQL because the table itself refuses formats outside 0 to 3 and 0 to 15.
  Conn().ExecSQL("update waluta set format = 7, negformat = 20 where oznaczenie = 'EUR'");
  Table->Refresh();
  Table->SetCurrent(RowOf("EUR"));
  TfrmWalProp *p = Win->Prop();
  kwtest::QueuedSteps steps;
  steps.Queue([this, p] {
    EXPECT_EQ(p->cbFormat->currentText(), "7 (wartość spoza listy)");
    EXPECT_EQ(p->cbNegFormat->currentText(), "20 (wartość spoza listy)");
    p->edtSymbol->setText("EUR");
    emit p->edtSymbol->textEdited("EUR");
    EXPECT_TRUE(p->cbFormat->itemText(0).contains("EUR")) << "samples rebuilt";
    EXPECT_EQ(p->cbFormat->currentText(), "7 (wartość spoza listy)");
    EXPECT_EQ(p->cbNegFormat->currentText(), "20 (wartość spoza listy)");
    // The four samples and one extra item for the stored 7.
    EXPECT_EQ(p->cbFormat->count(), 5);
    kwtest::SaveScreenshot(p, "currency-dialog-kept-formats");
    p->btnOk->click();
    EXPECT_TRUE(p->isVisible());
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Msg, "Nieprawidłowy format kwot waluty.");
    EXPECT_EQ(Db("select format || '|' || negformat from waluta where oznaczenie = 'EUR'"), "7|20");
    p->cbFormat->setCurrentIndex(1);
    p->cbNegFormat->setCurrentIndex(2);
    // Both formats are now from the lists, so this second OK stores the row and closes the dialog,
    // which lets the click on btnEdytuj return.
    p->btnOk->click();
    EXPECT_FALSE(p->isVisible());
  });
  Win->btnEdytuj->click();
  // The symbol typed before the refused OK was kept in the dialog and is stored with the new
  // formats.
  EXPECT_EQ(Db("select symbol || '|' || format || '|' || negformat from waluta where oznaczenie "
               "= 'EUR'"),
            "EUR|1|2");
}

} // namespace

// Two programs on one MariaDB database saving, deleting, opening and issuing
// the same documents. Each interleaving is made, not waited for: a third
// session holds a lock one program needs, and the test goes on only once
// the server shows that program waiting.
#include "core/settings.h"
#include "core/user.h"
#include "core/usermessage.h"
#include "documents/dokksefbase.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/dokderive.h"
#include "docwindows/dokpayments.h"
#include "docwindows/dokrowcheck.h"
#include "docwindows/doksettled.h"
#include "docwindows/dokstore.h"
#include "docwindows/ui/frmksefrefedit.h"
#include "kwotix3/docwindows/doksettledfixture.h"
#include "platform/dbdataset.h"
#include "support/mysqllockwaits.h"
#include "support/openedmysql.h"
#include "support/scriptedmessages.h"

#include "kwotix3/docwindows/doklistfixture.h"
#include "kwotix3/docwindows/mariadb/twousers.h"
#include <QLineEdit>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

using namespace apptest;

namespace {

constexpr int KGoods = 30;

// A message on one line, as the other program prints it.
QString OneLine(const QString &s)
{
  return QString(s).replace("\r\n", " | ");
}

// The session that holds the locks and watches who waits for them.
template <class Base> class TwoProgramsBase : public Base
{
protected:
  using Base::Admin;
  using Base::DbName;
  using Base::Def;
  TDbConnection Holder{"holder"};

  void TearDown() override
  {
    // Whatever a failed test left held must not keep the database from
    // being dropped.
    Holder.Close();
    Base::TearDown();
  }

  void OpenHolder()
  {
    Holder.SetConnDef(Def(DbName, "holder"));
    Holder.Open();
  }
  // Sessions of this database waiting for a row lock ("" ) or in a state of
  // the server's process list.
  int Waiting(const QString &State = {})
  {
    if (State.isEmpty())
      return kwtest::MySqlLockWaits(Admin, DbName);
    return Admin
        .ExecSQLScalar("select count(*) from information_schema.processlist where db = :db and "
                       "state = :s",
                       {{"db", DbName}, {"s", State}})
        .toInt();
  }
  // Until Done holds, a minute at most.
  static bool Until(const std::function<bool()> &Done)
  {
    QDeadlineTimer d(60000);
    while (!d.hasExpired()) {
      if (Done())
        return true;
      // Asked again a quarter of a second later.
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return Done();
  }
  // Starts the other program's Op on this database.
  bool Start(TOtherProgram &p, const QString &Op)
  {
    return p.Start("DokOtherProgram.RunsWhatItIsTold",
                   {{"KW_OTHER_DB", DbName}, {"KW_OTHER_OP", Op}});
  }
};

class DokUsersMySql : public TwoProgramsBase<OpenedMySqlTest>
{
protected:
  void SetUp() override
  {
    OpenedMySqlTest::SetUp();
    if (IsSkipped())
      return;
    SeedInvoiceNumbering();
    SeedGoods(KGoods, 100);
    OpenHolder();
  }
  int Issue(const QList<int> &Goods)
  {
    TDokStore store(C(), App.get());
    TDokLoader l;
    NewInvoice(l, Goods);
    store.AddDok(l);
    return l.Dok()->ID();
  }
};

// One user saves an issued invoice again while another deletes it. Whoever
// reaches the document first goes on, the other waits for it: the deletion
// stands and the save is either done before it or told the document is
// gone; nobody is broken off by a deadlock.
TEST_F(DokUsersMySql, SavingAndDeletingOneDocumentWaitForEachOther)
{
  const QString gone = "Wystąpił błąd podczas wprowadzania dokumentu do tabeli. Treść błędu: | "
                       "Dokument (ID: %1) został usunięty przez innego użytkownika.";
  const struct
  {
    const char *What;
    const char *Held; // what the holder keeps locked until both wait
    bool DeleteFirst;
    QString SaveResult;
  } cases[] = {
      // The deletion has taken the blob and waits for the payments.
      {"deleting first", "select paym_id from payment where doc_id = :d for update", true, gone},
      // The save has changed the row and waits for the blob.
      {"saving first", "select dok_id from dokblob where dok_id = :d for update", false, "ok"},
  };
  for (const auto &c : cases) {
    const int id = Issue({1, 2, 3, 4, 5});
    const QString saveResult = c.SaveResult.arg(id);
    TOtherProgram saving, deleting;
    ASSERT_TRUE(Start(saving, QString("update %1").arg(id))) << saving.Output();
    ASSERT_TRUE(Start(deleting, QString("delete %1").arg(id))) << deleting.Output();
    Holder.StartTransaction();
    Holder.ExecSQLScalar(c.Held, {{"d", id}});
    TOtherProgram &first = c.DeleteFirst ? deleting : saving;
    TOtherProgram &second = c.DeleteFirst ? saving : deleting;
    first.Go();
    EXPECT_TRUE(Until([&] { return Waiting() >= 1; })) << c.What << first.Output();
    second.Go();
    EXPECT_TRUE(Until([&] { return Waiting() >= 2; })) << c.What << second.Output();
    Holder.Rollback();
    EXPECT_TRUE(deleting.Finish()) << deleting.Output();
    EXPECT_TRUE(saving.Finish()) << saving.Output();
    EXPECT_EQ(deleting.Value("RESULT"), "ok") << c.What;
    EXPECT_EQ(saving.Value("RESULT"), saveResult) << c.What;
    EXPECT_EQ(saving.Value("RETRIES"), "0") << c.What;
    EXPECT_EQ(Count(C(), "dokument"), 0) << c.What;
    EXPECT_EQ(Count(C(), "dokblob"), 0) << c.What;
    EXPECT_EQ(Count(C(), "dokmag"), 0) << c.What;
    EXPECT_EQ(Count(C(), "towar where ilosc <> 100"), 0) << c.What;
  }
}

// A document opened while another user deletes it reads as it stood until
// the deletion is committed; after that, opening it says it was deleted.
TEST_F(DokUsersMySql, OpeningADocumentAnotherUserDeletesReadsItWholeOrSaysItIsGone)
{
  const int id = Issue({1, 2});
  TDokStore store(C(), App.get());
  const QString guid = store.OpenDokToMemory(id)->GUID();
  TOtherProgram deleting;
  ASSERT_TRUE(Start(deleting, QString("delete %1").arg(id))) << deleting.Output();
  Holder.StartTransaction();
  Holder.ExecSQLScalar("select paym_id from payment where doc_id = :d for update", {{"d", id}});
  deleting.Go();
  ASSERT_TRUE(Until([&] { return Waiting() >= 1; })) << deleting.Output();
  // Its row and blob are deleted, not yet committed.
  TDokument *d = store.OpenDokToMemory(id);
  EXPECT_EQ(d->GUID(), guid);
  EXPECT_EQ(d->ID(), id);
  Holder.Rollback();
  EXPECT_TRUE(deleting.Finish()) << deleting.Output();
  EXPECT_EQ(deleting.Value("RESULT"), "ok");
  try {
    store.OpenDokToMemory(id);
    ADD_FAILURE() << "opened";
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(),
              QString("Dokument (ID: %1) został usunięty przez innego użytkownika.").arg(id));
  }
}

// A new goods item is being added while the document is issued when the
// server breaks the transaction off for a deadlock with another user: the
// whole issuing runs again, without a box for what the rerun repeats, and
// the goods item is added once.
TEST_F(DokUsersMySql, DeadlockWhileAddingGoodsIsRunAgainWithoutABox)
{
  TOtherProgram issuing;
  ASSERT_TRUE(Start(issuing, "issue")) << issuing.Output();
  // The other user has changed much (so the server picks the issuing as the
  // victim) and keeps new goods out.
  Holder.StartTransaction();
  Holder.ExecSQL("update towar set data = '2026-01-01' where towar_id >= 2");
  Holder.ExecSQLScalar("select towar_id from towar where towar_id > 1000 for update");
  issuing.Go();
  // The issuing holds goods 1 and waits to add the new goods.
  ASSERT_TRUE(Until([&] { return Waiting() >= 1; })) << issuing.Output();
  QString holderError;
  try {
    Holder.ExecSQL("update towar set ilosc = ilosc + 0 where towar_id = 1");
  } catch (const std::exception &e) {
    holderError = QString::fromUtf8(e.what());
  }
  Holder.Rollback();
  EXPECT_TRUE(holderError.isEmpty()) << "the holder was the victim: " << holderError.toStdString();
  EXPECT_TRUE(issuing.Finish()) << issuing.Output();
  EXPECT_EQ(issuing.Value("RESULT"), "ok");
  EXPECT_EQ(issuing.Value("BOXES"), "0") << issuing.Output();
  EXPECT_EQ(issuing.Value("RETRIES"), "1") << issuing.Output();
  EXPECT_EQ(Count(C(), "dokument"), 1);
  EXPECT_EQ(Count(C(), "towar"), KGoods + 1);
  EXPECT_EQ(Count(C(), "towar where nazwa = 'Nowy towar'"), 1);
  EXPECT_EQ(Count(C(), "tow_cena"), 1);
  EXPECT_EQ(C().ExecSQLScalar("select ilosc from towar where towar_id = 1").toDouble(), 99.0);
}

// An issued invoice saved again when the server breaks the save off for a
// deadlock with another user: the save runs again, without a box, and what
// it stores stands over the other user's change.
TEST_F(DokUsersMySql, DeadlockWhileSavingIsRunAgainWithoutABox)
{
  // 5 lines of 1 x 10.00 net at 23 %: 61.50 to pay.
  const int id = Issue({1, 2, 3, 4, 5});
  TOtherProgram saving;
  ASSERT_TRUE(Start(saving, QString("update %1").arg(id))) << saving.Output();
  // The other user has changed much (so the server picks the save as the
  // victim) and holds the document's body.
  Holder.StartTransaction();
  Holder.ExecSQL("update towar set data = '2026-01-01' where towar_id >= 2");
  Holder.ExecSQLScalar("select dok_id from dokblob where dok_id = :d for update", {{"d", id}});
  saving.Go();
  // The save has changed the document's row and waits for its body.
  ASSERT_TRUE(Until([&] { return Waiting() >= 1; })) << saving.Output();
  QString holderError;
  try {
    Holder.ExecSQL("update dokument set pozdozapl = 0 where dok_id = :d", {{"d", id}});
  } catch (const std::exception &e) {
    holderError = QString::fromUtf8(e.what());
  }
  EXPECT_TRUE(holderError.isEmpty()) << "the holder was the victim: " << holderError.toStdString();
  if (holderError.isEmpty())
    Holder.Commit();
  else
    Holder.Rollback();
  EXPECT_TRUE(saving.Finish()) << saving.Output();
  EXPECT_EQ(saving.Value("RESULT"), "ok");
  EXPECT_EQ(saving.Value("BOXES"), "0") << saving.Output();
  EXPECT_EQ(saving.Value("RETRIES"), "1") << saving.Output();
  EXPECT_EQ(Count(C(), "dokument"), 1);
  EXPECT_EQ(Count(C(), "dokblob"), 1);
  EXPECT_EQ(
      C().ExecSQLScalar("select pozdozapl from dokument where dok_id = :d", {{"d", id}}).toDouble(),
      61.5);
}

// An older database without the table of settled advances, opened by two
// programs at once: the first makes and fills it, the second waits and then
// finds it whole.
using DokSettledBase = doksettledtest::DokSettledFixture<AppDbMySqlTest>;
class DokSettledTwoProgramsMySql : public TwoProgramsBase<DokSettledBase>
{
protected:
  // Another program makes the missing table of settled advances and is
  // killed while it fills it; this one opens the database next. KeepMark:
  // the mark of an earlier filling outlived the table.
  void KillTheFillingAndReopen(bool KeepMark);
};

TEST_F(DokSettledTwoProgramsMySql, AnOlderDatabaseOpenedByTwoProgramsIsFilledOnce)
{
  for (int n = 1; n <= 3; ++n)
    LoweredAndSettled(n);
  ASSERT_EQ(Count(C(), "dokzal"), 6);
  C().ExecSQL("drop table dokzal");
  C().ExecSQL("delete from settings where name = 'TableFilled_dokzal'");
  OpenHolder();
  TOtherProgram first, second;
  ASSERT_TRUE(Start(first, "open")) << first.Output();
  ASSERT_TRUE(Start(second, "open")) << second.Output();
  // The first program has made the table and waits to read the bodies.
  Holder.ExecSQL("lock tables dokblob write");
  first.Go();
  EXPECT_TRUE(Until([&] { return Waiting("Waiting for table metadata lock") >= 1; }))
      << first.Output();
  second.Go();
  EXPECT_TRUE(Until([&] { return Waiting("User lock") >= 1 || second.Printed("ROWS"); }));
  Holder.ExecSQL("unlock tables");
  EXPECT_TRUE(first.Finish()) << first.Output();
  EXPECT_TRUE(second.Finish()) << second.Output();
  EXPECT_EQ(first.Value("ROWS"), "6");
  EXPECT_EQ(second.Value("ROWS"), "6") << "read before it was filled";
  EXPECT_EQ(Count(C(), "dokzal"), 6);
  EXPECT_EQ(C().ExecSQLScalar("select count(distinct dok_id, zal_id) from dokzal").toInt(), 6);
}

// Both programs list the tables before either may make one: the second,
// once it has the schema lock, reads the list again and finds the tables
// the first made, and makes and seeds none of them again.
TEST_F(DokSettledTwoProgramsMySql, TheTablesAreListedAgainUnderTheSchemaLock)
{
  for (int n = 1; n <= 3; ++n)
    LoweredAndSettled(n);
  ASSERT_EQ(Count(C(), "jml"), 18);
  C().ExecSQL("drop table dokzal");
  C().ExecSQL("drop table jml");
  OpenHolder();
  const QVariant lock = "kwotix3 schema " + DbName.left(48);
  ASSERT_EQ(Holder.ExecSQLScalar("select get_lock(:n, 0)", {{"n", lock}}).toInt(), 1);
  TOtherProgram first, second;
  ASSERT_TRUE(Start(first, "open")) << first.Output();
  ASSERT_TRUE(Start(second, "open")) << second.Output();
  first.Go();
  second.Go();
  EXPECT_TRUE(Until([&] { return Waiting("User lock") >= 2; }))
      << first.Output() << second.Output();
  Holder.ExecSQLScalar("select release_lock(:n)", {{"n", lock}});
  EXPECT_TRUE(first.Finish()) << first.Output();
  EXPECT_TRUE(second.Finish()) << second.Output();
  EXPECT_EQ(first.Value("RESULT"), "ok");
  EXPECT_EQ(second.Value("RESULT"), "ok");
  EXPECT_EQ(first.Value("ROWS"), "6");
  EXPECT_EQ(second.Value("ROWS"), "6");
  EXPECT_EQ(Count(C(), "dokzal"), 6);
  EXPECT_EQ(Count(C(), "jml"), 18);
}

// A program killed while it fills the table of an older database leaves
// the table made, its filling never committed: the next opening fills it,
// and the settled advances are not offered again.
void DokSettledTwoProgramsMySql::KillTheFillingAndReopen(bool KeepMark)
{
  QList<int> settled;
  for (int n = 1; n <= 3; ++n) {
    const QList<int> a = LoweredAndSettled(n);
    settled << a[0] << a[1];
  }
  ASSERT_EQ(dokderive::SettledZaliczkaIds(C(), -1), settled);
  if (KeepMark) {
    // Made and filled by an opening, then gone while its mark stays.
    C().ExecSQL("drop table dokzal");
    doksettled::FillWhenMade(*App);
    Reopen();
    ASSERT_EQ(Count(C(), "dokzal"), 6);
    ASSERT_EQ(Count(C(), "settings where name = 'TableFilled_dokzal'"), 1);
  }
  C().ExecSQL("drop table dokzal");
  if (!KeepMark)
    C().ExecSQL("delete from settings where name = 'TableFilled_dokzal'");
  OpenHolder();
  TOtherProgram killed;
  ASSERT_TRUE(Start(killed, "open")) << killed.Output();
  // It has made the table and waits to read the bodies when it is killed.
  Holder.ExecSQL("lock tables dokblob write");
  killed.Go();
  ASSERT_TRUE(Until([&] { return Waiting("Waiting for table metadata lock") >= 1; }))
      << killed.Output();
  killed.Kill();
  Holder.ExecSQL("unlock tables");
  ASSERT_TRUE(C().GetTableNames().contains("dokzal", Qt::CaseInsensitive));
  EXPECT_EQ(Count(C(), "dokzal"), 0);
  EXPECT_EQ(Count(C(), "settings where name = 'TableFilled_dokzal'"), 0)
      << "the mark went with the table it stood for";

  doksettled::FillWhenMade(*App);
  Reopen();
  EXPECT_EQ(Count(C(), "dokzal"), 6);
  EXPECT_EQ(dokderive::SettledZaliczkaIds(C(), -1), settled);
}

// A database of an older program: neither the table nor the mark of its
// filling.
TEST_F(DokSettledTwoProgramsMySql, AFillingKilledHalfwayIsDoneByTheNextOpening)
{
  KillTheFillingAndReopen(false);
}

// The table gone, the mark of its filling still there: the mark is dropped
// with the table's making, so it never calls the new empty table filled.
TEST_F(DokSettledTwoProgramsMySql, AFillMarkOutlivingItsTableDoesNotStandForTheNewOne)
{
  KillTheFillingAndReopen(true);
}

// The editors of stored documents while another program stores the same
// document: it holds its change uncommitted until the editor's OK waits for
// the document, then commits; what the editor stores is decided on the
// document as the other program left it.
class DokEditorsMySql : public TwoProgramsBase<OpenedMySqlTest>
{
protected:
  TAnyDacModule *KeptModule = AnyDacModule();
  QMap<int, int> Ids;
  bool DefaultSettings() const override { return true; }
  void SetUp() override
  {
    OpenedMySqlTest::SetUp();
    if (IsSkipped())
      return;
    Ids = doklisttest::SeedDocuments(C(), App.get());
    // The editors are the administrator's, asked on this connection.
    SetAnyDacModule(Module.get());
    CurrentUser().Login(1, QString());
  }
  void TearDown() override
  {
    CurrentUser().Logout();
    SetAnyDacModule(KeptModule);
    TwoProgramsBase<OpenedMySqlTest>::TearDown();
  }
  // The other program has stored its change of the document and holds it.
  void OtherHoldsItsChange(TOtherProgram &Other, int Label)
  {
    ASSERT_TRUE(Start(Other, QString("hold %1").arg(Ids[Label]))) << Other.Output();
    Other.Go();
    ASSERT_TRUE(Until([&] {
      Other.Read(100);
      return Other.Printed("HELD") || Other.Printed("RESULT");
    }));
    ASSERT_TRUE(Other.Printed("HELD")) << Other.Output();
  }
  void OtherCommitted(TOtherProgram &Other)
  {
    EXPECT_TRUE(Other.Finish()) << Other.Output();
    EXPECT_EQ(Other.Value("RESULT"), "ok") << Other.Output();
  }
  TDokSprzedazy *Stored(TDokStore &S, int Label)
  {
    return dynamic_cast<TDokSprzedazy *>(S.OpenDokToMemory(Ids[Label]));
  }
  // The stored document's first line and seller's remarks.
  QString Line(int Label)
  {
    TDokStore s(C(), App.get());
    TDokSprzedazy *d = Stored(s, Label);
    return d ? d->Towary()[0]->GetNazwa(1) + " | " + d->Sprzedawca().InfoText() : QString();
  }
  // What the row says of its document against what the body says.
  QString RowAgainstBody(int Label)
  {
    TDbDataset row("row");
    row.Connection = &C();
    row.SQL = QString("select * from dokument where dok_id = %1").arg(Ids[Label]);
    row.Open();
    QVariantMap r;
    for (const QString &c : dokrowcheck::ComparedColumns())
      r.insert(c, row.FieldAt(0, c));
    TDokStore s(C(), App.get());
    return dokrowcheck::Compare(*Stored(s, Label), r);
  }
};

TEST_F(DokEditorsMySql, KsefReferencesGoIntoTheDocumentAsTheOtherProgramLeftIt)
{
  TDokStore store(C(), App.get());
  auto *shown = dynamic_cast<TDokKSeFBase *>(store.OpenDokToMemory(Ids[1]));
  ASSERT_NE(shown, nullptr);
  TDbDataset row("row");
  row.Connection = &C();
  row.SQL = QString("select * from dokument where dok_id = %1").arg(Ids[1]);
  row.Open();
  TfrmKsefRefEdit dlg;
  dlg.qDoks = &row;
  dlg.Store = &store;
  dlg.KSeFDok = shown;
  dlg.LoadValues();
  TOtherProgram other;
  OtherHoldsItsChange(other, 1);
  dlg.Edits["ksef_nr"]->setText("5210000001-20260115-ABCDEF-07");
  // OK waits for the other program's lock.
  kwtest::ScriptedMessages boxes;
  dlg.accept();
  OtherCommitted(other);
  EXPECT_TRUE(boxes.Shown.empty()) << boxes.Shown.front().Msg.toStdString();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  TDokStore s(C(), App.get());
  auto *d = dynamic_cast<TDokKSeFBase *>(Stored(s, 1));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Towary()[0]->GetNazwa(1), "Zmiana drugiego użytkownika");
  EXPECT_EQ(d->NumerKSeF(), "5210000001-20260115-ABCDEF-07");
  EXPECT_EQ(RowAgainstBody(1), "");
}

TEST_F(DokEditorsMySql, StoringOverTheOtherProgramsChangeIsRefused)
{
  const QString changed = "Dokument (ID: %1) został zmieniony przez innego użytkownika od chwili "
                          "otwarcia. Nic nie zapisano; otwórz go ponownie.";
  auto line = [&](int Label) { return Line(Label); };
  // The XML editor's text, shown before the other program stored.
  {
    TDokStore store(C(), App.get());
    const QString shown = store.OpenDokXml(Ids[2]);
    QString edited = shown;
    edited.replace("Usługa", "Moja usługa");
    ASSERT_NE(edited, shown);
    TOtherProgram other;
    OtherHoldsItsChange(other, 2);
    QString error;
    try {
      store.StoreDokXml(Ids[2], edited, shown);
    } catch (const Exception &e) {
      error = e.Message();
    }
    OtherCommitted(other);
    EXPECT_EQ(error, changed.arg(Ids[2]));
    EXPECT_TRUE(line(2).startsWith("Zmiana drugiego użytkownika | ")) << line(2).toStdString();
    EXPECT_EQ(RowAgainstBody(2), "");
  }
  // A document window's copy stored again (its seller's remarks changed).
  {
    TDokStore store(C(), App.get());
    TDokSprzedazy *d = Stored(store, 11);
    ASSERT_NE(d, nullptr);
    d->Sprzedawca().SetInfoText("Kapitał zakładowy 50 000 zł");
    d->Sprzedawca().SetPrintInfo(true);
    TOtherProgram other;
    OtherHoldsItsChange(other, 11);
    QString error;
    try {
      store.UpdateDok(store.DokLoader);
    } catch (const Exception &e) {
      error = e.Message();
    }
    OtherCommitted(other);
    EXPECT_EQ(error, "Wystąpił błąd podczas wprowadzania dokumentu do tabeli. Treść błędu:\r\n" +
                         changed.arg(Ids[11]));
    EXPECT_FALSE(line(11).contains("Kapitał")) << line(11).toStdString();
    EXPECT_TRUE(line(11).startsWith("Zmiana drugiego użytkownika | ")) << line(11).toStdString();
    EXPECT_EQ(RowAgainstBody(11), "");
  }
}

// A window opened from the file the document was saved to before the other
// program stored its change: its store is refused, naming the file, and
// goes through only once the user accepted the stored document told of.
TEST_F(DokEditorsMySql, AFilesCopyReplacesTheOtherProgramsChangeOnlyWhenAccepted)
{
  kwtest::TempDir dir;
  const QString kw3 = QString::fromStdString((dir.path() / "dok.kw3").string());
  const QString original = Line(11).section(" | ", 0, 0);
  {
    TDokStore s(C(), App.get());
    ASSERT_NE(Stored(s, 11), nullptr);
    ASSERT_TRUE(s.DokLoader.SaveToFile(kw3, true));
  }
  TDokStore store(C(), App.get());
  TDokLoader &file = store.DokLoader;
  file.OpenFromFile(kw3);
  auto *d = dynamic_cast<TDokSprzedazy *>(file.Dok());
  ASSERT_NE(d, nullptr);
  const QString caption = d->DokCaption();
  d->Sprzedawca().SetInfoText("Kapitał zakładowy 50 000 zł");
  d->Sprzedawca().SetPrintInfo(true);
  TOtherProgram other;
  OtherHoldsItsChange(other, 11);
  QString error;
  QByteArray told;
  try {
    store.UpdateDok(file);
  } catch (const EStoredChangedSinceFile &e) {
    error = e.Message();
    told = e.StoredBody;
  }
  OtherCommitted(other);
  EXPECT_EQ(error, QString("Dokument %1 (ID: %2) zapisany w bazie danych został zmieniony od "
                           "chwili zapisania pliku \"%3\". Nic nie zapisano.")
                       .arg(caption)
                       .arg(Ids[11])
                       .arg(kw3));
  EXPECT_TRUE(Line(11).startsWith("Zmiana drugiego użytkownika | ")) << Line(11).toStdString();
  // Sending from the saved dialog checks the same.
  EXPECT_THROW(store.CheckStoredBody(file), EStoredChangedSinceFile);
  ASSERT_FALSE(told.isEmpty());
  file.AcceptStoredBody(told);
  store.UpdateDok(file);
  EXPECT_EQ(Line(11), original + " | Kapitał zakładowy 50 000 zł");
  EXPECT_EQ(RowAgainstBody(11), "");
}

// The maintenance that removes the bank lines from the seller's remarks
// edits the document as stored when it gets its lock.
TEST_F(DokEditorsMySql, AMaintenanceEditIsMadeOnTheDocumentAsTheOtherProgramLeftIt)
{
  TDokStore store(C(), App.get());
  TOtherProgram other;
  OtherHoldsItsChange(other, 8);
  const bool edited = store.EditStored(Ids[8], [](TDokSprzedazy &d) {
    d.Sprzedawca().SetInfoText("Bez rachunku");
    d.Sprzedawca().SetPrintInfo(true);
    return true;
  });
  OtherCommitted(other);
  EXPECT_TRUE(edited);
  TDokStore s(C(), App.get());
  TDokSprzedazy *d = Stored(s, 8);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Towary()[0]->GetNazwa(1), "Zmiana drugiego użytkownika");
  EXPECT_EQ(d->Sprzedawca().InfoText(), "Bez rachunku");
  EXPECT_EQ(RowAgainstBody(8), "");
}

// The other program of the tests above; started only by them.
class DokOtherProgram : public AppDbTest
{
protected:
  std::optional<kwtest::MariaDbEnv> Env = kwtest::ConfiguredMariaDb();
  QString DbName = qEnvironmentVariable("KW_OTHER_DB");
  QString Op = qEnvironmentVariable("KW_OTHER_OP");
  void SetUp() override
  {
    if (DbName.isEmpty() || !Env)
      GTEST_SKIP() << "the other program of DokUsersMySql, started by it";
    AppDbTest::SetUp();
    AddServerDef(*Module, *Env, DbName);
    doksettled::FillWhenMade(*App);
    SetLangTexts(0);
  }
  TDbConnection &C() { return Module->MainADConnection; }
};

TEST_F(DokOtherProgram, RunsWhatItIsTold)
{
  const QStringList op = Op.split(' ');
  TSettings settings(TSettings::DefaultsOnly);
  settings.AutoAddTowar = true;
  settings.AutoAddKontrahent = settings.AutoAddOther = false;
  SetProgramSettings(&settings);
  int boxes = 0;
  SetErrorMessageHook([&](const QString &text) {
    ++boxes;
    std::cout << "BOX " << OneLine(text).toStdString() << std::endl;
  });
  std::unique_ptr<TDokStore> store;
  int retries = 0;
  TDokLoader issuing;
  if (op[0] != "open") {
    Module->OpenDatabase(C(), "test");
    store = std::make_unique<TDokStore>(C(), App.get());
    store->OnLogInfo = [&](const QString &, const QString &text) {
      if (text.startsWith("Serwer przerwał transakcję"))
        ++retries;
    };
    // What the user has open before the other one acts.
    if (op[0] == "update" || op[0] == "hold")
      store->OpenDokToMemory(op[1].toInt());
    // The other user's change: its first line renamed and five of it.
    if (op[0] == "hold")
      if (auto *d = dynamic_cast<TDokSprzedazy *>(store->DokLoader.Dok())) {
        d->Towary()[0]->SetNazwa(1, "Zmiana drugiego użytkownika");
        d->Towary()[0]->SetIlosc(5);
      }
    if (op[0] == "issue")
      NewInvoice(issuing, {1, -1});
  }
  ReadyThenWaitForGo();
  if (HasFatalFailure())
    return;
  QString result = "ok";
  try {
    if (op[0] == "open")
      Module->OpenDatabase(C(), "test");
    else if (op[0] == "delete")
      store->DeleteDok(op[1].toInt());
    else if (op[0] == "update")
      store->UpdateDok(store->DokLoader);
    else if (op[0] == "issue")
      store->AddDok(issuing);
    else if (op[0] == "unpay" || op[0] == "pay") {
      // The payments window: every confirmed payment deleted, or one added.
      TDokPayments p(C(), 2);
      p.AddPaymentForm = [](const QString &) { return -1; };
      const int id = op[1].toInt();
      const QString first =
          "select min(paym_id) from payment where doc_id = :d and confirmed is not null";
      if (op[0] == "unpay")
        for (QVariant paym; !(paym = C().ExecSQLScalar(first, {{"d", id}})).isNull();)
          p.Delete(id, paym.toInt());
      else
        p.Add(id, {"Przelew", QDate(2026, 3, 15), true, "PLN", Currency::Parse(op[2]), {}});
    } else if (op[0] == "hold") {
      // Stored and held uncommitted until another session waits for the
      // document, then committed while it waits.
      C().StartTransaction();
      store->UpdateDok(store->DokLoader);
      std::cout << "HELD yes" << std::endl;
      QDeadlineTimer d(60000);
      while (!d.hasExpired() && kwtest::MySqlLockWaits(C(), DbName) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
      if (d.hasExpired())
        result = "nobody waited";
      C().Commit();
    }
  } catch (const std::exception &e) {
    result = TDokument::ErrorText(e);
  }
  if (op[0] == "open")
    std::cout << "ROWS " << C().ExecSQLScalar("select count(*) from dokzal").toInt() << std::endl;
  std::cout << "BOXES " << boxes << std::endl;
  std::cout << "RETRIES " << retries << std::endl;
  std::cout << "RESULT " << OneLine(result).toStdString() << std::endl;
  SetErrorMessageHook(nullptr);
  SetProgramSettings(nullptr);
}

} // namespace

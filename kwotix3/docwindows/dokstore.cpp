/*
 * Issues, changes, reads and deletes sales documents, keeping the `dokument` row, the body in
 * `dokblob` and the rows for payments, stock moves and settled advances in step. A new document
 * goes through StoreNewDok and an issued one through StoreDokAgain, both inside RunTransaction,
 * which may run the steps again after a lock conflict. Storing again first locks the row and
 * compares the stored body with what the loader was opened from, so that another user's change is
 * noticed. The body written last waits in FLastBlob until the commit, then becomes what the
 * loader's next store is compared with. Listeners are notified after the transaction has ended.
 */
#include "docwindows/dokstore.h"

#include "core/appdatamodule.h"
#include "core/columnbounds.h"
#include "core/columntext.h"
#include "core/settings.h"
#include "core/storedcodes.h"
#include "core/storedkeys.h"
#include "core/storedmoney.h"
#include "core/storednumbers.h"
#include "core/user.h"
#include "documents/dokkorekta.h"
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/doknotaksiegowa.h"
#include "documents/dokproste.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/xmlparser.h"
#include "docwindows/doklistrules.h"
#include "docwindows/dokpayments.h"
#include "docwindows/dokremainder.h"
#include "docwindows/doksettled.h"
#include "docwindows/dokxmltext.h"
#include "masterdata/dictdatasets.h"
#include "masterdata/formyplatn.h"
#include "masterdata/jmiar.h"
#include "platform/dbconnection.h"
#include "platform/dblockretry.h"
#include "platform/dbquery.h"

#include <QBuffer>
#include <QHash>

#include <algorithm>

// App may be null: the dictionaries then stay untouched, and NumberDok refuses a document whose
// number is not typed by hand.
TDokStore::TDokStore(TDbConnection &Connection, TAppDataModule *App)
    : FConnection(Connection), FApp(App)
{
}

namespace {

QVariant DateOrNull(const QDate &d)
{
  return d.isValid() ? QVariant(d) : QVariant();
}
QVariant Money(Currency c)
{
  // Amounts are handed over as decimal text, since a double cannot hold most decimal fractions
  // exactly.
  return c.ToString();
}
// An amount of the document's row, refused in Polish when its NUMERIC(12,2)
// column cannot hold it (the second currency's columns are of the same type).
QVariant RowAmount(Currency c, const char *Column, const QString &Caption = {})
{
  // The bounds are checked on the converted value, the same one that is then bound to the
  // statement.
  const QVariant v = ColumnNumber(QStringLiteral("dokument"), QLatin1String(Column), c);
  CheckColumnBounds(QStringLiteral("dokument"), QLatin1String(Column), v, Caption);
  return v;
}

// Types whose issuing does not move goods out of the warehouse. An advance
// and its correction only take money for an order: the settlement delivers.
bool LeavesStock(int32_t t)
{
  // Moves gives no stock moves for these types, so issuing one of them leaves the goods rows alone
  // and records just the marker row in `dokmag`.
  static const int32_t kinds[] = {1, 2, 3, 34, 40, 41, 42, 50, 60, 199};
  for (int32_t k : kinds)
    if (k == t)
      return true;
  return IsKsefProFormaType(t) || IsKsefZaliczkaType(t);
}

const TTowary *TowaryBylo(const TDokSprzedazy &Dok)
{
  // The two correction classes are asked one after the other for their former lines. Null means
  // there is no earlier state to compare with, and Moves then counts the full quantities.
  if (auto *k = dynamic_cast<const TDokKorekta *>(&Dok))
    return &k->TowaryBylo();
  if (auto *k = dynamic_cast<const TDokKSeFKorekta *>(&Dok))
    return &k->TowaryBylo();
  return nullptr;
}

} // namespace

// Tries goods in one line of a copy and returns the message for the first amount its column could
// not hold, or an empty text. The document's totals are tested first, then the price with which
// the goods would enter the catalogue.
QString DokStoredAmountsError(TDokSprzedazy &Dok, int Line, const TTowar &With,
                              const QString &PriceCaption)
{
  const TDokClass *cls = DokTypeClass(Dok.DokTyp());
  const bool noAmounts =
      dynamic_cast<const TDokNotaKsiegowa *>(&Dok) || dynamic_cast<const TDokTymWZ *>(&Dok);
  if (cls && !noAmounts) {
    // A copy read from the document's text: the document itself is left
    // untouched (and unmarked) while the line is only tried.
    const std::unique_ptr<TDokument> copy = CreateDokOfClass(*cls);
    TXmlParser body;
    body.LoadFromBuffer(Dok.SaveToString().toUtf8());
    copy->LoadFromXmlParser(body);
    auto *trial = dynamic_cast<TDokSprzedazy *>(copy.get());
    if (trial) {
      TTowary &lines = trial->Towary();
      if (Line < 0 || Line >= lines.Count())
        Line = lines.Add(std::make_unique<TTowar>());
      lines[Line]->Assign(&With);
      // As InsertDokRow and SetDokColumns write them.
      try {
        const QString table = QStringLiteral("dokument"), column = QStringLiteral("dozaplaty");
        QString e = ColumnBoundsError(table, column, Money(trial->DoZaplaty()),
                                      QStringLiteral("Do zapłaty"));
        if (e.isEmpty() && trial->DwieWaluty())
          e = ColumnBoundsError(table, column, Money(trial->DoZaplatyB()),
                                QStringLiteral("Do zapłaty w PLN"));
        if (!e.isEmpty())
          return e;
      } catch (const EConvertError &) {
        // No amount holds the totals: the callers' range check says so.
      }
    }
  }
  // Goods typed by hand go into the catalogue with their price when issued.
  const TSettings *settings = ProgramSettings();
  // The same conditions under which AddDictionaryEntries adds goods: no goods id yet, and the
  // setting switched on. A document already issued is left out, because storing it again adds
  // nothing to the catalogue.
  if (!Dok.Wystawiony() && With.TowID() < 0 && settings && settings->AutoAddTowar)
    return ColumnBoundsError(QStringLiteral("tow_cena"), QStringLiteral("cena"), Money(With.Cena()),
                             PriceCaption);
  return {};
}

// ---- what documents take out of stock

namespace {

// Gives what one line takes out of stock, positive for goods leaving and negative for goods coming
// back. A line of a correction counts as the difference from the former line at the same index: 10
// corrected to 7 gives -3. A line beyond the former ones counts in full.
QList<TStockMove> Moves(const TDokSprzedazy &Dok, int Line, int32_t TowId, double Ilosc)
{
  if (TowId < 0 || LeavesStock(Dok.DokTyp()))
    return {};
  const TTowary *bylo = TowaryBylo(Dok);
  const TTowar *b = bylo && Line < bylo->Count() ? (*bylo)[Line] : nullptr;
  if (!b)
    return {{TowId, Ilosc}};
  // For a former line with 5 of goods 7 that now holds 2 of goods 9, the result is -5 of goods 7
  // and 2 of goods 9.
  if (b->TowID() != TowId) {
    // The line now holds other goods: the former ones come back.
    QList<TStockMove> m;
    if (b->TowID() >= 0)
      m.append({b->TowID(), -b->Ilosc()});
    m.append({TowId, Ilosc});
    return m;
  }
  return {{TowId, Ilosc - b->Ilosc()}};
}

} // namespace

// Line must be an existing index of the document's lines; it is used without a check.
QList<TStockMove> StockMoves(const TDokSprzedazy &Dok, int Line)
{
  const TTowar *t = Dok.Towary()[Line];
  return Moves(Dok, Line, t->TowID(), t->Ilosc());
}

// The same goods can stand in the result several times, once for each line that moves them. Adding
// them up is left to ByGoods.
QList<TStockMove> StockMoves(const TDokSprzedazy &Dok)
{
  QList<TStockMove> m;
  for (int i = 0; i < Dok.Towary().Count(); ++i)
    m += StockMoves(Dok, i);
  return m;
}

// Answers for goods and a quantity that need not be in the document yet, so an edit can be tried
// first. What comes back of other goods is left out: a line changed from 5 of goods 7 to 2 of
// goods 9 takes out 2 when asked about goods 9.
double StockTakenOut(const TDokSprzedazy &Dok, int Line, int32_t TowId, double Ilosc)
{
  double taken = 0;
  for (const TStockMove &m : Moves(Dok, Line, TowId, Ilosc))
    if (m.TowId == TowId)
      taken += m.Ilosc;
  return taken;
}

namespace {

// The net quantity of each goods, in the order first moved.
QList<TStockMove> ByGoods(const QList<TStockMove> &Moves)
{
  // The moves (7, 2), (9, 1), (7, -2) become (7, 0), (9, 1). A net of 0 stays in the list:
  // MoveStock skips it, while RecordStockMoves writes it.
  QList<TStockMove> net;
  for (const TStockMove &m : Moves) {
    auto it = std::find_if(net.begin(), net.end(),
                           [&m](const TStockMove &n) { return n.TowId == m.TowId; });
    if (it == net.end())
      net.append(m);
    else
      it->Ilosc += m.Ilosc;
  }
  return net;
}

} // namespace

// Keeps the net moves made at issuing, which DeleteDok later gives back. StoreDokAgain moves no
// stock and leaves these rows as they are, so they stay true to what was really taken.
void TDokStore::RecordStockMoves(int DokId, const QList<TStockMove> &Moves)
{
  // A row without goods marks the record as kept, also when nothing moved.
  TDbQuery ins(&FConnection);
  ins.SetSQL(QStringLiteral("insert into dokmag (dok_id, towar_id, ilosc) values (:d, :t, :q)"));
  ins.Bind(QStringLiteral("d"), DokId);
  ins.Bind(QStringLiteral("t"), QVariant());
  ins.Bind(QStringLiteral("q"), 0.0);
  ins.Execute();
  // The document id stays bound from the marker row; just the goods and the quantity change from
  // row to row.
  for (const TStockMove &m : ByGoods(Moves)) {
    ins.Bind(QStringLiteral("t"), m.TowId);
    ins.Bind(QStringLiteral("q"), m.Ilosc);
    ins.Execute();
  }
}

// The result tells whether a record exists, not whether anything moved: the marker row alone gives
// true with nothing added to Moves. False makes DeleteDok work the moves out from the document's
// lines instead. Moves is appended to, not cleared.
bool TDokStore::RecordedStockMoves(int DokId, QList<TStockMove> &Moves)
{
  TDbQuery q(&FConnection);
  q.SetSQL(QStringLiteral("select towar_id, ilosc from dokmag where dok_id = :d"));
  q.Bind(QStringLiteral("d"), DokId);
  q.Open();
  bool recorded = false;
  for (; !q.Eof(); q.Next()) {
    recorded = true;
    if (!q.IsNull(QStringLiteral("towar_id")))
      Moves.append({static_cast<int32_t>(q.AsInteger(0)), q.AsFloat(1)});
  }
  return recorded;
}

// Sign 1 takes the quantities out and -1 puts them back. It has to run inside the caller's
// transaction, so that a later failure undoes the changes to the goods rows together with the
// rest.
void TDokStore::MoveStock(const QList<TStockMove> &Moves, int Sign)
{
  // By goods id: every transaction that moves stock locks goods rows in the
  // same order.
  QList<TStockMove> net = ByGoods(Moves);
  std::sort(net.begin(), net.end(),
            [](const TStockMove &a, const TStockMove &b) { return a.TowId < b.TowId; });
  // The changes are signed as the stock sees them: taking out 3 is -3 here. They are checked
  // together before the first update is sent.
  QList<QPair<qint64, double>> changes;
  for (const TStockMove &m : net)
    if (m.Ilosc != 0)
      changes.append({m.TowId, -Sign * m.Ilosc});
  CheckStockChanges(FConnection, changes);
  TDbQuery update(&FConnection);
  // The statement subtracts, so with 10 in stock a move of 3 leaves 7 for Sign 1 and 13 for Sign
  // -1. Goods whose quantity is NULL are not counted and stay NULL.
  update.SetSQL(
      QStringLiteral("update towar set ilosc = %1 where towar_id = :i and ilosc is not null")
          .arg(StockSumSql(QStringLiteral("ilosc - :q"))));
  for (const TStockMove &m : net)
    if (m.Ilosc != 0) {
      update.Bind(QStringLiteral("q"), Sign * m.Ilosc);
      update.Bind(QStringLiteral("i"), m.TowId);
      update.Execute();
    }
}

void CheckDokRowTexts(const QString &Numer, const QString &Guid, const QString &Waluta)
{
  const QString table = QStringLiteral("dokument");
  CheckColumnLength(table, QStringLiteral("numer"), Numer);
  CheckColumnLength(table, QStringLiteral("guid"), Guid);
  CheckColumnLength(table, QStringLiteral("waluta"), Waluta);
}

// ---- who is told of changes

namespace {

struct TListenerEntry
{
  int Id;
  TDokChanges::TListener Fn;
};

// A static inside the function is built on first use, so a listener can be added whatever the
// order in which the program's other static objects are initialised.
QList<TListenerEntry> &Entries()
{
  static QList<TListenerEntry> e;
  return e;
}

} // namespace

int TDokChanges::Add(TListener Listener)
{
  // Ids count up from 1 and are not handed out twice, so removing a listener a second time cannot
  // hit another one.
  static int next = 0;
  Entries().append({++next, std::move(Listener)});
  return next;
}

void TDokChanges::Remove(int Id)
{
  Entries().removeIf([Id](const TListenerEntry &e) { return e.Id == Id; });
}

// Because of the copy, a listener removed during the round is still called in it, and one added
// during the round waits for the next. What a listener uses must therefore outlive a round in
// which it is removed.
void TDokChanges::Notify()
{
  // A copy: a listener may add or remove listeners.
  const QList<TListenerEntry> now = Entries();
  for (const TListenerEntry &e : now)
    if (e.Fn)
      e.Fn();
}

// Looks the document's payment form up without adding it. The rows in memory are used when they
// are known to be current and no filter hides some of them; otherwise the database is asked.
int TDokStore::StoredPaymentFormId(const TDokSprzedazy &Dok)
{
  const QString tekst = Dok.FormaPl(1);
  // The forms as this transaction sees them, read whole in id order.
  if (FApp && FDicts.Forms && !FApp->adtFormaPlatn.Filtered()) {
    const TDbDataset &forms = FApp->adtFormaPlatn;
    for (int i = 0; i < forms.RecordCount(); ++i)
      if (SameDictText(forms.FieldAt(i, QStringLiteral("tekst")).toString(), tekst))
        return forms.FieldAt(i, QStringLiteral("forma_id")).toInt();
    return -1;
  }
  return static_cast<int>(StoredDictTextId(FConnection, QStringLiteral("formaplatn"),
                                           QStringLiteral("forma_id"), tekst));
}

// Adds the form to the dictionary when it is not there yet. Without App it cannot, and the -1
// makes the caller refuse the payment.
int TDokStore::PaymentFormId(const TDokSprzedazy &Dok)
{
  if (const int id = StoredPaymentFormId(Dok); id > 0)
    return id;
  return FApp ? FormyPlatn().AddPlatnosc(Dok) : -1;
}

// Needs FApp, which the callers test first. Both datasets are moved to this store's connection
// before the helper gets them, so that what it writes belongs to the running transaction.
TFormyPlatn TDokStore::FormyPlatn(bool ReadInTransaction)
{
  Bind(FApp->adtFormaPlatn);
  Bind(FApp->adtFormaPlatnL);
  return TFormyPlatn(&FApp->adtFormaPlatn, &FApp->adtFormaPlatnL, ReadInTransaction);
}

// Works as FormyPlatn does, for the two tables of units, and likewise needs FApp.
TJMiar TDokStore::JMiar(bool ReadInTransaction)
{
  Bind(FApp->adtJM);
  Bind(FApp->adtJML);
  return TJMiar(&FApp->adtJM, &FApp->adtJML, ReadInTransaction);
}

// Run at the start of each attempt: the flags of a rolled back attempt would speak of rows that
// are gone. A dictionary counts as seen when both of its tables are current, because its two
// datasets are used together.
void TDokStore::SeeDictionaries()
{
  // Read once and kept while nothing at all is written to the database, by
  // this program or another: issuing then reads no dictionary.
  FDicts = {};
  if (!FApp)
    return;
  const QVariant now = DbUnchangedMark(FConnection);
  FDicts.Units = DatasetCurrent(FApp->adtJM, FConnection, now) &&
                 DatasetCurrent(FApp->adtJML, FConnection, now);
  FDicts.Forms = DatasetCurrent(FApp->adtFormaPlatn, FConnection, now) &&
                 DatasetCurrent(FApp->adtFormaPlatnL, FConnection, now);
}

// Stamps the datasets with the mark taken after the last write of a committed store, so that the
// next SeeDictionaries can find them current. After a failure, or for a dictionary that was not
// seen, the stamp is emptied.
void TDokStore::MarkDictionaries(bool Committed)
{
  if (!FApp)
    return;
  // A failed store may have left its rows in them.
  const auto mark = [](bool Seen, const QVariant &Mark, TDbDataset &A, TDbDataset &B) {
    A.CurrentAtMark = B.CurrentAtMark = Seen ? Mark : QVariant();
  };
  mark(Committed && FDicts.Units, FDicts.Mark, FApp->adtJM, FApp->adtJML);
  mark(Committed && FDicts.Forms, FDicts.Mark, FApp->adtFormaPlatn, FApp->adtFormaPlatnL);
}

void TDokStore::Bind(TDbDataset &ds)
{
  // The dictionaries write inside the issuing transaction, on its connection.
  if (ds.Connection != &FConnection) {
    ds.Close();
    ds.Connection = &FConnection;
  }
}

namespace {

// What storing a new document changes in it, kept so that a failed attempt
// leaves it as it was and a retry starts from the same state.
struct TAddDokUndo
{
  // Must be built before the first attempt, because the steps of StoreNewDok overwrite these
  // values in the caller's document.
  explicit TAddDokUndo(const TDokSprzedazy &Dok)
      : NabId(Dok.Nabywca().ID()), OdbId(Dok.Odbiorca().ID()), Numer(Dok.Numer()),
        NumNum(Dok.Num_num()), NumerId(Dok.NumerId())
  {
    for (int i = 0; i < Dok.Towary().Count(); ++i)
      TowIds << Dok.Towary()[i]->TowID();
  }
  void Restore(TDokSprzedazy &Dok) const
  {
    // Takes back the id that InsertDokRow gave; the row it belonged to is rolled back.
    Dok.SetIDHard(-1);
    Dok.Nabywca().SetID(NabId);
    Dok.Odbiorca().SetID(OdbId);
    Dok.SetNumer(Numer);
    Dok.SetNum_num(NumNum);
    Dok.SetNumerId(NumerId);
    // Lines that got goods from AddDictionaryEntries lose them again, since those catalogue rows
    // went with the transaction.
    for (int i = 0; i < TowIds.size() && i < Dok.Towary().Count(); ++i)
      Dok.Towary()[i]->SetTowID(TowIds[i]);
  }
  int32_t NabId, OdbId;
  QString Numer;
  int32_t NumNum, NumerId;
  QList<int32_t> TowIds;
};

// The columns of a TDokRow, in the order DokRowOf reads them.
const QStringList KDokRowColumns = {
    QStringLiteral("dok_id"),       QStringLiteral("guid"),        QStringLiteral("ksef_nr"),
    QStringLiteral("ksef_invref"),  QStringLiteral("ksef_sesref"), QStringLiteral("ksef_invhash"),
    QStringLiteral("ksef_invdate"), QStringLiteral("status_code"), QStringLiteral("status_descr"),
    QStringLiteral("dok_typ"),      QStringLiteral("numer")};

// The fields are read by position, so a column added to or moved in KDokRowColumns has to be
// followed here. The query must select those columns first; LoadStored puts the body after them,
// at index 11.
TDokRow DokRowOf(const TDbQuery &q)
{
  TDokRow r;
  r.DokId = static_cast<int>(q.AsInteger(0));
  r.Guid = q.AsString(1);
  r.KsefNr = q.AsString(2);
  r.KsefInvRef = q.AsString(3);
  r.KsefSesRef = q.AsString(4);
  r.KsefInvHash = q.AsString(5);
  r.KsefInvDate = q.Field(6).toDate();
  r.StatusCode = static_cast<int>(q.AsInteger(7));
  r.StatusDescr = q.AsString(8);
  r.DokTyp = static_cast<int32_t>(q.AsInteger(9));
  r.Numer = q.AsString(10);
  return r;
}

// Writes the blob of a stored document whose `dokblob` row must exist.
void RewriteDokBlob(TDokStore &Store, TDbConnection &c, TDokLoader &Loader)
{
  // WriteDokToBlob would insert a missing row by itself. The count is asked here so that changing
  // a stored document stops when the row of its body is gone.
  if (c.ExecSQLScalar(QStringLiteral("select count(*) from dokblob where dok_id = :i"),
                      {{QStringLiteral("i"), Loader.Dok()->ID()}})
          .toInt() == 0)
    throw Exception(QStringLiteral(
        "Pole, w którym ma być zapisany edytowany dokument nie zostało znalezione."));
  Store.WriteDokToBlob(&Loader);
}

QString KChangedMeanwhile(int DokId)
{
  return QStringLiteral("Dokument (ID: %1) został zmieniony przez innego użytkownika od chwili "
                        "otwarcia. Nic nie zapisano; otwórz go ponownie.")
      .arg(DokId);
}

// The program's own exceptions carry their message as a QString, which is taken directly; for
// others the bytes of what() are read as UTF-8.
QString ErrorMessage(const std::exception &e)
{
  if (const auto *ex = dynamic_cast<const Exception *>(&e))
    return ex->Message();
  if (const auto *d = dynamic_cast<const EDatabaseError *>(&e))
    return d->Message();
  return QString::fromUtf8(e.what());
}

} // namespace

// Issues a document that has no row yet. On failure the caller's document is back in its former
// state and the error is thrown on with a heading; on success the document holds its new id and
// number, and the loader is ready for a later UpdateDok.
void TDokStore::AddDok(TDokLoader &ADokLoader)
{
  auto *dok = dynamic_cast<TDokSprzedazy *>(ADokLoader.Dok());
  if (!dok)
    throw Exception(QStringLiteral("TfrmDokumenty2.AddDok: Nie podano dokumentu."));
  if (dok->Wystawiony())
    throw Exception(
        QStringLiteral("Dokument jest już zapisany w bazie danych (ID: %1).").arg(dok->ID()));
  const TAddDokUndo undo(*dok);
  try {
    RunTransaction([&] { StoreNewDok(ADokLoader, *dok); }, [&] { undo.Restore(*dok); });
  } catch (const std::exception &e) {
    // Done before the error is thrown on, since the datasets may hold rows that the rollback
    // removed from the database.
    MarkDictionaries(false);
    throw Exception(QStringLiteral("Wystąpił błąd podczas wprowadzania dokumentu do bazy:\r\n") +
                    ErrorMessage(e));
  }
  MarkDictionaries(true);
  // Set after the commit, when FLastBlob is what the database holds. The paid amounts noted next
  // are the state from which a later store works out what the user has changed.
  ADokLoader.MarkStored(FLastBlob);
  ADokLoader.NoteShownPaid();
  if (TSettings *settings = ProgramSettings())
    settings->LastNumerId = dok->NumerId();
  TDokChanges::Notify();
}

// The order of the steps carries the data. AddDictionaryEntries sets the goods and buyer ids, and
// NumberDok the number, that go into the row and the body. InsertDokRow gives the document the id
// under which the body, stock moves, advances and payments are written. The remainder comes last
// because it is worked out from the payments.
void TDokStore::StoreNewDok(TDokLoader &ADokLoader, TDokSprzedazy &Dok)
{
  // Goods rows first and in one order, so two users issuing the same
  // goods wait for each other instead of deadlocking.
  SeeDictionaries();
  const QList<TStockMove> taken = TakeStock(Dok);
  AddDictionaryEntries(Dok);
  NumberDok(Dok);
  CheckGuidFree(Dok);
  InsertDokRow(Dok);
  WriteNewDokBlob(ADokLoader);
  // What deleting gives back, whatever the document holds when stored again.
  RecordStockMoves(Dok.ID(), taken);
  doksettled::Record(FConnection, Dok);
  AddPayments(Dok);
  WriteDokRemainder(Dok);
  // After the last write: what the next store compares with.
  if (FApp && (FDicts.Units || FDicts.Forms))
    FDicts.Mark = DbUnchangedMark(FConnection);
  // Called with everything written but not yet committed: an exception thrown by it takes the same
  // way as a failed write, through the rollback and the undo.
  if (FailAfterStoring)
    FailAfterStoring();
}

// The returned list has to be the one that is recorded. Worked out again after
// AddDictionaryEntries it would include goods that got their id there, and deleting the document
// would give back stock that was not taken.
QList<TStockMove> TDokStore::TakeStock(const TDokSprzedazy &Dok)
{
  // Goods added to the catalogue while storing have no stock to lower.
  const QList<TStockMove> moves = StockMoves(Dok);
  MoveStock(moves, 1);
  return moves;
}

// Adds goods, units, contractors and the payment form that the document uses, as far as the user's
// settings allow. It must run before the row and the body are written, because it sets ids in the
// document that both of them contain.
void TDokStore::AddDictionaryEntries(TDokSprzedazy &Dok)
{
  if (!FApp)
    return;
  TSettings *settings = ProgramSettings();
  const bool autoTowar = settings && settings->AutoAddTowar;
  const bool autoKontr = settings && settings->AutoAddKontrahent;
  const bool autoOther = settings && settings->AutoAddOther;
  QHash<QString, QString> unitsAdded; // unit (case folded) -> translation given
  for (int i = 0; i < Dok.Towary().Count(); ++i) {
    TTowar *t = Dok.Towary()[i];
    if (t->TowID() < 0 && autoTowar) {
      TAppTowar a;
      a.Symbol = t->Symbol();
      a.Nazwa1 = t->GetNazwa(1);
      a.Nazwa2 = t->GetNazwa(2);
      a.JM1 = t->GetJM(1);
      a.IsService = t->IsService();
      a.PKWIU = t->PKWIU();
      a.GTU = t->GTU();
      a.Cena = t->Cena();
      a.IsCenaBrutto = t->IsCenaBrutto();
      a.StawkaVat = t->StawkaVat();
      FApp->AddTowar(a, Dok.Waluta(), Dok.Jezyk());
      // Without an id from AddTowar the line stays as typed, with no goods behind it.
      if (a.TowID >= 0)
        t->SetTowID(static_cast<int32_t>(a.TowID));
    }
    // A unit whose translation would not change is not added again.
    if (autoOther) {
      // Unit 1 standing in for an empty unit 2 is no translation.
      const QString jm1 = t->GetJM(1), jm2 = Dok.Jezyk() > 0 ? t->JM2() : QString();
      const QString key = DictTextForm(jm1).toCaseFolded();
      // Lines with "szt" and "SZT" and the same translation lead to one AddJM call. The same unit
      // with another translation is added again, and the map then remembers the later one.
      if (!unitsAdded.contains(key) || unitsAdded.value(key) != jm2) {
        CheckColumnLength(QStringLiteral("jm"), QStringLiteral("tekst"), jm1,
                          QStringLiteral("J.m. pozycji %1").arg(i + 1));
        CheckColumnLength(QStringLiteral("jml"), QStringLiteral("tekst"), jm2,
                          QStringLiteral("J.m. pozycji %1").arg(i + 1));
        // A true result marks the units as seen in this transaction. The next JMiar call is told
        // so, and MarkDictionaries can stamp the datasets after the commit.
        if (JMiar(FDicts.Units).AddJM(jm1, jm2, Dok.Jezyk()))
          FDicts.Units = true;
        unitsAdded.insert(key, jm2);
      }
    }
  }
  if (autoKontr && Dok.GrupID() < 0) {
    // The buyer and the recipient go through the same steps. The id that comes back is set in the
    // document, where InsertDokRow takes the buyer's for `kontr_id` and InsertPayment for the
    // payments.
    for (TKontrahent *k : {static_cast<TKontrahent *>(&Dok.Nabywca()),
                           static_cast<TKontrahent *>(&Dok.Odbiorca())}) {
      // What goes into the contractors' table must fit it.
      const QString who =
          k == &Dok.Nabywca() ? QStringLiteral("nabywcy") : QStringLiteral("odbiorcy");
      const QString table = QStringLiteral("kontrahent");
      CheckColumnLength(table, QStringLiteral("nazwa"), k->Name(), QStringLiteral("Nazwa ") + who);
      CheckColumnLength(table, QStringLiteral("adres"), k->Address(),
                        QStringLiteral("Adres ") + who);
      CheckColumnLength(table, QStringLiteral("nip"), k->NIP(), QStringLiteral("NIP ") + who);
      TAppKontrahent a;
      a.ID = k->ID();
      a.Name = k->Name();
      a.Address = k->Address();
      a.CountryCode = k->CountryCode();
      a.NIP = k->NIP();
      a.Rabat = k->Rabat();
      k->SetID(static_cast<int32_t>(FApp->AddKontrahent(a)));
    }
  }
  if (autoOther) {
    CheckColumnLength(QStringLiteral("formaplatn"), QStringLiteral("tekst"),
                      DictTextForm(Dok.FormaPl(1)), QStringLiteral("Forma płatności"));
    if (FormyPlatn(FDicts.Forms).AddPlatnosc(Dok) > 0)
      FDicts.Forms = true;
  }
}

// Settles the final number before the row is written. A typed number is just brought to the stored
// form; a drawn one brings its counter and its scheme along, and both are set in the document.
void TDokStore::NumberDok(TDokSprzedazy &Dok)
{
  // Typed by hand, or taken from the scheme under its row lock.
  const int32_t typ = Dok.DokTyp();
  if (Dok.ManualNum()) {
    Dok.SetNumer(DokNumberForm(Dok.Numer()));
  } else {
    if (!FApp)
      throw Exception(QStringLiteral("Nie można wygenerować numeru dokumentu! Brak pasującej "
                                     "numeracji dla tego dokumentu."));
    // Noon is passed as the time of the issue date, so that a shift of a few hours cannot turn it
    // into a neighbouring day.
    const auto taken = FApp->TakeDocumentNumber(FConnection, Dok.NumerId(), typ,
                                                QDateTime(Dok.DataWyst(), QTime(12, 0)));
    // When a number was confirmed beforehand, a different one is not accepted silently. The
    // exception rolls the transaction back, including what drawing the number changed.
    if (!ConfirmedNumer.isEmpty() && taken.Numer != ConfirmedNumer)
      throw Exception(QStringLiteral("Numer %1 został w międzyczasie nadany innemu dokumentowi. "
                                     "Dokument nie został wystawiony.")
                          .arg(ConfirmedNumer));
    Dok.SetNumer(taken.Numer);
    Dok.SetNum_num(taken.NumNum);
    Dok.SetNumerId(static_cast<int32_t>(taken.NumId));
    // Checked again inside the transaction that holds the scheme.
    if (DokNumberStored(FConnection, taken.Numer, typ))
      throw Exception(
          QStringLiteral("Dokument o numerze %1 już istnieje w bazie danych.").arg(taken.Numer));
  }
  // Question marks stand for a part of the number that was not filled in; the test covers typed
  // and drawn numbers alike.
  if (Dok.Numer().contains(QStringLiteral("???")))
    throw Exception(
        QStringLiteral("Nie podano poprawnego numeru. Dokument nie może być wystawiony."));
}

void TDokStore::CheckGuidFree(const TDokSprzedazy &Dok)
{
  if (StoredDokNumberByGuid(FConnection, Dok.GUID()))
    throw Exception(QStringLiteral("Dokument o takim GUID już istnieje w bazie danych."));
}

// Writes the row and takes over its id. The text lengths and amounts are checked before the
// statement is executed, so that a value that does not fit is refused with a message naming it.
void TDokStore::InsertDokRow(TDokSprzedazy &Dok)
{
  const int32_t typ = Dok.DokTyp();
  const QDate wyst = Dok.DataWyst();
  const bool nota = dynamic_cast<TDokNotaKsiegowa *>(&Dok) != nullptr;
  const bool tymWZ = dynamic_cast<TDokTymWZ *>(&Dok) != nullptr;
  // These two kinds get NULL for the amounts and the payment term. A TDokNotaKsiegowa also has no
  // sale date and a TDokTymWZ no currency. The second currency's columns are filled just for a
  // document that has two currencies and amounts.
  const bool noAmounts = nota || tymWZ;
  const bool dwie = Dok.DwieWaluty() && !noAmounts;
  CheckDokRowTexts(Dok.Numer(), Dok.GUID(), tymWZ ? QString() : Dok.Waluta());
  TDbQuery ins(&FConnection);
  ins.SetSQL(QStringLiteral(
      "insert into dokument (user_id, guid, dok_typ, numer, num_num, num_rok_mies, datasprz, "
      "datawyst, data_dost_dok, termin, kontr_id, jezyk, waluta, dozaplaty, pozdozapl, "
      "waluta_b, dozaplaty_b, pozdozapl_b) values (:u, :g, :t, :n, :nn, :rm, :ds, :dw, :dd, "
      ":te, :k, :j, :w, :dz, :pz, :wb, :dzb, :pzb)"));
  ins.Bind(QStringLiteral("u"), CurrentUser().UserId());
  ins.Bind(QStringLiteral("g"), Dok.GUID());
  ins.Bind(QStringLiteral("t"), typ);
  ins.Bind(QStringLiteral("n"), Dok.Numer());
  ins.Bind(QStringLiteral("nn"), Dok.Num_num());
  // Year and month in one number: March 2024 gives 202403.
  ins.Bind(QStringLiteral("rm"), wyst.year() * 100 + wyst.month());
  ins.Bind(QStringLiteral("ds"), nota ? QVariant() : DateOrNull(Dok.DataSprz()));
  ins.Bind(QStringLiteral("dw"), DateOrNull(wyst));
  ins.Bind(QStringLiteral("dd"), DateOrNull(wyst));
  ins.Bind(QStringLiteral("te"), noAmounts ? QVariant() : DateOrNull(Dok.TerminPlatnosci()));
  ins.Bind(QStringLiteral("k"), Dok.Nabywca().ID());
  ins.Bind(QStringLiteral("j"), Dok.Jezyk());
  ins.Bind(QStringLiteral("w"), tymWZ ? QVariant() : QVariant(Dok.Waluta()));
  ins.Bind(QStringLiteral("dz"), noAmounts ? QVariant() : RowAmount(Dok.DoZaplaty(), "dozaplaty"));
  // What the document itself says is left serves as a first value; WriteDokRemainder replaces it
  // once the payments are recorded.
  ins.Bind(QStringLiteral("pz"),
           noAmounts ? QVariant() : RowAmount(Dok.PozostaloDoZapl(), "pozdozapl"));
  ins.Bind(QStringLiteral("wb"), dwie ? QVariant(QStringLiteral("PLN")) : QVariant());
  ins.Bind(QStringLiteral("dzb"),
           dwie ? RowAmount(Dok.DoZaplatyB(), "dozaplaty", QStringLiteral("Do zapłaty w PLN"))
                : QVariant());
  ins.Bind(QStringLiteral("pzb"), dwie ? RowAmount(Dok.PozostaloDoZaplB(), "pozdozapl",
                                                   QStringLiteral("Pozostało do zapłaty w PLN"))
                                       : QVariant());
  ins.Execute();
  const qint64 newId = ins.LastInsertId();

  // Read back: the row must be the one just written.
  TDbQuery back(&FConnection);
  back.SetSQL(QStringLiteral(
      "select dok_id, guid, numer, dok_typ, datawyst from dokument where dok_id = :i"));
  back.Bind(QStringLiteral("i"), newId);
  back.Open();
  // The GUID shows that the id really belongs to the row just inserted, before the document takes
  // that id over.
  if (back.Eof() || back.AsString(1) != Dok.GUID())
    throw Exception(QStringLiteral("Dostęp do rekordu został utracony."));
  if (back.Field(0).isNull())
    throw Exception(QStringLiteral("Nie uzyskano numeru ID dokumentu"));
  Dok.SetIDHard(static_cast<int32_t>(back.AsInteger(0)));
  // Compares what the database kept with what was sent, so that a value altered on the way in,
  // such as a shortened number, stops the storing.
  if (back.AsString(2) != Dok.Numer() || back.AsInteger(3) != typ || back.Field(4).toDate() != wyst)
    throw Exception(QStringLiteral("Wygląda na to, że pole do którego ma być zapisany dokument "
                                   "należy do rekordu innego dokumentu."));
  back.Close();
}

// The id is new, so a body already stored under it belongs to something else and must not be
// overwritten. With that ruled out, WriteBlob is told to insert.
void TDokStore::WriteNewDokBlob(TDokLoader &ADokLoader)
{
  if (FConnection
          .ExecSQLScalar(QStringLiteral("select count(*) from dokblob where dok_id = :i"),
                         {{QStringLiteral("i"), ADokLoader.Dok()->ID()}})
          .toInt() > 0)
    throw Exception(QStringLiteral("Wygląda na to, że pole do którego ma być zapisany dokument "
                                   "zawiera już jakieś dane."));
  WriteBlob(ADokLoader, {}, false);
}

void TDokStore::InsertPayment(const TDokSprzedazy &Dok, int Forma, Currency Amount,
                              const QString &Waluta, bool Confirmed)
{
  const int userId = CurrentUser().UserId();
  // The payment is dated to the start of the issue day, not to the moment of storing. A confirmed
  // one gets the same time as its confirmation; an expected one has none, which is what tells the
  // two apart.
  const QDateTime added = Dok.DataWyst().startOfDay();
  const int32_t kontr = Dok.Nabywca().ID();
  CheckColumnBounds(QStringLiteral("payment"), QStringLiteral("amount"), Money(Amount),
                    Confirmed ? QStringLiteral("Zapłacono") : QStringLiteral("Do zapłaty"));
  // A buyer without an id is written as NULL rather than as an id that matches no contractor.
  InsertPaymentRow(FConnection, {Forma, userId, Dok.ID(), kontr > 0 ? QVariant(kontr) : QVariant(),
                                 added, Amount, Waluta, Confirmed ? added : QDateTime(),
                                 QStringLiteral("Dodano w chwili zapisania dokumentu")});
}

// Finds the payment form or adds it, and refuses the payment when neither gives an id. The other
// overload takes the form as given, also 0.
void TDokStore::InsertPayment(const TDokSprzedazy &Dok, Currency Amount, const QString &Waluta,
                              bool Confirmed)
{
  const int forma = PaymentFormId(Dok);
  if (forma <= 0)
    throw Exception(QStringLiteral("Nie udało się zapisać w bazie danych rodzaju płatności."));
  InsertPayment(Dok, forma, Amount, Waluta, Confirmed);
}

// Records what was paid as confirmed and the rest as expected. A document due 100 with 30 paid
// gets a confirmed 30 and an expected 70; a refund of -50 not yet given back gets an expected -50;
// 120 paid on 100 leaves an expected -20. Parts equal to 0 leave no row.
void TDokStore::AddPayments(TDokSprzedazy &Dok)
{
  if (IsBezPlatnosciType(Dok.DokTyp()))
    return;
  const QString waluta = Dok.Waluta();
  const Currency zapl = Dok.Zaplacono(), zaplB = Dok.ZaplaconoB();
  const Currency doZapl = Dok.DoZaplaty(), doZaplB = Dok.DoZaplatyB();
  // Money given back on a refund is paid below 0: recorded as well.
  if (zapl != Currency())
    InsertPayment(Dok, zapl, waluta, true);
  if (zaplB != Currency())
    InsertPayment(Dok, zaplB, QStringLiteral("PLN"), true);
  if (doZapl != zapl)
    InsertPayment(Dok, doZapl - zapl, waluta, false);
  if (doZaplB != zaplB)
    InsertPayment(Dok, doZaplB - zaplB, QStringLiteral("PLN"), false);
}

void TDokStore::WriteDokRemainder(TDokSprzedazy &Dok)
{
  // AddPayments wrote no rows for these kinds, so the amounts come from the document; worked out
  // from payments, the whole amount due would count as still open.
  if (IsBezPlatnosciType(Dok.DokTyp())) {
    const dokremainder::TPaid own{Dok.Zaplacono(), Dok.ZaplaconoB()};
    dokremainder::WriteRemainder(FConnection, Dok.ID(), &own);
  } else {
    dokremainder::WriteRemainder(FConnection, Dok.ID());
  }
}

// Takes an amount already paid into the document and records it as a confirmed payment. For an
// amount of 0, or a kind without payments, just the document's fields are set. The document must
// have its id, since the payment row refers to it.
void TDokStore::RecordPaidBefore(TDokSprzedazy &Dok, Currency Paid)
{
  // Setting the paid amounts may mark the document as changed; the former mark is put back because
  // the user edited nothing.
  const bool modified = Dok.Modified();
  dokremainder::TakePaid(Dok, false, {Dok.DoZaplaty(), Paid});
  if (Dok.Modified() != modified)
    Dok.SetModified(modified);
  if (Paid == Currency() || IsBezPlatnosciType(Dok.DokTyp()))
    return;
  // Kept as it was stored: no payment form is added to the dictionary for it.
  InsertPayment(Dok, std::max(StoredPaymentFormId(Dok), 0), Paid, Dok.Waluta(), true);
}

// Brings the payment rows and the document's paid fields together when a document is stored again.
// First it records what an older row says was paid but the payments lack, then what the user
// changed in the window. It must run before the row is updated, because it reads the amounts
// stored last time.
void TDokStore::SettlePayments(const TDokLoader &Loader, TDokSprzedazy &Dok)
{
  // A kind that records no payments keeps what it says it paid.
  if (dynamic_cast<const TDokNotaKsiegowa *>(&Dok) || dynamic_cast<const TDokTymWZ *>(&Dok) ||
      IsBezPlatnosciType(Dok.DokTyp()))
    return;
  const bool dwie = Dok.DwieWaluty();
  const QString waluta = Dok.Waluta(), walutaB = dwie ? QStringLiteral("PLN") : QString();
  dokremainder::TPaid paid = dokremainder::ConfirmedPaid(FConnection, Dok.ID(), waluta, walutaB);
  // Stored before every payment was recorded, the row says what was paid:
  // by an import (no payment at all), or a refund by the older program,
  // which recorded no money given back and kept the document's own
  // remainder. The part the payments miss is recorded once; money given
  // back that the payments hold beyond the row stands.
  TDbQuery row(&FConnection);
  row.SetSQL(QStringLiteral("select waluta, dozaplaty, pozdozapl from dokument where dok_id = :i"));
  row.Bind(QStringLiteral("i"), Dok.ID());
  row.Open();
  const QString rowWaluta = row.Eof() ? QString() : row.AsString(0).trimmed();
  const QVariant due = row.Eof() ? QVariant() : row.Field(1);
  const QVariant left = row.Eof() ? QVariant() : row.Field(2);
  row.Close();
  if (!due.isNull() && !left.isNull()) {
    const Currency owed = StoredRowMoney(due);
    const bool refund = owed < Currency() && rowWaluta == waluta;
    // An imported row due 100 with 40 left and no payments: the payments leave 100, so 60 is
    // missing and is recorded. A refund due -50 with 0 left and just an expected payment: -50 is
    // missing and is recorded as money given back.
    const Currency missed = dokremainder::Left({owed, paid.A}) - StoredRowMoney(left);
    if (missed != Currency() && (paid.Records == 0 || (refund && missed < Currency()))) {
      InsertPayment(Dok, std::max(StoredPaymentFormId(Dok), 0), missed, waluta, true);
      // Counted at once, so that the settling below starts from the completed sum and does not
      // record the same money again.
      paid.A += missed;
      ++paid.Records;
    }
  }
  const bool modified = Dok.Modified();
  // Settles one currency: with 100 due, 60 confirmed and paid in full newly ticked, a payment of
  // 40 is recorded and the sum becomes 100. TakePaid runs even when nothing is recorded, so that
  // the body about to be written agrees with the payments.
  auto settle = [&](bool B, Currency Due, Currency &Paid, const QString &Waluta) {
    const Currency record =
        dokremainder::ToRecord(Loader.ShownPaid(B), dokremainder::PaidFields(Dok, B), {Due, Paid});
    if (record != Currency()) {
      InsertPayment(Dok, record, Waluta, true);
      Paid += record;
    }
    dokremainder::TakePaid(Dok, B, {Due, Paid});
  };
  settle(false, Dok.DoZaplaty(), paid.A, waluta);
  if (dwie)
    settle(true, Dok.DoZaplatyB(), paid.B, walutaB);
  // The amounts were adjusted by the program, not typed, so the document keeps the mark it came
  // with.
  if (Dok.Modified() != modified)
    Dok.SetModified(modified);
}

// Work may run more than once, so it has to bear repeating; Undo is there for changes that a
// rollback in the database cannot take back, such as ids set in the caller's document.
void TDokStore::RunTransaction(const std::function<void()> &Work, const std::function<void()> &Undo)
{
  RunRetryingTransaction(FConnection, Work, Undo,
                         [this](int Attempt, const QString &Why) { LogRetry(Attempt, Why); });
}

void TDokStore::LogRetry(int Attempt, const QString &Why)
{
  if (OnLogInfo)
    OnLogInfo(QStringLiteral("TDokStore"), LockConflictRetryText(Attempt, Why));
}

void TDokStore::WriteDokToBlob(TDokLoader *ADokLoader, const QString &aXml)
{
  // A null loader stands for the store's own DokLoader.
  TDokLoader &loader = ADokLoader ? *ADokLoader : DokLoader;
  const QString count = QStringLiteral("select count(*) from dokblob where dok_id=:id");
  // Without a document there is no id to ask about; WriteBlob then refuses it with a message.
  const bool exists =
      loader.Dok() &&
      FConnection.ExecSQLScalar(count, {{QStringLiteral("id"), loader.Dok()->ID()}}).toInt() > 0;
  WriteBlob(loader, aXml, exists);
}

// Writes the body and confirms that it arrived. The caller must know whether the row exists,
// because that decides between update and insert, and an update of a missing row would change
// nothing.
void TDokStore::WriteBlob(TDokLoader &loader, const QString &aXml, bool exists)
{
  TDokument *dok = loader.Dok();
  if (!dok)
    throw Exception(QStringLiteral("Nie udało się zapisać dokumentu do bazy danych. Nie można "
                                   "utworzyć nowego strumienia danych."));
  const QByteArray blob = loader.SaveToBlob(false, aXml);
  if (blob.isEmpty())
    throw Exception(QStringLiteral(
        "Nie udało się zapisać dokumentu do bazy danych. Utworzono pusty strumień."));
  const TDbParams id{{QStringLiteral("id"), dok->ID()}};
  const TDbParams row{{QStringLiteral("id"), dok->ID()}, {QStringLiteral("b"), blob}};
  if (exists)
    FConnection.ExecSQL(QStringLiteral("update dokblob set fileblob=:b where dok_id=:id"), row);
  else
    FConnection.ExecSQL(QStringLiteral("insert into dokblob (dok_id, fileblob) values (:id, :b)"),
                        row);
  // The length is read back from the table, so that a statement which succeeded without storing
  // anything is noticed before the commit.
  const qint64 stored =
      FConnection
          .ExecSQLScalar(QStringLiteral("select length(fileblob) from dokblob where dok_id=:id"),
                         id)
          .toLongLong();
  if (stored <= 0)
    throw Exception(QStringLiteral(
        "Nie udało się zapisać dokumentu do bazy danych. Utworzono pusty strumień."));
  // Set last, after the check. The transaction may still fail, so users of this field wait until
  // it has ended.
  FLastBlob = blob;
}

// A missing row gives a default TDokRow, which the callers recognise by an id below 0. With
// ForUpdate the row is locked for the rest of the transaction, as far as the clause of the engine
// in use provides for it.
TDokRow TDokStore::ReadDokRow(int DokId, bool ForUpdate)
{
  TDbQuery row(&FConnection);
  row.SetSQL(QStringLiteral("select ") + KDokRowColumns.join(QStringLiteral(", ")) +
             QStringLiteral(" from dokument where dok_id = :id") +
             (ForUpdate ? doklist::ForUpdate(FConnection) : QString()));
  row.Bind(QStringLiteral("id"), DokId);
  row.Open();
  return row.Eof() ? TDokRow() : DokRowOf(row);
}

// Sets the document's paid amounts from its row and tells whether one of them changed. The
// payments may have changed since the body was written, while the row's remainder is kept up to
// date with them.
bool TDokStore::TakeStoredPayments(TDokSprzedazy &Dok)
{
  if (Dok.ID() < 0)
    return false;
  TDbQuery row(&FConnection);
  row.SetSQL(QStringLiteral("select dozaplaty, pozdozapl, dozaplaty_b, pozdozapl_b from dokument "
                            "where dok_id = :id"));
  row.Bind(QStringLiteral("id"), Dok.ID());
  row.Open();
  if (row.Eof())
    return false;
  const QVariant due = row.Field(0), left = row.Field(1), dueB = row.Field(2), leftB = row.Field(3);
  row.Close();
  const bool modified = Dok.Modified();
  bool changed = false;
  // One currency's pair: nothing to take while the row keeps no amount due;
  // the second currency's remainder is emptied once paid off.
  auto take = [&](bool B, const QVariant &d, const QVariant &l, Currency stored) {
    if (d.isNull())
      return;
    const Currency owed = StoredRowMoney(d);
    const Currency rest = StoredRowMoney(l);
    // With 100 due and 30 left, 70 was paid. If the document already says 70 it is not touched.
    const Currency paid = owed - rest;
    if (paid == stored)
      return;
    dokremainder::TakePaid(Dok, B, {owed, paid});
    changed = true;
  };
  // An empty remainder in the first currency says nothing about what was paid, so neither currency
  // is taken over.
  if (left.isNull())
    return false;
  take(false, due, left, Dok.Zaplacono());
  // Here an empty remainder means paid off: 200 due and NULL left count as 200 paid.
  take(true, dueB, leftB, Dok.ZaplaconoB());
  if (Dok.Modified() != modified)
    Dok.SetModified(modified);
  return changed;
}

bool TDokStore::TakeStoredPayments(TDokLoader &Loader)
{
  auto *dok = dynamic_cast<TDokSprzedazy *>(Loader.Dok());
  const bool changed = dok && TakeStoredPayments(*dok);
  // Noted after the amounts were taken over, and also when none changed: later storing records
  // payments for differences from this state, so it must be what the user is shown.
  Loader.NoteShownPaid();
  return changed;
}

// Returns the text of the stored body without building a document from it, so a body that no
// longer loads can still be shown. The left join lets the error message name the document's type
// and number when just the body is missing.
QString TDokStore::OpenDokXml(int DokId, bool ForUpdate)
{
  TDbQuery row(&FConnection);
  row.SetSQL(QStringLiteral("select d.dok_typ, d.numer, d.guid, b.fileblob from dokument d left "
                            "join dokblob b on b.dok_id = d.dok_id where d.dok_id = :id") +
             (ForUpdate ? doklist::ForUpdate(FConnection) : QString()));
  row.Bind(QStringLiteral("id"), DokId);
  row.Open();
  if (row.Eof() || row.IsNull(QStringLiteral("fileblob")))
    throw Exception(
        QStringLiteral("OpenDokXml: Nie można załadować dokumentu. Nie można otworzyć strumienia "
                       "danych.\r\n%1 %2(GUID:%3)")
            .arg(row.Eof() ? QString() : DokTypeName(static_cast<int32_t>(row.AsInteger(0))),
                 row.Eof() ? QString() : row.AsString(1), row.Eof() ? QString() : row.AsString(2)));
  QByteArray blob = row.AsBytes(3);
  QBuffer buf(&blob);
  buf.open(QIODevice::ReadOnly);
  return DokLoader.OpenXmlFromStream(buf);
}

// Replaces the body with an edited text after proving that it loads and still belongs to the same
// row. Just the body and the `dokzal` rows are written: the amounts, dates and other columns of
// `dokument` stay as they are.
void TDokStore::StoreDokXml(int DokId, const QString &Xml, const QString &ShownXml)
{
  if (Xml.size() > MaxDokXmlChars)
    throw Exception(QStringLiteral("Treść dokumentu jest za długa: %1 znaków, a dopuszczalne "
                                   "najwyżej %2 (żaden dokument programu nie jest dłuższy). "
                                   "Nic nie zapisano.")
                        .arg(Xml.size())
                        .arg(MaxDokXmlChars));
  if (const QString bad = DokXmlTextError(Xml); !bad.isEmpty())
    throw Exception(bad);
  // Read as a document first: a text that does not load is never stored.
  TDokLoader scratch;
  // The trial load has no handlers for asking about a rate or making a QR code, so checking the
  // text sets off neither.
  scratch.DokFactory = DokLoader.DokFactory;
  scratch.OnAskKurs = nullptr;
  scratch.OnMakeQRCode = nullptr;
  scratch.OpenFromStream(TDokLoader::ZlibCompress(Xml.toUtf8()));
  const TDokument &dok = *scratch.Dok();
  RunTransaction([&] {
    const TDokRow row = LockForEdit(DokId);
    // The text replaces the whole body: one another user stored since it
    // was shown would be lost.
    if (OpenDokXml(DokId, true) != ShownXml)
      throw Exception(KChangedMeanwhile(DokId));
    // Throws when the text carries another GUID. It also gives the document the row's id, under
    // which the body and the advances are written next; `dok` refers to this same document.
    UpdateDokDataFromDokRow(*scratch.Dok(), row);
    // The row's type and number stand for the document in the list, in
    // the numbering and on the printout: the text may not change them.
    if (dok.DokTyp() != row.DokTyp)
      throw Exception(QStringLiteral("Nie można zmienić typu dokumentu: treść podaje typ "
                                     "%1 (%2), a zapisany dokument jest typu %3 (%4).")
                          .arg(dok.DokTyp())
                          .arg(DokTypeName(dok.DokTyp()))
                          .arg(row.DokTyp)
                          .arg(DokTypeName(row.DokTyp)));
    if (dok.Numer() != row.Numer)
      throw Exception(QStringLiteral("Nie można zmienić numeru dokumentu: treść podaje "
                                     "numer %1, a zapisany dokument ma numer %2.")
                          .arg(dok.Numer(), row.Numer));
    // The permission may have been taken away while the text was edited.
    if (!CurrentUser().HasPermission(KAdministratorPermission, FConnection))
      throw Exception(
          QStringLiteral("Treść dokumentu może zmieniać tylko administrator. Nic nie zapisano."));
    // The text goes in as it was typed, not as the loaded document would write it out.
    WriteDokToBlob(&scratch, Xml);
    doksettled::Record(FConnection, dok);
  });
  TDokChanges::Notify();
}

// Changes the KSeF references of an issued document in its row and its body together. Shown is
// what the dialog displayed: if the row differs from it by now, nothing is written.
void TDokStore::UpdateKsefRef(const TKsefRef &Typed, const TKsefRef &Shown)
{
  const auto *shownDok = dynamic_cast<const TDokKSeFBase *>(DokLoader.Dok());
  if (!shownDok || !shownDok->Wystawiony())
    throw Exception(
        QStringLiteral("Nie można modyfikować dokumentu. Brak takiego dokumentu w bazie."));
  const int id = shownDok->ID();
  // The columns hold what the body reads back, or every later save is
  // refused as not matching them.
  const TKsefRef New{ColumnText(Typed.NumerKSeF), ColumnText(Typed.InvoiceRefNum),
                     ColumnText(Typed.SessionRefNum), ColumnText(Typed.InvoiceHash)};
  // Declared outside the transaction because the log below compares the former values with the new
  // ones. A repeated attempt reads it again.
  TDokRow old;
  try {
    RunTransaction([&] {
      // The references go into the document as stored now, not into the
      // copy read before the dialog opened.
      old = LockForEdit(id);
      if (old.KsefNr != Shown.NumerKSeF || old.KsefInvRef != Shown.InvoiceRefNum ||
          old.KsefSesRef != Shown.SessionRefNum || old.KsefInvHash != Shown.InvoiceHash)
        throw Exception(KChangedMeanwhile(id));
      // A separate loader keeps the document open in DokLoader as it is; the stored one is loaded
      // under the lock, changed and written back.
      TDokLoader current;
      current.DokFactory = DokLoader.DokFactory;
      current.OnAskKurs = DokLoader.OnAskKurs;
      current.OnMakeQRCode = DokLoader.OnMakeQRCode;
      auto *k = dynamic_cast<TDokKSeFBase *>(LoadStored(id, current, true));
      if (!k)
        throw Exception(
            QStringLiteral("Nie można modyfikować dokumentu. Brak takiego dokumentu w bazie."));
      k->SetNumerKSeF(New.NumerKSeF);
      k->SetInvoiceRefNum(New.InvoiceRefNum);
      k->SetSessionRefNum(New.SessionRefNum);
      k->SetInvoiceHash(New.InvoiceHash);
      // An emptied reference is stored as NULL rather than as an empty text.
      auto value = [](const QString &v) { return v.isEmpty() ? QVariant() : QVariant(v); };
      FConnection.ExecSQL(
          QStringLiteral("update dokument set ksef_nr = :n, ksef_invref = :r, ksef_sesref "
                         "= :s, ksef_invhash = :h where dok_id = :i"),
          {{QStringLiteral("n"), value(New.NumerKSeF)},
           {QStringLiteral("r"), value(New.InvoiceRefNum)},
           {QStringLiteral("s"), value(New.SessionRefNum)},
           {QStringLiteral("h"), value(New.InvoiceHash)},
           {QStringLiteral("i"), id}});
      RewriteDokBlob(*this, FConnection, current);
    });
  } catch (const std::exception &e) {
    throw Exception(
        QStringLiteral(
            "Wystąpił błąd podczas modyfikowania dokumentu do tabeli. Treść błędu:\r\n") +
        ErrorMessage(e));
  }
  // Logged after the commit, so the log holds no change that was rolled back. Just the columns
  // whose value differs get a line.
  if (OnLogInfo) {
    const QString src = QStringLiteral("frmKsefRefEdit");
    const QPair<const char *, QPair<QString, QString>> changes[] = {
        {"ksef_nr", {old.KsefNr, New.NumerKSeF}},
        {"ksef_invref", {old.KsefInvRef, New.InvoiceRefNum}},
        {"ksef_sesref", {old.KsefSesRef, New.SessionRefNum}},
        {"ksef_invhash", {old.KsefInvHash, New.InvoiceHash}}};
    for (const auto &[column, v] : changes)
      if (v.first != v.second)
        OnLogInfo(
            src,
            QStringLiteral("%1: \"%2\" -> \"%3\"").arg(QLatin1String(column), v.first, v.second));
    OnLogInfo(src, QStringLiteral("Dokument w tabeli zmodyfikowany. ID = %1").arg(id));
  }
  TDokChanges::Notify();
}

// Deletes a document and returns to stock what it had taken. The moves are worked out once,
// outside the retried part, and the attempts do not change them.
void TDokStore::DeleteDok(int DokId)
{
  // What its storing took, as recorded then. A document stored before the
  // record was kept gives back what its lines hold; read before the
  // transaction: one whose blob does not read is still deleted, it only has
  // no stock to give back.
  QList<TStockMove> moves;
  try {
    if (!RecordedStockMoves(DokId, moves)) {
      if (auto *d = dynamic_cast<TDokSprzedazy *>(OpenDokToMemory(DokId)))
        moves = StockMoves(*d);
    }
  } catch (const std::exception &e) {
    if (OnLogInfo)
      OnLogInfo(QStringLiteral("TfrmDokumenty2/DeleteExecute"),
                QStringLiteral("Dokument nie został odczytany, stany magazynowe bez zmian. ID = "
                               "%1: %2")
                    .arg(DokId)
                    .arg(TDokument::ErrorText(e)));
  }
  RunRetryingLockConflicts(
      FConnection,
      [&] {
        // The two callbacks let the shared deletion do this store's part in the same transaction:
        // the first puts the goods back, so a recorded move of 3 raises the stock by 3, and the
        // second removes the rows kept beside the document.
        doklist::DeleteDok(
            FConnection, DokId, OnLogInfo, [&] { MoveStock(moves, -1); },
            [&] {
              FConnection.ExecSQL(QStringLiteral("delete from dokmag where dok_id = :d"),
                                  {{QStringLiteral("d"), DokId}});
              doksettled::Remove(FConnection, DokId);
            });
      },
      [this](int Attempt, const QString &Why) { LogRetry(Attempt, Why); });
  TDokChanges::Notify();
}

TDokument *TDokStore::OpenDokToMemory(int DokId)
{
  // The document lives in the store's own loader, so the returned pointer is good until that
  // loader opens another one.
  return LoadStored(DokId, DokLoader);
}

// Loads a stored document, fills it up from its row and notes the body it came from. It throws
// when there is no such row, when the body is empty or when the GUIDs differ, so the result needs
// no null test.
TDokument *TDokStore::LoadStored(int DokId, TDokLoader &Into, bool ForUpdate)
{
  if (DokId < 0)
    throw Exception(QStringLiteral(
        "OpenDokToMemory: Nie można załadować dokumentu. Nie ustalono ID dokumentu."));
  // The row and its blob in one statement: one consistent read, whatever
  // another user commits meanwhile.
  TDbQuery q(&FConnection);
  // Joining with ", d." and putting "d." in front gives "d.dok_id, d.guid, ...", so the names
  // cannot clash with those of `dokblob`, which has a `dok_id` too.
  q.SetSQL(QStringLiteral("select ") + KDokRowColumns.join(QStringLiteral(", d.")).prepend("d.") +
           QStringLiteral(", b.fileblob from dokument d left join dokblob b on b.dok_id = "
                          "d.dok_id where d.dok_id = :id") +
           (ForUpdate ? doklist::ForUpdate(FConnection) : QString()));
  q.Bind(QStringLiteral("id"), DokId);
  q.Open();
  if (q.Eof())
    throw Exception(doklist::DeletedMeanwhile(DokId));
  const TDokRow row = DokRowOf(q);
  const QByteArray data = q.IsNull(QStringLiteral("fileblob"))
                              ? QByteArray()
                              : q.AsBytes(static_cast<int>(KDokRowColumns.size()));
  q.Close();
  if (data.isEmpty())
    throw Exception(
        QStringLiteral(
            "OpenDokToMemory: Nie można załadować dokumentu. Strumień ma zerową długość.") +
        QStringLiteral("\r\n%1 %2(ID: %3. GUID:%4)")
            .arg(DokTypeName(row.DokTyp), row.Numer, QString::number(DokId), row.Guid));
  Into.OpenFromStream(data);
  UpdateDokDataFromDokRow(*Into.Dok(), row);
  // This mark is what RefuseBodyNotShown later compares with the body in the table to find a
  // change made meanwhile.
  Into.MarkStored(data);
  return Into.Dok();
}

// Needs a running transaction, as the lock lasts no longer than that. A row that is gone is
// reported as deleted meanwhile.
TDokRow TDokStore::LockForEdit(int DokId)
{
  const TDokRow row = ReadDokRow(DokId, true);
  if (row.DokId < 0)
    throw Exception(doklist::DeletedMeanwhile(DokId));
  return row;
}

// The row fills gaps in the body but does not overrule it: a KSeF value present in the document
// stays even when the row holds another. That difference comes out in SetKsefColumns when the
// document is stored again.
void TDokStore::UpdateDokDataFromDokRow(TDokument &Dok, const TDokRow &Row)
{
  if (Row.Guid != Dok.GUID())
    throw Exception(QStringLiteral("Załadowany dokument ma nieprawidłowy GUID: ") + Dok.GUID());
  if (Row.DokId != Dok.ID())
    Dok.SetIDHard(Row.DokId);
  if (auto *k = dynamic_cast<TDokKSeFBase *>(&Dok)) {
    if (k->NumerKSeF().isEmpty())
      k->SetNumerKSeF(Row.KsefNr);
    if (k->InvoiceRefNum().isEmpty())
      k->SetInvoiceRefNum(Row.KsefInvRef);
    if (k->SessionRefNum().isEmpty())
      k->SetSessionRefNum(Row.KsefSesRef);
    if (k->InvoiceHash().isEmpty())
      k->SetInvoiceHash(Row.KsefInvHash);
    if (!k->InvoicingDate().isValid() && Row.KsefInvDate.isValid())
      k->SetInvoicingDate(Row.KsefInvDate.startOfDay());
    if (k->StatusCode() == 0)
      k->SetStatusCode(Row.StatusCode);
    // Called after the fields above are filled, so that the link is made with them.
    k->UpdateQRCodeLink();
  }
  // Filling in from the row is part of loading, so the document counts as unchanged afterwards.
  if (Dok.Modified())
    Dok.SetModified(false);
}

namespace {

TDokSprzedazy &IssuedDok(TDokument *Dok)
{
  // A null pointer, a document of another kind and one not issued yet end in the same message.
  auto *dok = dynamic_cast<TDokSprzedazy *>(Dok);
  if (!dok || !dok->Wystawiony())
    throw Exception(
        QStringLiteral("Nie można modyfikować dokumentu. Brak takiego dokumentu w bazie."));
  return *dok;
}

} // namespace

void TDokStore::UpdateDok(TDokLoader &ADokLoader, TAgain Mode)
{
  TDokSprzedazy &dok = IssuedDok(ADokLoader.Dok());
  RunStoreAgain(ADokLoader, [&] { StoreDokAgain(ADokLoader, dok, Mode); });
}

// Loads a document, lets Edit change it and stores it if Edit returns true, all under one lock.
// Edit can be called again after a lock conflict, then with a freshly loaded document, so it
// should change nothing outside that document.
bool TDokStore::EditStored(int DokId, const std::function<bool(TDokSprzedazy &)> &Edit)
{
  bool changed = false;
  RunStoreAgain(DokLoader, [&] {
    LockForEdit(DokId);
    auto *dok = dynamic_cast<TDokSprzedazy *>(LoadStored(DokId, DokLoader, true));
    // What was paid as the payments say now, as a window shows it: a body
    // stored paid in full would otherwise record again a payment deleted
    // since.
    if (dok)
      TakeStoredPayments(DokLoader);
    changed = dok && Edit(*dok);
    if (changed)
      StoreDokAgain(DokLoader, *dok, TAgain::Checked);
    else
      FLastBlob.clear();
  });
  return changed;
}

// The frame for both ways of storing again: it runs the transaction, puts a heading on errors and
// afterwards updates the loader, the log and the listeners.
void TDokStore::RunStoreAgain(TDokLoader &ADokLoader, const std::function<void()> &Store)
{
  FLastBlob.clear();
  try {
    RunTransaction(Store);
  } catch (const EStoredChangedSinceFile &) {
    // The caller may ask the user and store again.
    throw;
  } catch (const std::exception &e) {
    throw Exception(
        QStringLiteral("Wystąpił błąd podczas wprowadzania dokumentu do tabeli. Treść błędu:\r\n") +
        ErrorMessage(e));
  }
  // No body was written, so there is nothing to mark or announce.
  if (FLastBlob.isEmpty())
    return;
  // The next store from this loader is checked against what it wrote, and
  // records payments for what is changed from what it holds paid now.
  ADokLoader.MarkStored(FLastBlob);
  ADokLoader.NoteShownPaid();
  const int id = ADokLoader.Dok()->ID();
  if (OnLogInfo)
    OnLogInfo(QStringLiteral("TfrmDokumenty2.UpdateDok"),
              QStringLiteral("Dokument w tabeli zmodyfikowany. ID = %1").arg(id));
  UpdatedDokID = id;
  TDokChanges::Notify();
}

// Makes the checks of StoreDokAgain without writing, for a caller that wants to know beforehand.
// The locks end with this transaction, so a later store has to check again.
void TDokStore::CheckStoredBody(const TDokLoader &ADokLoader)
{
  const TDokSprzedazy &dok = IssuedDok(ADokLoader.Dok());
  RunTransaction([&] {
    LockStoredRow(ADokLoader, dok);
    RefuseBodyNotShown(ADokLoader, dok.ID());
  });
}

// Refuses to go on when the stored body is not the one this copy came from. A copy read from the
// table is compared by the mark of its body, one read from a file by its text; a loader with
// neither has nothing to compare and passes.
void TDokStore::RefuseBodyNotShown(const TDokLoader &ADokLoader, int DokId)
{
  if (ADokLoader.StoredBody().isEmpty() && ADokLoader.FileText().isEmpty())
    return;
  const QByteArray blob =
      FConnection
          .ExecSQLScalar(QStringLiteral("select fileblob from dokblob where dok_id = :i") +
                             doklist::ForUpdate(FConnection),
                         {{QStringLiteral("i"), DokId}})
          .toByteArray();
  // No body at all is no other user's change: what stores it says so.
  if (blob.isEmpty())
    return;
  if (!ADokLoader.StoredBody().isEmpty()) {
    if (TDokLoader::BodyId(blob) != ADokLoader.StoredBody())
      throw Exception(KChangedMeanwhile(DokId));
    return;
  }
  // A file keeps no mark of the body it was written from: the document
  // stored now, as a window opened from the table would show it, is
  // compared with the file's.
  TDokLoader stored;
  stored.DokFactory = ADokLoader.DokFactory;
  stored.OnAskKurs = nullptr;
  stored.OnMakeQRCode = nullptr;
  LoadStored(DokId, stored, true);
  // The payments may have moved on since the body was written, so the paid amounts are brought up
  // to date before the texts are compared.
  if (auto *s = dynamic_cast<TDokSprzedazy *>(stored.Dok()))
    TakeStoredPayments(*s);
  if (TDokLoader::ComparedText(*stored.Dok()) == ADokLoader.FileText())
    return;
  const QString file = ADokLoader.Dok()->FileName();
  const QString dok = stored.Dok()->DokCaption(), id = QString::number(DokId);
  throw EStoredChangedSinceFile(
      file.isEmpty() ? QStringLiteral("Dokument %1 (ID: %2) zapisany w bazie danych różni się od "
                                      "dokumentu pokazanego w oknie.")
                           .arg(dok, id)
                     : QStringLiteral("Dokument %1 (ID: %2) zapisany w bazie danych został "
                                      "zmieniony od chwili zapisania pliku \"%3\".")
                           .arg(dok, id, file),
      stored.StoredBody());
}

// The lock comes first, so that what is checked stays true until the commit. SettlePayments needs
// the row's old amounts and therefore runs before the update, while the remainder needs the new
// ones and runs after it. The body is written near the end because the steps before it can still
// change the paid amounts and the KSeF status in the document.
void TDokStore::StoreDokAgain(TDokLoader &ADokLoader, TDokSprzedazy &Dok, TAgain Mode)
{
  const TDokRow stored = LockStoredRow(ADokLoader, Dok);
  // The body is stored whole: another user's change since this copy was
  // read would be lost under it.
  bool shown = true;
  try {
    RefuseBodyNotShown(ADokLoader, Dok.ID());
  } catch (const Exception &) {
    // What was sent to KSeF must be kept even if another user stored something else meanwhile, so
    // in this mode the difference is logged and the store goes on.
    if (Mode != TAgain::AsSent)
      throw;
    shown = false;
  }
  if (!shown) {
    if (OnLogInfo)
      OnLogInfo(QStringLiteral("TDokStore"),
                QStringLiteral("Dokument (ID: %1) został zmieniony przez innego użytkownika w "
                               "trakcie wysyłki do KSeF. Zapisano treść wysłaną do KSeF.")
                    .arg(Dok.ID()));
  }
  SettlePayments(ADokLoader, Dok);
  TRowUpdate update;
  SetDokColumns(Dok, update);
  SetKsefColumns(ADokLoader, Dok, stored, update, Mode);
  if (Dok.ManualNum())
    SetManualNumber(Dok, stored.Numer, update);
  // The helpers before this added assignments and parameters; the condition closes the statement,
  // and its :i was bound by SetDokColumns.
  FConnection.ExecSQL(update.Sql + QStringLiteral(" where dok_id = :i"), update.Params);
  WriteDokRemainder(Dok);

  RewriteDokBlob(*this, FConnection, ADokLoader);
  doksettled::Record(FConnection, Dok);
}

// An id alone does not prove it is the same document: two databases can each have a document 15.
// The GUID decides, and a mismatch is refused before anything is written.
TDokRow TDokStore::LockStoredRow(const TDokLoader &ADokLoader, const TDokSprzedazy &Dok)
{
  // A document read from this database and gone now was deleted meanwhile.
  const TDokRow row =
      ADokLoader.StoredBody().isEmpty() ? ReadDokRow(Dok.ID(), true) : LockForEdit(Dok.ID());
  if (row.DokId < 0)
    throw Exception(
        QStringLiteral("Nie można modyfikować dokumentu. Brak takiego dokumentu w bazie."));
  if (row.Guid != Dok.GUID())
    throw Exception(QStringLiteral("Nie można modyfikować dokumentu. Bieżący dokument pochodzi "
                                   "z innej bazy danych niż dokument w Twojej bazie."));
  return row;
}

// Begins the update with the columns common to the sales documents. The text stays open at the
// end, so that SetKsefColumns and SetManualNumber can append ", column = :name". Amounts, term and
// currency are NULL for the same kinds as in InsertDokRow; the two must stay alike.
void TDokStore::SetDokColumns(TDokSprzedazy &Dok, TRowUpdate &Update)
{
  const bool nota = dynamic_cast<const TDokNotaKsiegowa *>(&Dok) != nullptr;
  const bool tymWZ = dynamic_cast<const TDokTymWZ *>(&Dok) != nullptr;
  const bool noAmounts = nota || tymWZ;
  const bool dwie = Dok.DwieWaluty() && !noAmounts;
  // The second amount due as issuing writes it: what is left of both
  // follows from them and the payments (WriteRemainder).
  Update.Sql = QStringLiteral(
      "update dokument set dok_typ = :t, datasprz = :ds, datawyst = :dw, termin = :te, "
      "kontr_id = :k, waluta = :w, jezyk = :j, dozaplaty = :dz, waluta_b = :wb, "
      "dozaplaty_b = :dzb, guid = :g");
  Update.Params = {
      {QStringLiteral("t"), Dok.DokTyp()},
      {QStringLiteral("ds"), nota ? QVariant() : DateOrNull(Dok.DataSprz())},
      {QStringLiteral("dw"), DateOrNull(Dok.DataWyst())},
      {QStringLiteral("te"), noAmounts ? QVariant() : DateOrNull(Dok.TerminPlatnosci())},
      {QStringLiteral("k"), Dok.Nabywca().ID()},
      {QStringLiteral("w"), tymWZ ? QVariant() : QVariant(Dok.Waluta())},
      {QStringLiteral("j"), Dok.Jezyk()},
      {QStringLiteral("dz"), noAmounts ? QVariant() : RowAmount(Dok.DoZaplaty(), "dozaplaty")},
      {QStringLiteral("wb"), dwie ? QVariant(QStringLiteral("PLN")) : QVariant()},
      {QStringLiteral("dzb"),
       dwie ? RowAmount(Dok.DoZaplatyB(), "dozaplaty", QStringLiteral("Do zapłaty w PLN"))
            : QVariant()},
      {QStringLiteral("g"), Dok.GUID()},
      {QStringLiteral("i"), Dok.ID()}};
  if (!tymWZ)
    CheckColumnLength(QStringLiteral("dokument"), QStringLiteral("waluta"), Dok.Waluta());
}

// Adds the KSeF columns to the update and decides whose status counts. Documents of other classes
// are left out. It can change the document's status fields, so it has to run before the body is
// written.
void TDokStore::SetKsefColumns(const TDokLoader &ADokLoader, TDokSprzedazy &Dok,
                               const TDokRow &Stored, TRowUpdate &Update, TAgain Mode)
{
  auto *k = dynamic_cast<TDokKSeFBase *>(&Dok);
  if (!k)
    return;
  // What KSeF gave is kept: a stored value is never replaced by another.
  const struct
  {
    const char *Column;
    QString Stored, Value;
    const char *Mismatch;
  } pairs[] = {
      {"ksef_nr", Stored.KsefNr, k->NumerKSeF(), "Numer KSeF nie jest zgodny."},
      {"ksef_invref", Stored.KsefInvRef, k->InvoiceRefNum(),
       "Numer referencyjny faktury nie jest zgodny."},
      {"ksef_sesref", Stored.KsefSesRef, k->SessionRefNum(),
       "Numer referencyjny sesji nie jest zgodny."},
      {"ksef_invhash", Stored.KsefInvHash, k->InvoiceHash(), "Skrót (hash) nie jest zgodny."},
  };
  // A reference the row does not have yet is written, and an equal one needs no update. A
  // different one stops the store, also when the document's own value is empty.
  for (const auto &pair : pairs) {
    const QString column = QLatin1String(pair.Column);
    if (!pair.Stored.isEmpty()) {
      if (pair.Stored != pair.Value)
        throw Exception(QStringLiteral("Nie można nadpisać dokumentu. ") +
                        QString::fromUtf8(pair.Mismatch));
    } else if (!pair.Value.isEmpty()) {
      // The column's name serves as the parameter's name too, which keeps the appended parameters
      // distinct.
      Update.Sql += QStringLiteral(", ") + column + QStringLiteral(" = :") + column;
      Update.Params << qMakePair(column, QVariant(pair.Value));
    }
  }
  // A date is written once. Unlike the references, a differing later one is not an error: the
  // stored date simply stays.
  if (!Stored.KsefInvDate.isValid() && k->InvoicingDate().isValid()) {
    Update.Sql += QStringLiteral(", ksef_invdate = :ksef_invdate");
    Update.Params << qMakePair(QStringLiteral("ksef_invdate"), QVariant(k->InvoicingDate().date()));
  }
  // The status is KSeF's answer to a query: a window's copy (one read from
  // an older file too) takes the stored one, with its details.
  const bool noneStored = Stored.StatusCode == 0 && Stored.StatusDescr.isEmpty();
  // Unless the caller brings a new status, the one in the row wins: the document takes it over and
  // the columns are not updated.
  if (Mode != TAgain::WithStatus && !noneStored) {
    if (k->StatusCode() != Stored.StatusCode || k->StatusDescription() != Stored.StatusDescr) {
      // The row has no column for the details, so they are read from the stored body. If that
      // cannot be loaded, the details become empty.
      TDokLoader stored;
      stored.DokFactory = ADokLoader.DokFactory;
      stored.OnAskKurs = nullptr;
      stored.OnMakeQRCode = nullptr;
      QString details;
      try {
        if (const auto *s = dynamic_cast<const TDokKSeFBase *>(LoadStored(Dok.ID(), stored, true)))
          details = s->StatusDetails();
      } catch (const Exception &) {
        // no stored body: storing it writes one
      }
      k->SetStatusCode(Stored.StatusCode);
      k->SetStatusDescription(Stored.StatusDescr);
      k->SetStatusDetails(details);
    }
    return;
  }
  // Reached with a new status from the caller, or when the row has none yet.
  Update.Sql += QStringLiteral(", status_code = :status_code, status_descr = :status_descr");
  Update.Params << qMakePair(QStringLiteral("status_code"), QVariant(k->StatusCode()))
                << qMakePair(QStringLiteral("status_descr"),
                             QVariant(k->StatusDescription().left(100)));
}

// Stores a number typed by hand, with its counter and month. Documents numbered from a scheme do
// not come here, so storing them again leaves their number alone.
void TDokStore::SetManualNumber(const TDokSprzedazy &Dok, const QString &StoredNumer,
                                TRowUpdate &Update)
{
  const QString numer = DokNumberForm(Dok.Numer());
  if (numer.contains(QStringLiteral("???")))
    throw Exception(
        QStringLiteral("Nie podano poprawnego numeru. Dokument nie może być wystawiony."));
  // An unchanged number needs no search. A changed one is looked for among the other documents,
  // with this document's id passed so that it does not collide with itself.
  if (numer != StoredNumer && DokNumberStored(FConnection, numer, Dok.DokTyp(), Dok.ID()))
    throw Exception(
        QStringLiteral("Dokument o numerze %1 już istnieje w bazie danych.").arg(numer));
  CheckColumnLength(QStringLiteral("dokument"), QStringLiteral("numer"), numer);
  const QDate wyst = Dok.DataWyst();
  // The month column follows the issue date, which may have been changed along with the number: a
  // date in December 2023 gives 202312.
  Update.Sql += QStringLiteral(", numer = :n, num_num = :nn, num_rok_mies = :rm");
  Update.Params << qMakePair(QStringLiteral("n"), QVariant(numer))
                << qMakePair(QStringLiteral("nn"), QVariant(Dok.Num_num()))
                << qMakePair(QStringLiteral("rm"), QVariant(wyst.year() * 100 + wyst.month()));
}

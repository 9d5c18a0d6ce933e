/*
 * Numbers, checks and saves warehouse documents. SaveStorDok checks the document, then in one
 * retried transaction takes the lock, settles the contractor's address, writes the header with its
 * number and moves the counter on, and last writes the lines. A receipt line makes a batch and an
 * item with a positive quantity; an issue line draws on existing batches and writes negative
 * items. The document object carries the state between these steps: counter id, number, address id
 * and each line's batch id are set by one method and read by the next, so their order matters.
 */
#include "masterdata/stordok.h"

#include "core/appdatamodule.h"
#include "core/columnbounds.h"
#include "core/columntext.h"
#include "core/currency.h"
#include "core/exception.h"
#include "core/helpers.h"
#include "core/numbering.h"
#include "documents/doktowarowy.h"
#include "platform/dbconnection.h"
#include "platform/dblockretry.h"
#include "platform/dbquery.h"

#include <QDateTime>
#include <QList>

#include <stdexcept>
#include <tuple>
#include <utility>

namespace {

struct TypInfo
{
  const char *Symbol;
  const char *Name;
};

// The position is the type number less one: type 1 is PZ and type 9 is MMr. A new type goes at the
// end, and the range checks and the receipt and issue tests must follow.
const TypInfo Types[] = {
    {"PZ", "Przyjęcie z zewnątrz"},
    {"WZ", "Wydanie na zewnątrz"},
    {"PW", "Przyjęcie wewnętrzne"},
    {"RW", "Rozchód wewnętrzny"},
    {"ZW", "Zwrot wewnętrzny"},
    {"BO", "Bilans otwarcia"},
    {"BZ", "Bilans zamknięcia"},
    {"MMp", "Przesunięcie międzymagazynowe p"},
    {"MMr", "Przesunięcie międzymagazynowe r"},
};

// Stock is reckoned in Currency's fixed-point values, not in doubles, so that subtracting batches
// can end at exactly 0.
Currency Quantity(const TTowarMag &t)
{
  return Currency::FromDouble(t.Ilosc());
}

QVariant TextOrNull(const QString &s)
{
  return s.isEmpty() ? QVariant() : QVariant(s);
}
QVariant DateOrNull(const QDate &d)
{
  return d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant();
}

bool IsMySql(TDbConnection &c)
{
  return c.DriverBaseId() == QLatin1String("MySQL");
}

} // namespace

// Each type from 1 to 9 is either a receipt or an issue, never both; the save picks the way it
// writes the lines by these two tests.
bool StorDokIsReceipt(int Typ)
{
  return Typ == 1 || Typ == 3 || Typ == 5 || Typ == 6 || Typ == 8;
}
bool StorDokIsIssue(int Typ)
{
  return Typ == 2 || Typ == 4 || Typ == 7 || Typ == 9;
}
bool StorDokHasKontrahent(int Typ)
{
  return Typ == 1 || Typ == 2;
}

void StorDokTypeSymbol(int Typ, QString &Result)
{
  if (Typ >= 1 && Typ <= 9)
    Result = QString::fromUtf8(Types[Typ - 1].Symbol);
}

void StorDokTypeName(int Typ, QString &Result)
{
  if (Typ >= 1 && Typ <= 9)
    Result = QString::fromUtf8(Types[Typ - 1].Name);
}

void TStorDokStore::ReadStorageData(TDokMagazynowy &Dok, QString *StoreCurrency, bool Strict)
{
  const QString sid = QString::number(Dok.Magazyn().ID());
  // The symbol has to be read before the number is formatted at the end, since it is part of the
  // number's text.
  Dok.Magazyn().SetSymbol(
      FConn.ExecSQLScalar(QStringLiteral("SELECT symbol FROM storage WHERE stor_id = ") + sid)
          .toString());
  Dok.Magazyn().SetName(
      FConn.ExecSQLScalar(QStringLiteral("SELECT name FROM storage WHERE stor_id = ") + sid)
          .toString());
  const QString cur =
      FConn.ExecSQLScalar(QStringLiteral("SELECT currency FROM storage WHERE stor_id = ") + sid)
          .toString();
  if (StoreCurrency)
    *StoreCurrency = cur;
  // Counters run per year of the issue date, so a document dated in another year takes its number
  // from another counter.
  const int year = Dok.DataWyst().year();
  FConn.StartTransaction();
  try {
    // Comes before the counter is read, since on SQLite this is what makes other savers wait.
    LockForCounter(Dok);
    const QString where = QStringLiteral(" FROM storedocnum WHERE stor_id = ") + sid +
                          QStringLiteral(" AND stordoc_type = ") +
                          QString::number(Dok.MagDokTyp()) + QStringLiteral(" AND rok_mies = ") +
                          QString::number(year) + QStringLiteral(" ORDER BY num_id LIMIT 1");
    // Sets the counter id and number on the document when a row is found, and otherwise leaves
    // both as they were. With forUpdate the row stays locked until the transaction ends.
    auto read = [&](bool forUpdate) {
      TDbQuery q(&FConn);
      q.SetSQL(QStringLiteral("SELECT num_id, num") + where +
               (forUpdate ? QStringLiteral(" FOR UPDATE") : QString()));
      q.Open();
      if (q.Eof())
        return false;
      Dok.SetNumerId(int32_t(q.AsInteger(0)));
      Dok.SetNum_num(int32_t(q.AsInteger(1)));
      return true;
    };
    const bool mysql = IsMySql(FConn);
    // On MariaDB the first look takes no lock: a locking read of a missing
    // row takes a gap lock, and two first preparations holding one each
    // would deadlock on their inserts. SQLite already holds the write lock.
    if (!read(false)) {
      if (BeforeCounterInsert)
        BeforeCounterInsert();
      TDbQuery ins(&FConn);
      // The unique counter index turns a row another client has just made
      // into a locked no-op here.
      ins.SetSQL(QStringLiteral("INSERT INTO storedocnum (stor_id, stordoc_type, rok_mies, num) "
                                "VALUES (:s, :t, :r, 1)") +
                 (mysql ? QStringLiteral(" ON DUPLICATE KEY UPDATE num = num") : QString()));
      ins.Bind(QStringLiteral("s"), Dok.Magazyn().ID())
          .Bind(QStringLiteral("t"), Dok.MagDokTyp())
          .Bind(QStringLiteral("r"), year);
      ins.Execute();
      // On SQLite the row was surely made here, so its values are known. On MariaDB it may be
      // another client's row with a number already moved on, so it is read back below.
      if (!mysql) {
        Dok.SetNum_num(1);
        Dok.SetNumerId(int32_t(ins.LastInsertId()));
      }
    }
    // Under the save's lock on MariaDB, so two savers never share a number.
    if (mysql && !read(true))
      throw Exception(QStringLiteral("Brak licznika numerów dokumentu magazynowego."));
    FConn.Commit();
  } catch (...) {
    FConn.Rollback();
    // A save needs the error to reach its retrying transaction. A mere preview of the number goes
    // on with what the document holds.
    if (Strict)
      throw;
  }
  UpdateStorDokNumber(Dok);
}

// Rebuilds the number's text from the members and reads nothing from the database, so the counter
// value, type, store symbol and issue date must be set before.
void TStorDokStore::UpdateStorDokNumber(TDokMagazynowy &Dok)
{
  // Counters start at 1, so a lower value means that no number has been read, and the text is left
  // empty.
  if (Dok.Num_num() < 1) {
    Dok.SetNumer(QString());
    return;
  }
  QString sym;
  StorDokTypeSymbol(Dok.MagDokTyp(), sym);
  // For type 1 the number is preceded by "PZ/" and followed by a slash, the store's symbol and the
  // month and year marks, for which the issue date is passed.
  Dok.SetNumer(FormatNumer(Dok.Num_num(), 4, sym + QLatin1Char('/'),
                           QLatin1Char('/') + Dok.Magazyn().Symbol() + QStringLiteral("/%m/%R"),
                           Dok.DataWyst().startOfDay()));
}

// Returns the message of the first rule that fails, so the order of the tests decides what the
// user sees. It reads no stock: a shortage shows up later, while the batches are consumed.
QString TStorDokStore::CheckStorDok(TDokMagazynowy &Dok)
{
  if (Dok.Towary().Count() == 0)
    return QStringLiteral("Dokument nie zawiera żadnych pozycji i nie może być wystawiony.");
  // Types 1 and 2 must name a contractor with name, address and country. The NIP may be empty and
  // is checked for length alone.
  if (StorDokHasKontrahent(Dok.MagDokTyp())) {
    TKontrahent &k = Dok.Kontrahent();
    if (k.ID() <= 0)
      return QStringLiteral("Nie wybrano kontrahenta. Dokument nie może być wystawiony.");
    if (TextIsBlank(k.Address()) || TextIsBlank(k.Name()))
      return QStringLiteral("Nie podano danych kontrahenta. Dokument nie może być wystawiony.");
    if (k.CountryCode().isEmpty())
      return QStringLiteral("Nie podano kraju kontrahenta. Dokument nie może być wystawiony.");
    // Its address as the document has it goes into kontr_adr.
    for (const auto &[column, value] : {std::pair{QStringLiteral("nazwa"), k.Name()},
                                        std::pair{QStringLiteral("adres"), k.Address()},
                                        std::pair{QStringLiteral("kraj"), k.CountryCode()},
                                        std::pair{QStringLiteral("nip"), k.NIP()}})
      if (const QString e = ColumnLengthError(QStringLiteral("kontr_adr"), column, value);
          !e.isEmpty())
        return e;
  }
  for (const auto &[column, value] : {std::pair{QStringLiteral("related_doc"), Dok.DokumentPotw()},
                                      std::pair{QStringLiteral("wystawil"), Dok.Wystawil()}})
    if (const QString e = ColumnLengthError(QStringLiteral("storedoc"), column, value);
        !e.isEmpty())
      return e;
  for (int i = 0; i < Dok.Towary().Count(); ++i) {
    const TTowar *t = Dok.Towary()[i];
    if (t->TowID() <= 0)
      return QStringLiteral("Pozycja %1 nie wskazuje towaru. Dokument nie może być wystawiony.")
          .arg(i + 1);
    // Written as a negation so that a NaN quantity is refused too, as a comparison with NaN is
    // false.
    if (!(t->Ilosc() > 0))
      return QStringLiteral(
                 "Pozycja %1 (%2) ma ilość nie większą od zera. Dokument nie może być wystawiony.")
          .arg(i + 1)
          .arg(t->Symbol());
    // What the columns of a line cannot hold is refused before anything is
    // written, the same on both engines.
    for (const auto &[column, value] :
         {std::pair{QStringLiteral("quantity"), QVariant(t->Ilosc())},
          std::pair{QStringLiteral("price"), QVariant(double(t->Cena().ToDouble()))},
          std::pair{QStringLiteral("vatrate"), QVariant(double(t->StawkaVat().ToDouble()))}})
      if (const QString e = ColumnBoundsError(QStringLiteral("stordoc_item"), column, value);
          !e.isEmpty())
        return QStringLiteral("Pozycja %1 (%2): %3").arg(i + 1).arg(t->Symbol(), e);
    // A receipt makes a batch of each line, with its place and package.
    const auto *m = static_cast<const TTowarMag *>(t);
    // An issue makes no batch, so for it empty texts are checked in place of the batch columns.
    // The cast above relies on the document's lines being TTowarMag objects.
    const bool batch = StorDokIsReceipt(Dok.MagDokTyp());
    for (const auto &[table, column, value] :
         {std::tuple{"stordoc_item", "symbol", t->Symbol()},
          std::tuple{"stordoc_item", "unit", t->GetJM(0)},
          std::tuple{"storeprod", "place", batch ? m->Place() : QString()},
          std::tuple{"storeprod", "package", batch ? m->Package() : QString()},
          std::tuple{"storeprod", "serialnum", batch ? m->SerialNum() : QString()}})
      if (const QString e = ColumnLengthError(QLatin1String(table), QLatin1String(column), value);
          !e.isEmpty())
        return QStringLiteral("Pozycja %1 (%2): %3").arg(i + 1).arg(t->Symbol(), e);
  }
  return QString();
}

qint64 TStorDokStore::SaveStorDok(TDokMagazynowy &Dok)
{
  // Checked before the transaction starts, so a refused document has changed neither the database
  // nor its own members.
  const QString err = CheckStorDok(Dok);
  if (!err.isEmpty())
    throw Exception(err);
  // What a failed attempt wrote into the lines (batches, the address) is
  // put back, so that a rerun, or the user's next try, starts from the same
  // document.
  QList<int32_t> batches;
  for (int i = 0; i < Dok.Towary().Count(); ++i)
    batches.append(static_cast<TTowarMag *>(Dok.Towary()[i])->StoreProdID());
  const int adrId = Dok.Kontrahent().AdrId();
  qint64 id = 0;
  // The first function may run several times, so it must start from the same document each time.
  // The second puts back the batch ids and the address id; counter and number need no such care,
  // as each run reads them again.
  RunRetryingTransaction(
      FConn,
      [&] {
        // Must stay the first statement of the transaction; a read before it would let two SQLite
        // savers start from the same state.
        LockForCounter(Dok);
        // Settled before the header is written, because the header stores the address id.
        if (StorDokHasKontrahent(Dok.MagDokTyp()) && Dok.Kontrahent().ID() > 0)
          Dok.Kontrahent().SetAdrId(GetKontrAdrId(Dok));
        // The items refer to the header by this id, so it is written before the lines.
        id = InsertStorDok(Dok);
        if (AfterHeader)
          AfterHeader();
        for (int i = 0; i < Dok.Towary().Count(); ++i) {
          auto *t = static_cast<TTowarMag *>(Dok.Towary()[i]);
          if (StorDokIsReceipt(Dok.MagDokTyp())) {
            // A line that already has a batch id gets no new batch. This is why the ids are put
            // back after a failure: an id from an undone attempt would make the rerun skip the
            // insert and point at a row that no longer exists.
            if (t->StoreProdID() < 1)
              InsertStoreProd(Dok, *t);
            InsertStorDokItem(Dok, id, *t, Quantity(*t).Raw());
          } else if (StorDokIsIssue(Dok.MagDokTyp())) {
            // One line may become several items here, one for each batch it draws on.
            ConsumeStockFifo(Dok, id, *t);
          }
        }
      },
      [&] {
        // Ids are matched to lines by position, so the lines must not be reordered or removed
        // during the save.
        for (int i = 0; i < Dok.Towary().Count() && i < batches.size(); ++i)
          static_cast<TTowarMag *>(Dok.Towary()[i])->SetStoreProdID(batches[i]);
        Dok.Kontrahent().SetAdrId(adrId);
      },
      OnRetry);
  return id;
}

void TStorDokStore::LockForCounter(TDokMagazynowy &Dok)
{
  // SQLite has no row locks: a write as the transaction's first statement
  // takes the database's write lock before anything is read, so a second
  // saver waits here instead of reading the same counter or stock and
  // failing later on the upgrade. MariaDB locks the rows it reads instead.
  if (IsMySql(FConn))
    return;
  // Sets num to itself, so no value changes. The lock is taken even when no counter row matches
  // yet, as with the first document of a year.
  FConn.ExecSQL(QStringLiteral("UPDATE storedocnum SET num = num WHERE stor_id = :s AND "
                               "stordoc_type = :t AND rok_mies = :r"),
                {{QStringLiteral("s"), Dok.Magazyn().ID()},
                 {QStringLiteral("t"), Dok.MagDokTyp()},
                 {QStringLiteral("r"), Dok.DataWyst().year()}});
}

// Finds the contractor's address row that equals the document in all four texts, lowest id first,
// or adds one. Existing rows are not altered, so documents that refer to them keep the address
// they were issued with.
int TStorDokStore::GetKontrAdrId(TDokMagazynowy &Dok)
{
  TKontrahent &k = Dok.Kontrahent();
  TDbQuery q(&FConn);
  q.SetSQL(QStringLiteral("SELECT kontradr_id, nazwa, adres, kraj, nip FROM kontr_adr "
                          "WHERE kontr_id = ") +
           QString::number(k.ID()) + QStringLiteral(" ORDER BY kontradr_id"));
  q.Open();
  // A null never equals a text, so an empty value never matches.
  auto eq = [&](int col, const QString &v) {
    return !q.Field(col).isNull() && q.AsString(col) == v;
  };
  for (; !q.Eof(); q.Next())
    if (eq(1, k.Name()) && eq(2, k.Address()) && eq(3, k.CountryCode()) && eq(4, k.NIP()))
      return int(q.AsInteger(0));
  q.Close();
  TDbQuery ins(&FConn);
  ins.SetSQL(QStringLiteral("INSERT INTO kontr_adr (kontr_id, nazwa, adres, kraj, nip, ukryty) "
                            "VALUES (:k, :n, :a, :c, :nip, 0)"));
  // Empty texts are stored as NULL, which the comparison above treats as no match.
  ins.Bind(QStringLiteral("k"), k.ID())
      .Bind(QStringLiteral("n"), TextOrNull(k.Name()))
      .Bind(QStringLiteral("a"), TextOrNull(k.Address()))
      .Bind(QStringLiteral("c"), TextOrNull(k.CountryCode()))
      .Bind(QStringLiteral("nip"), TextOrNull(k.NIP()));
  ins.Execute();
  return int(ins.LastInsertId());
}

qint64 TStorDokStore::InsertStorDok(TDokMagazynowy &Dok)
{
  QString cur;
  // Reads the counter again under the save's lock, so a number shown earlier may change here if
  // another user has saved meanwhile.
  ReadStorageData(Dok, &cur, true);
  // The store's currency replaces the document's; a store without one leaves the document's own in
  // place. The items take it from the document later.
  if (!cur.isEmpty())
    Dok.SetWaluta(cur);
  TDbQuery q(&FConn);
  q.SetSQL(QStringLiteral(
      "INSERT INTO storedoc (stor_id, kontr_id, kontradr_id, related_doc, numer, num_num, "
      "num_rok_mies, stordoc_type, datawyst, datawyk, currency, added_by, comments, wystawil) "
      "VALUES (:s, :k, :ka, :rel, :numer, :nn, :nr, :t, :dw, :dc, :cur, :by, :com, :wy)"));
  TKontrahent &k = Dok.Kontrahent();
  // Ids below 1 mean none and are stored as NULL, so a document without a contractor does not
  // refer to a row 0.
  q.Bind(QStringLiteral("s"), Dok.Magazyn().ID())
      .Bind(QStringLiteral("k"), k.ID() < 1 ? QVariant() : QVariant(k.ID()))
      .Bind(QStringLiteral("ka"), k.AdrId() < 1 ? QVariant() : QVariant(k.AdrId()))
      .Bind(QStringLiteral("rel"), Dok.DokumentPotw())
      .Bind(QStringLiteral("numer"), Dok.Numer())
      .Bind(QStringLiteral("nn"), Dok.Num_num())
      .Bind(QStringLiteral("nr"), Dok.DataWyst().year())
      .Bind(QStringLiteral("t"), Dok.MagDokTyp())
      .Bind(QStringLiteral("dw"), DateOrNull(Dok.DataWyst()))
      .Bind(QStringLiteral("dc"), DateOrNull(Dok.DataCzynnosci()))
      .Bind(QStringLiteral("cur"), Dok.Waluta())
      .Bind(QStringLiteral("by"), FUserId)
      .Bind(QStringLiteral("com"), Dok.Uwagi())
      // Empty, not NULL, when none was given: NULL marks the older rows that
      // kept no issuer.
      .Bind(QStringLiteral("wy"), Dok.Wystawil().isNull() ? QStringLiteral("") : Dok.Wystawil());
  q.Execute();
  const qint64 id = q.LastInsertId();
  // In the same transaction as the header, so a failed save gives its number back and leaves no
  // gap.
  IncStorDokNum(Dok);
  return id;
}

void TStorDokStore::IncStorDokNum(TDokMagazynowy &Dok)
{
  // Without a counter id the update would match no row and pass silently, and the next document
  // would get the same number.
  if (Dok.NumerId() < 1)
    throw Exception(QStringLiteral("Brak licznika numerów dokumentu magazynowego."));
  TDbQuery q(&FConn);
  q.SetSQL(QStringLiteral("UPDATE storedocnum SET num = :n WHERE num_id = ") +
           QString::number(Dok.NumerId()));
  // The counter holds the next number to give: a new row has 1, the first document takes 1 and
  // leaves 2. Writing a fixed value is right only because the number was read under the lock in
  // this transaction.
  q.Bind(QStringLiteral("n"), Dok.Num_num() + 1);
  q.Execute();
}

// Makes the batch of one receipt line, with the line's whole quantity as its stock, and puts the
// new id into the line, where InsertStorDokItem looks for it.
void TStorDokStore::InsertStoreProd(TDokMagazynowy &Dok, TTowarMag &t)
{
  TDbQuery q(&FConn);
  q.SetSQL(QStringLiteral(
      "INSERT INTO storeprod (stor_id, prod_id, added_by, made, expiry, quantity, place, "
      "package, serialnum, comments) VALUES (:s, :p, :by, :m, :e, :q, :pl, :pk, :sn, NULL)"));
  q.Bind(QStringLiteral("s"), Dok.Magazyn().ID())
      .Bind(QStringLiteral("p"), t.TowID())
      .Bind(QStringLiteral("by"), FUserId)
      .Bind(QStringLiteral("m"), DateOrNull(t.ProdDate()))
      .Bind(QStringLiteral("e"), DateOrNull(t.TermDate()))
      .Bind(QStringLiteral("q"),
            ColumnNumber(QStringLiteral("storeprod"), QStringLiteral("quantity"), Quantity(t)))
      .Bind(QStringLiteral("pl"), TextOrNull(t.Place()))
      .Bind(QStringLiteral("pk"), TextOrNull(t.Package()))
      .Bind(QStringLiteral("sn"), TextOrNull(t.SerialNum()));
  q.Execute();
  t.SetStoreProdID(int32_t(q.LastInsertId()));
}

// Qty is a raw Currency value with its sign, given apart from the line because an issue writes
// parts of the line's quantity as negative amounts. The batch id is taken from the line and must
// be set before the call. Symbol, name, unit and price are copied, so the item keeps them if the
// goods change later.
void TStorDokStore::InsertStorDokItem(TDokMagazynowy &Dok, qint64 DokId, TTowarMag &t, qint64 Qty)
{
  TDbQuery q(&FConn);
  q.SetSQL(QStringLiteral(
      "INSERT INTO stordoc_item (stordoc_id, storprod_id, quantity, symbol, name, unit, "
      "currency, price, isbrutto, vatrate) VALUES (:d, :sp, :q, :sym, :n, :u, :cur, :pr, :b, :v)"));
  q.Bind(QStringLiteral("d"), DokId)
      .Bind(QStringLiteral("sp"), t.StoreProdID())
      .Bind(QStringLiteral("q"), ColumnNumber(QStringLiteral("stordoc_item"),
                                              QStringLiteral("quantity"), Currency::FromRaw(Qty)))
      .Bind(QStringLiteral("sym"), t.Symbol())
      .Bind(QStringLiteral("n"), t.GetNazwa(0))
      .Bind(QStringLiteral("u"), t.GetJM(0))
      .Bind(QStringLiteral("cur"), Dok.Waluta())
      .Bind(QStringLiteral("pr"),
            ColumnNumber(QStringLiteral("stordoc_item"), QStringLiteral("price"), t.Cena()))
      .Bind(QStringLiteral("b"), t.IsCenaBrutto())
      .Bind(QStringLiteral("v"),
            ColumnNumber(QStringLiteral("stordoc_item"), QStringLiteral("vatrate"), t.StawkaVat()));
  q.Execute();
}

// Takes the line's quantity from the store's batches, lowest id first. With 10 needed and batches
// of 4 and 8, the first gives an item of -4 and is left at 0, the second gives -6 and keeps 2, and
// later batches are not touched.
void TStorDokStore::ConsumeStockFifo(TDokMagazynowy &Dok, qint64 DokId, TTowarMag &t)
{
  qint64 needed = Quantity(t).Raw();
  struct Batch
  {
    qint64 Id, Qty;
  };
  QList<Batch> batches;
  {
    // The batches are read into a list and the query ends with this block, before the updates
    // begin. On MariaDB the rows stay locked, so the quantities in the list hold until the
    // transaction ends.
    TDbQuery q(&FConn);
    q.SetSQL(QStringLiteral("SELECT storeprod_id, quantity FROM storeprod WHERE prod_id = ") +
             QString::number(t.TowID()) + QStringLiteral(" AND stor_id = ") +
             QString::number(Dok.Magazyn().ID()) + QStringLiteral(" ORDER BY storeprod_id") +
             (IsMySql(FConn) ? QStringLiteral(" FOR UPDATE") : QString()));
    for (q.Open(); !q.Eof(); q.Next())
      batches.append({q.AsInteger(0), TAppDataModule::ToCurrency(q.Field(1)).Raw()});
  }
  TDbQuery upd(&FConn);
  upd.SetSQL(QStringLiteral("UPDATE storeprod SET quantity = :q WHERE storeprod_id = :id"));
  for (Batch &b : batches) {
    // Set before the item is inserted, which reads it. After the loop the line holds the last
    // batch used.
    t.SetStoreProdID(int32_t(b.Id));
    if (b.Qty >= needed) {
      b.Qty -= needed;
      InsertStorDokItem(Dok, DokId, t, -needed);
      needed = 0;
    } else {
      needed -= b.Qty;
      InsertStorDokItem(Dok, DokId, t, -b.Qty);
      b.Qty = 0;
    }
    // Writes the remainder worked out above, not a difference, so it depends on the batch being
    // unchanged since it was read.
    upd.Bind(QStringLiteral("q"),
             ColumnNumber(QStringLiteral("storeprod"), QStringLiteral("quantity"),
                          Currency::FromRaw(b.Qty)))
        .Bind(QStringLiteral("id"), b.Id);
    upd.Execute();
    if (needed == 0)
      break;
  }
  // By now the batches and items of a short line are already written; the exception makes the
  // transaction undo them together with the header. Goods with no batch in the store end here too.
  if (needed > 0)
    throw Exception(QStringLiteral("Brak odpowiedniej ilości towaru w magazynie. Towar: ") +
                    t.Symbol());
}

#include "einvoice/importeddok.h"

#include "core/appschema.h"
#include "core/columntext.h"
#include "core/dokbuyer.h"
#include "core/exception.h"
#include "core/helpers.h"
#include "documents/doksprzedazy.h"
#include "docwindows/dokloader.h"
#include "docwindows/doksettled.h"
#include "docwindows/dokstore.h"
#include "platform/dbconnection.h"
#include "platform/dblockretry.h"
#include "platform/dbquery.h"

#include <QUuid>

namespace {

QVariant DateOrNull(const QDate &d)
{
  return d.isValid() ? QVariant(d) : QVariant();
}

// The namespace of the GUIDs an import derives for documents without one.
const QUuid KImportGuidNamespace(QStringLiteral("{ba674b61-3800-4923-a025-57522a6c3889}"));

const QString KRowError =
    QStringLiteral("Wystąpił błąd podczas wprowadzania dokumentu do tabeli. Treść błędu: ");

} // namespace

std::optional<Currency> TableRemainder(const QVariant &Value)
{
  if (Value.isNull())
    return std::nullopt;
  return Currency::FromDouble(Value.toDouble());
}

void InsertImportedDok(TDbConnection &Connection, TAppDataModule *App, TDokLoader &Loader,
                       const TImportedDokRow &Row, bool WrapAll)
{
  if (Loader.Dok())
    CleanImportedTexts(*Loader.Dok());
  // Inside the import's transaction a conflict is not run again here: it
  // leaves with the Polish message for the import to run again.
  RunRetryingLockConflicts(Connection, [&] {
    Connection.StartTransaction();
    bool rowDone = false;
    try {
      auto *dok = dynamic_cast<TDokSprzedazy *>(Loader.Dok());
      if (!dok)
        throw Exception(QStringLiteral("Nieobsługiwany rodzaj dokumentu (typ %1).")
                            .arg(Loader.Dok() ? Loader.Dok()->DokTyp() : 0));
      CheckDokRowTexts(dok->Numer(), dok->GUID(), dok->Waluta());
      const QDate wyst = dok->DataWyst();
      TDbQuery ins(&Connection);
      // Every stored document carries its numbering month; the row is found
      // by it in the documents table.
      ins.SetSQL(QStringLiteral(
          "insert into dokument (dok_typ, numer, num_num, num_rok_mies, datasprz, datawyst, "
          "termin, kontr_id, waluta, jezyk, dozaplaty, pozdozapl, guid) values (:t, :n, :nn, :rm, "
          ":ds, :dw, :te, :k, :w, :j, :dz, :pz, :g)"));
      ins.Bind(QStringLiteral("t"), dok->DokTyp());
      ins.Bind(QStringLiteral("n"), dok->Numer());
      ins.Bind(QStringLiteral("nn"), dok->Num_num());
      ins.Bind(QStringLiteral("rm"), wyst.isValid() ? wyst.year() * 100 + wyst.month() : 0);
      ins.Bind(QStringLiteral("ds"), DateOrNull(dok->DataSprz()));
      ins.Bind(QStringLiteral("dw"), DateOrNull(wyst));
      ins.Bind(QStringLiteral("te"), DateOrNull(dok->TerminPlatnosci()));
      ins.Bind(QStringLiteral("k"), Row.KontrId ? *Row.KontrId : KNoKontrId);
      ins.Bind(QStringLiteral("w"), dok->Waluta());
      ins.Bind(QStringLiteral("j"), dok->Jezyk());
      const Currency left = Row.PozDoZapl ? *Row.PozDoZapl : dok->PozostaloDoZapl();
      ins.Bind(QStringLiteral("dz"), ColumnNumber(QStringLiteral("dokument"),
                                                  QStringLiteral("dozaplaty"), dok->DoZaplaty()));
      ins.Bind(QStringLiteral("pz"),
               ColumnNumber(QStringLiteral("dokument"), QStringLiteral("pozdozapl"), left));
      ins.Bind(QStringLiteral("g"), dok->GUID());
      ins.Execute();
      const qint64 id = ins.LastInsertId();
      if (id <= 0)
        throw Exception(QStringLiteral("Nie uzyskano numeru ID dokumentu"));
      rowDone = true;
      dok->SetIDHard(static_cast<int32_t>(id));
      TDokStore store(Connection, App);
      // What the table says was paid becomes a payment: what is left then
      // follows the payments, as for a document issued here.
      store.RecordPaidBefore(*dok, dok->DoZaplaty() - left);
      store.WriteDokRemainder(*dok);
      store.WriteDokToBlob(&Loader);
      doksettled::Record(Connection, *dok);
      Connection.Commit();
    } catch (const std::exception &e) {
      try {
        Connection.Rollback();
      } catch (const std::exception &) {
        // the caller's transaction reports what is left of it
      }
      if (IsLockConflictError(Connection, e))
        throw;
      if (!rowDone || WrapAll)
        throw Exception(KRowError + DbErrorText(e));
      throw;
    }
  });
  TDokChanges::Notify();
}

void CleanImportedTexts(TDokument &Dok)
{
  if (const QString n = ColumnText(Dok.Numer()); n != Dok.Numer())
    Dok.SetNumer(n);
  if (const QString g = ColumnText(Dok.GUID()); g != Dok.GUID())
    Dok.SetGUID(g);
  if (auto *t = dynamic_cast<TDokTowarowy *>(&Dok))
    if (const QString w = ColumnText(t->Waluta()); w != t->Waluta())
      t->SetWaluta(w);
}

QString DerivedImportGuid(TDokument &Dok)
{
  // What tells one stored document from another; the record's place in its
  // table does not, as it changes when a table is packed or exported again.
  QStringList parts{QString::number(Dok.DokTyp()), Dok.Numer()};
  if (auto *s = dynamic_cast<TDokSprzedazy *>(&Dok))
    parts << s->DataWyst().toString(Qt::ISODate) << s->DataSprz().toString(Qt::ISODate)
          << QString::number(s->Nabywca().ID()) << s->Nabywca().NIP() << s->Nabywca().Name()
          << s->Waluta() << s->DoZaplaty().ToString();
  return QUuid::createUuidV5(KImportGuidNamespace, parts.join(QChar(0x1F)))
      .toString(QUuid::WithBraces)
      .toUpper();
}

bool FillImportGuid(TDokument &Dok)
{
  if (!Dok.GUID().isEmpty())
    return false;
  Dok.SetGUID(DerivedImportGuid(Dok));
  return true;
}

void RunImportTransaction(TDbConnection &Connection, const std::function<void()> &Work,
                          const std::function<void(int Attempt, const QString &)> &OnRetry)
{
  RunRetryingTransaction(Connection, Work, {}, OnRetry);
}

bool IsLockConflictError(TDbConnection &Connection, const std::exception &e)
{
  const auto *db = dynamic_cast<const EDatabaseError *>(&e);
  return db && Connection.IsLockConflict(*db);
}

QString ImportedDokNote(const TDokument &Dok, bool GuidGiven)
{
  QString note;
  if (GuidGiven)
    note += QStringLiteral(" Dokument bez GUID. Nadano GUID: ") + Dok.GUID() + u'.';
  if (Dok.Numer().trimmed().isEmpty())
    note += QStringLiteral(" Dokument bez numeru.");
  return note;
}

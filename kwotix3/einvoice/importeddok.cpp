#include "einvoice/importeddok.h"

#include "core/appschema.h"
#include "core/dokbuyer.h"
#include "core/exception.h"
#include "documents/doksprzedazy.h"
#include "docwindows/dokloader.h"
#include "docwindows/doksettled.h"
#include "docwindows/dokstore.h"
#include "platform/dbconnection.h"
#include "platform/dbquery.h"

namespace {

QVariant DateOrNull(const QDate &d)
{
  return d.isValid() ? QVariant(d) : QVariant();
}

const QString KRowError =
    QStringLiteral("Wystąpił błąd podczas wprowadzania dokumentu do tabeli. Treść błędu: ");

} // namespace

void InsertImportedDok(TDbConnection &Connection, TAppDataModule *App, TDokLoader &Loader,
                       const TImportedDokRow &Row, bool WrapAll)
{
  Connection.StartTransaction();
  bool rowDone = false;
  try {
    auto *dok = dynamic_cast<TDokSprzedazy *>(Loader.Dok());
    if (!dok)
      throw Exception(QStringLiteral("Nieobsługiwany rodzaj dokumentu (typ %1).")
                          .arg(Loader.Dok() ? Loader.Dok()->DokTyp() : 0));
    const QDate wyst = dok->DataWyst();
    TDbQuery ins(&Connection);
    // Every stored document carries its numbering month; the row is found
    // by it in the documents table.
    ins.SetSQL(QStringLiteral(
        "insert into dokument (dok_typ, numer, num_num, num_rok_mies, datasprz, datawyst, termin, "
        "kontr_id, waluta, jezyk, dozaplaty, pozdozapl, guid) values (:t, :n, :nn, :rm, :ds, :dw, "
        ":te, :k, :w, :j, :dz, :pz, :g)"));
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
    ins.Bind(QStringLiteral("dz"), dok->DoZaplaty().ToString());
    ins.Bind(QStringLiteral("pz"),
             (Row.PozDoZapl ? *Row.PozDoZapl : dok->PozostaloDoZapl()).ToString());
    ins.Bind(QStringLiteral("g"), dok->GUID());
    ins.Execute();
    const qint64 id = ins.LastInsertId();
    if (id <= 0)
      throw Exception(QStringLiteral("Nie uzyskano numeru ID dokumentu"));
    rowDone = true;
    dok->SetIDHard(static_cast<int32_t>(id));
    TDokStore(Connection, App).WriteDokToBlob(&Loader);
    doksettled::Record(Connection, *dok);
    Connection.Commit();
    TDokChanges::Notify();
  } catch (const std::exception &e) {
    try {
      Connection.Rollback();
    } catch (const std::exception &) {
      // the caller's transaction reports what is left of it
    }
    if (!rowDone || WrapAll)
      throw Exception(KRowError + DbErrorText(e));
    throw;
  }
}

bool TImportGuids::Fill(int Record, TDokument &Dok)
{
  if (!Dok.GUID().isEmpty())
    return false;
  const auto it = FGuids.constFind(Record);
  if (it != FGuids.constEnd()) {
    Dok.SetGUID(*it);
  } else {
    Dok.NewGUID();
    FGuids.insert(Record, Dok.GUID());
  }
  return true;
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

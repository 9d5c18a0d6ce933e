#include "docwindows/dokstore.h"

#include "documents/doktypes.h"
#include "platform/dbconnection.h"
#include "platform/dbquery.h"

TDokStore::TDokStore(TDbConnection &Connection) : FConnection(Connection)
{
}

void TDokStore::WriteDokToBlob(TDokLoader *ADokLoader)
{
  TDokLoader &loader = ADokLoader ? *ADokLoader : DokLoader;
  TDokument *dok = loader.Dok();
  if (!dok)
    throw Exception(QStringLiteral("Nie udało się zapisać dokumentu do bazy danych. Nie można "
                                   "utworzyć nowego strumienia danych."));
  const QByteArray blob = loader.SaveToBlob(false);
  if (blob.isEmpty())
    throw Exception(QStringLiteral(
        "Nie udało się zapisać dokumentu do bazy danych. Utworzono pusty strumień."));
  const TDbParams id{{QStringLiteral("id"), dok->ID()}};
  const bool exists =
      FConnection.ExecSQLScalar(QStringLiteral("select count(*) from dokblob where dok_id=:id"), id)
          .toInt() > 0;
  const TDbParams row{{QStringLiteral("id"), dok->ID()}, {QStringLiteral("b"), blob}};
  if (exists)
    FConnection.ExecSQL(QStringLiteral("update dokblob set fileblob=:b where dok_id=:id"), row);
  else
    FConnection.ExecSQL(QStringLiteral("insert into dokblob (dok_id, fileblob) values (:id, :b)"),
                        row);
  const qint64 stored =
      FConnection
          .ExecSQLScalar(QStringLiteral("select length(fileblob) from dokblob where dok_id=:id"),
                         id)
          .toLongLong();
  if (stored <= 0)
    throw Exception(QStringLiteral(
        "Nie udało się zapisać dokumentu do bazy danych. Utworzono pusty strumień."));
}

TDokument *TDokStore::OpenDokToMemory(int DokId)
{
  if (DokId < 0)
    throw Exception(QStringLiteral(
        "OpenDokToMemory: Nie można załadować dokumentu. Nie ustalono ID dokumentu."));
  TDbQuery row(&FConnection);
  row.SetSQL(QStringLiteral("select dok_id, dok_typ, numer, guid from dokument where dok_id=:id"));
  row.Bind(QStringLiteral("id"), DokId);
  row.Open();
  const bool hasRow = !row.Eof();
  const QString guid = hasRow ? row.AsString(3) : QString();
  const QString description =
      QStringLiteral("\r\n%1 %2(ID: %3. GUID:%4)")
          .arg(hasRow ? DokTypeName(static_cast<int32_t>(row.AsInteger(1))) : QString(),
               hasRow ? row.AsString(2) : QString(), QString::number(DokId), guid);
  row.Close();

  TDbQuery blob(&FConnection);
  blob.SetSQL(QStringLiteral("select fileblob from dokblob where dok_id=:id"));
  blob.Bind(QStringLiteral("id"), DokId);
  blob.Open();
  const QByteArray data = blob.Eof() ? QByteArray() : blob.AsBytes(0);
  blob.Close();
  if (data.isEmpty())
    throw Exception(
        QStringLiteral(
            "OpenDokToMemory: Nie można załadować dokumentu. Strumień ma zerową długość.") +
        description);
  DokLoader.OpenFromStream(data);
  if (hasRow)
    UpdateDokDataFromDokRow(*DokLoader.Dok(), DokId, guid);
  return DokLoader.Dok();
}

void TDokStore::UpdateDokDataFromDokRow(TDokument &Dok, int RowDokId, const QString &RowGuid)
{
  if (RowGuid != Dok.GUID())
    throw Exception(QStringLiteral("Załadowany dokument ma nieprawidłowy GUID: ") + Dok.GUID());
  if (RowDokId != Dok.ID())
    Dok.SetIDHard(RowDokId);
  if (Dok.Modified())
    Dok.SetModified(false);
}

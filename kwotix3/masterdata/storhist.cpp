/*
 * Builds the SQL for the saved warehouse documents of a store and for their item rows, and turns
 * one saved document back into an object in memory. The two statement builders only return text;
 * they share the mode that narrows the history, applied to documents through EXISTS subqueries or
 * a contractor condition and to items through plain conditions. Loading runs a header query of its
 * own, then reuses the item builder with the unrestricted mode. The net price helper works on its
 * arguments alone.
 */
#include "masterdata/storhist.h"

#include "core/appdatamodule.h"
#include "core/helpers.h"
#include "documents/doktowarowy.h"
#include "platform/dbconnection.h"
#include "platform/dbquery.h"

#include <QStringList>

QString StorHistDocSql(qint64 StoreId, TStorHistShowMode Mode, qint64 SlaveId,
                       const QList<int> &Types)
{
  // The store condition is there in each mode, so the WHERE clause is never empty and further
  // conditions simply join with AND.
  QStringList where{QStringLiteral("storedoc.stor_id = ") + QString::number(StoreId)};
  // An empty list adds no condition, because an empty IN () is not valid on every server. Types 1
  // and 3 give "storedoc.stordoc_type IN (1, 3)".
  if (!Types.isEmpty()) {
    QStringList t;
    for (int x : Types)
      t << QString::number(x);
    where << QStringLiteral("storedoc.stordoc_type IN (") + t.join(QStringLiteral(", ")) +
                 QLatin1Char(')');
  }
  const QString id = QString::number(SlaveId);
  // EXISTS keeps one row per document even when several of its items match; a join would repeat
  // the document. The goods mode goes through storeprod because it matches on the goods id, while
  // the item row names the batch. With shAll no branch applies.
  if (Mode == shTowar)
    where << QStringLiteral("EXISTS (SELECT 1 FROM stordoc_item i JOIN storeprod p ON "
                            "p.storeprod_id = i.storprod_id WHERE i.stordoc_id = "
                            "storedoc.stordoc_id AND p.prod_id = ") +
                 id + QLatin1Char(')');
  else if (Mode == shStorProd)
    where << QStringLiteral("EXISTS (SELECT 1 FROM stordoc_item i WHERE i.stordoc_id = "
                            "storedoc.stordoc_id AND i.storprod_id = ") +
                 id + QLatin1Char(')');
  else if (Mode == shKontr)
    where << QStringLiteral("storedoc.kontr_id = ") + id;
  // Left joins keep a document whose user, contractor or address record is missing. The id as
  // second sort key settles the order of documents issued on the same day.
  return QStringLiteral(
             "SELECT storedoc.*, kontrahent.symbol AS kontr_symbol, kontr_adr.nazwa, "
             "kontr_adr.adres, kontr_adr.kod, kontr_adr.miejscowosc, kontr_adr.kraj, "
             "kontr_adr.nip, kontr_adr.ukryty, `user`.firstname, `user`.lastname FROM storedoc "
             "LEFT JOIN `user` ON `user`.user_id = storedoc.added_by LEFT JOIN kontrahent ON "
             "kontrahent.kontr_id = storedoc.kontr_id LEFT JOIN kontr_adr ON "
             "kontr_adr.kontradr_id = storedoc.kontradr_id WHERE ") +
         where.join(QStringLiteral(" AND ")) +
         QStringLiteral(" ORDER BY storedoc.datawyst DESC, storedoc.stordoc_id DESC");
}

QString StorHistItemSql(qint64 StorDocId, TStorHistShowMode Mode, qint64 SlaveId)
{
  QString sql =
      QStringLiteral("SELECT storeprod.prod_id, i.symbol, i.name, i.quantity, i.unit, i.currency, "
                     "i.price, i.isbrutto, i.vatrate, storeprod.place, storeprod.package, "
                     "storeprod.serialnum, storeprod.made, storeprod.expiry FROM stordoc_item i "
                     "LEFT JOIN storeprod ON storeprod.storeprod_id = i.storprod_id WHERE "
                     "i.stordoc_id = ") +
      QString::number(StorDocId);
  // In the goods mode an item whose batch row is gone drops out, as its joined prod_id is NULL.
  // shAll and shKontr add nothing, so they give the whole document.
  if (Mode == shTowar)
    sql += QStringLiteral(" AND storeprod.prod_id = ") + QString::number(SlaveId);
  else if (Mode == shStorProd)
    sql += QStringLiteral(" AND i.storprod_id = ") + QString::number(SlaveId);
  return sql + QStringLiteral(" ORDER BY i.stordocitem_id");
}

Currency StorHistCenaNetto(Currency Price, bool IsBrutto, Currency Rate)
{
  if (!IsBrutto)
    return Price;
  // Raw values count ten-thousandths, so 9900 is a rate of 0.99 and the divisor below stays
  // between 10000 and 19900.
  const qint64 r = std::clamp<qint64>(Rate.Raw(), 0, 9900);
  // A gross 123.00 at rate 0.23 is 1230000 * 10000 / 12300 = 1000000 raw, which is 100.00. The
  // product is formed in 128 bits because a large price times 10000 could overflow 64.
  return RoundMoneyFrac(Int128(Price.Raw()) * 10000, Int128(10000 + r));
}

std::unique_ptr<TDokMagazynowy> LoadStorDok(TDbConnection &Conn, qint64 StorDocId)
{
  TDbQuery h(&Conn);
  h.SetSQL(QStringLiteral(
               "SELECT storedoc.*, kontr_adr.nazwa, kontr_adr.adres, kontr_adr.kraj, "
               "kontr_adr.nip, `user`.firstname, `user`.lastname, storage.name AS stor_name, "
               "storage.symbol AS stor_symbol FROM storedoc LEFT JOIN `user` ON `user`.user_id = "
               "storedoc.added_by LEFT JOIN kontr_adr ON kontr_adr.kontradr_id = "
               "storedoc.kontradr_id LEFT JOIN storage ON storage.stor_id = storedoc.stor_id "
               "WHERE storedoc.stordoc_id = ") +
           QString::number(StorDocId));
  h.Open();
  if (h.Eof())
    return nullptr;
  // Reads through h by reference, so it may only be used until h is closed below.
  auto text = [&h](const char *f) { return h.Field(QLatin1String(f)).toString(); };
  auto d = std::make_unique<TDokMagazynowy>();
  d->SetMagDokTyp(h.Field(QStringLiteral("stordoc_type")).toInt());
  d->SetNumer(text("numer"));
  d->SetNum_num(h.Field(QStringLiteral("num_num")).toInt());
  d->SetDokumentPotw(text("related_doc"));
  d->SetDataWyst(h.Field(QStringLiteral("datawyst")).toDate());
  d->SetDataCzynnosci(h.Field(QStringLiteral("datawyk")).toDate());
  d->SetWaluta(text("currency"));
  // Kept on the document although the saved form never carried them back.
  d->SetUwagi(text("comments"));
  // The issuer the document was saved with; a row saved before it was kept
  // names none and prints, as it always did, the user who added it.
  const QVariant issuer = h.Field(QStringLiteral("wystawil"));
  // Only NULL falls back to the user's names; an issuer saved as empty text stays empty. Trimming
  // removes the joining space when one or both names are missing.
  d->SetWystawil(issuer.isNull()
                     ? (text("firstname") + QLatin1Char(' ') + text("lastname")).trimmed()
                     : issuer.toString());
  d->Magazyn().SetID(int(h.Field(QStringLiteral("stor_id")).toLongLong()));
  d->Magazyn().SetName(text("stor_name"));
  d->Magazyn().SetSymbol(text("stor_symbol"));
  // Without a contractor id the document keeps the contractor it was constructed with. The name
  // and address come from the address record the document points to, not from the contractor's own
  // row.
  if (!h.Field(QStringLiteral("kontr_id")).isNull()) {
    TKontrahent &k = d->Kontrahent();
    k.SetID(int(h.Field(QStringLiteral("kontr_id")).toLongLong()));
    k.SetName(text("nazwa"));
    k.SetAddress(text("adres"));
    k.SetCountryCode(text("kraj"));
    k.SetNIP(text("nip"));
  }
  h.Close();
  TDbQuery q(&Conn);
  q.SetSQL(StorHistItemSql(StorDocId, shAll, 0));
  for (q.Open(); !q.Eof(); q.Next()) {
    auto *t = new TTowarMag;
    auto f = [&q](const char *n) { return q.Field(QLatin1String(n)); };
    t->SetSymbol(f("symbol").toString());
    t->SetNazwa(1, f("name").toString());
    t->SetJM(1, f("unit").toString());
    // An item without a batch row has a NULL prod_id here, which converts to 0.
    t->SetTowID(int(f("prod_id").toLongLong()));
    t->SetCena(TAppDataModule::ToCurrency(f("price")));
    t->SetIsCenaBrutto(f("isbrutto").toInt() != 0);
    t->SetStawkaVat(TAppDataModule::ToCurrency(f("vatrate")));
    // The quantity passes through Currency to hold it to four decimals: 2.5 is 25000 raw and comes
    // out as 2.5 again.
    t->SetIlosc(double(TAppDataModule::ToCurrency(f("quantity")).Raw()) / 10000);
    t->SetPlace(f("place").toString());
    t->SetPackage(f("package").toString());
    t->SetSerialNum(f("serialnum").toString());
    t->SetProdDate(f("made").toDate());
    t->SetTermDate(f("expiry").toDate());
    d->Towary().Add(t);
  }
  // Comes after the setters and the added lines, so that a document just read does not count as
  // edited.
  d->SetModified(false);
  return d;
}

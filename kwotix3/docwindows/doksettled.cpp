#include "docwindows/doksettled.h"

#include "core/appdatamodule.h"
#include "core/exception.h"
#include "documents/dokksefbase.h"
#include "documents/xmlparser.h"
#include "docwindows/dokloader.h"
#include "platform/dbconnection.h"
#include "platform/dbquery.h"

namespace doksettled {

namespace {

const QString KTable = QStringLiteral("dokzal");

bool IsSettlement(int32_t Typ)
{
  return Typ >= 701 && Typ <= 706;
}

QVariant TextOrNull(const QString &s)
{
  return s.isEmpty() ? QVariant() : QVariant(s);
}

void Insert(TDbQuery &q, int DokId, int ZalId, const QString &Numer, const QString &NumerKSeF)
{
  q.Bind(QStringLiteral("d"), DokId);
  q.Bind(QStringLiteral("z"), ZalId > 0 ? QVariant(ZalId) : QVariant());
  q.Bind(QStringLiteral("n"), TextOrNull(Numer));
  q.Bind(QStringLiteral("k"), TextOrNull(NumerKSeF));
  q.Execute();
}

const QString KInsert =
    QStringLiteral("insert into dokzal (dok_id, zal_id, numer, ksef_nr) values (:d, :z, :n, :k)");

// The advance entries of a body, read from its elements alone: what stands
// in an entry's amount does not matter here.
QList<TEntry> EntriesOfBody(const QByteArray &Xml)
{
  TXmlParser p;
  p.LoadFromBuffer(Xml);
  QList<TEntry> out;
  TEntry *cur = nullptr;
  QString name;
  while (p.Scan()) {
    switch (p.CurPartType) {
    case TXmlPartType::ptStartTag:
      if (p.CurName == u"FakturaZaliczkowa") {
        out.append(TEntry());
        cur = &out.last();
      }
      name = p.CurName;
      break;
    case TXmlPartType::ptContent:
    case TXmlPartType::ptCData:
      if (!cur)
        break;
      if (name == u"FZ_Numer")
        cur->Numer = p.CurContent;
      else if (name == u"FZ_NrKSeF")
        cur->NumerKSeF = p.CurContent;
      else if (name == u"FZ_ID") {
        bool ok = false;
        const int id = p.CurContent.trimmed().toInt(&ok);
        cur->ZalId = ok ? id : -1;
      }
      break;
    case TXmlPartType::ptEndTag:
      if (p.CurName == u"FakturaZaliczkowa")
        cur = nullptr;
      name.clear();
      break;
    default:
      break;
    }
  }
  return out;
}

} // namespace

void Record(TDbConnection &Connection, const TDokument &Dok)
{
  Remove(Connection, Dok.ID());
  const auto *k = dynamic_cast<const TDokKSeFBase *>(&Dok);
  if (!k || !IsSettlement(Dok.DokTyp()))
    return;
  TDbQuery q(&Connection);
  q.SetSQL(KInsert);
  const TDaneFaZaliczkowychList &list = k->FakturyZaliczkowe();
  for (int i = 0; i < list.Count(); ++i) {
    const TDaneFaZaliczkowej &z = list.GetItem(i);
    Insert(q, Dok.ID(), z.ID, z.NrFaZaliczkowej, z.NrKSeFFaZaliczkowej);
  }
}

void Remove(TDbConnection &Connection, int DokId)
{
  Connection.ExecSQL(QStringLiteral("delete from dokzal where dok_id = :d"),
                     {{QStringLiteral("d"), DokId}});
}

void FillFromBodies(TDbConnection &Connection, const std::function<void(const QString &)> &Log)
{
  TDbQuery q(&Connection);
  q.SetSQL(QStringLiteral("select d.dok_id, d.numer, b.fileblob from dokument d left join "
                          "dokblob b on b.dok_id = d.dok_id where d.dok_typ >= 701 and "
                          "d.dok_typ <= 706 order by d.dok_id"));
  TDbQuery ins(&Connection);
  ins.SetSQL(KInsert);
  for (q.Open(); !q.Eof(); q.Next()) {
    const int id = int(q.AsInteger(0));
    QList<TEntry> entries;
    try {
      const QByteArray blob = q.AsBytes(2);
      if (blob.isEmpty())
        throw Exception(QStringLiteral("brak treści dokumentu"));
      entries = EntriesOfBody(TDokLoader::ZlibInflate(blob));
    } catch (const std::exception &e) {
      if (Log)
        Log(QStringLiteral("Nie odczytano zaliczek rozliczanych dokumentem %1 (ID = %2): %3. "
                           "Zaliczki te mogą być proponowane do rozliczenia ponownie.")
                .arg(q.AsString(1))
                .arg(id)
                .arg(TDokument::ErrorText(e)));
      continue;
    }
    for (const TEntry &e : entries)
      Insert(ins, id, e.ZalId, e.Numer, e.NumerKSeF);
  }
  q.Close();
}

void FillWhenMade(TAppDataModule &App)
{
  TAppDataModule *app = &App;
  App.OnTableMade = [app](TDbConnection &c, const QString &Table) {
    if (Table.compare(KTable, Qt::CaseInsensitive) == 0)
      FillFromBodies(
          c, [app](const QString &text) { app->LogInfo(QStringLiteral("doksettled"), text); });
  };
}

QList<TEntry> Entries(TDbConnection &Connection, int32_t KontrId)
{
  TDbQuery q(&Connection);
  q.SetSQL(QStringLiteral("select z.dok_id, d.numer, coalesce(z.zal_id, -1), z.numer, z.ksef_nr "
                          "from dokzal z "
                          "join dokument d on d.dok_id = z.dok_id where d.dok_typ >= 701 and "
                          "d.dok_typ <= 706") +
           (KontrId > 0 ? QStringLiteral(" and d.kontr_id = :kontr") : QString()) +
           QStringLiteral(" order by d.datawyst, d.dok_id"));
  if (KontrId > 0)
    q.Bind(QStringLiteral("kontr"), KontrId);
  QList<TEntry> out;
  for (q.Open(); !q.Eof(); q.Next())
    out.append(
        {int(q.AsInteger(0)), q.AsString(1), int(q.AsInteger(2)), q.AsString(3), q.AsString(4)});
  q.Close();
  return out;
}

} // namespace doksettled

/*
 * Compares a loaded document with its database row one value at a time, stopping at the first
 * difference, and separately trims certain lines from a text. Row values are first brought to the
 * document's form: dates to a QDate or none, money to the raw integer of Currency. A document that
 * is not a TDokSprzedazy has to match a row without dates, buyer, currency or amount. Nothing here
 * touches the database.
 */
#include "docwindows/dokrowcheck.h"

#include "core/currency.h"
#include "core/dokbuyer.h"
#include "documents/doksprzedazy.h"

#include <QDate>
#include <QRegularExpression>

namespace dokrowcheck {

namespace {

// A text value such as "2024-03-05 00:00:00" is cut to its first ten characters and read as
// 2024-03-05. Text that does not parse gives an invalid date, which compares as no date.
QDate RowDate(const QVariant &v)
{
  if (v.isNull())
    return QDate();
  if (v.typeId() == QMetaType::QString)
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
  return v.toDate();
}

int64_t RowMoney(const QVariant &v)
{
  return v.isNull() ? 0 : Currency::FromDouble(v.toString().toDouble()).Raw();
}

} // namespace

const QStringList &ComparedColumns()
{
  static const QStringList c = {"guid",     "dok_typ", "jezyk",    "numer",  "datawyst",
                                "datasprz", "termin",  "kontr_id", "waluta", "dozaplaty"};
  return c;
}

QString Compare(TDokument &Dok, const QVariantMap &Row)
{
  auto *s = dynamic_cast<TDokSprzedazy *>(&Dok);
  const auto r = [&Row](const char *c) { return Row.value(QLatin1String(c)); };
  // Two missing dates are equal; one missing against one set is a difference.
  const auto same = [](const QDate &a, const QDate &b) {
    return a.isValid() == b.isValid() && (!a.isValid() || a == b);
  };
  if (r("guid").toString() != Dok.GUID())
    return QStringLiteral("Nieprawidłowy GUID.");
  if (r("dok_typ").toInt() != Dok.DokTyp())
    return QStringLiteral("Nieprawidłowy typ dokumentu.");
  if (r("jezyk").toInt() != Dok.Jezyk())
    return QStringLiteral("Nieprawidłowy język.");
  if (r("numer").toString() != Dok.Numer())
    return QStringLiteral("Nieprawidłowy numer.");
  if (!same(RowDate(r("datawyst")), s ? s->DataWyst() : QDate()))
    return QStringLiteral("Nieprawidłowa data wystawienia.");
  if (!same(RowDate(r("datasprz")), s ? s->DataSprz() : QDate()))
    return QStringLiteral("Nieprawidłowa data sprzedaży.");
  if (!same(RowDate(r("termin")), s ? s->TerminPlatnosci() : QDate()))
    return QStringLiteral("Nieprawidłowy termin płatności.");
  if (RowKontrId(r("kontr_id")) != (s ? s->Nabywca().ID() : 0))
    return QStringLiteral("Nieprawidłowy ID nabywcy.");
  if (r("waluta").toString() != (s ? s->Waluta() : QString()))
    return QStringLiteral("Nieprawidłowa waluta.");
  if (RowMoney(r("dozaplaty")) != (s ? s->DoZaplaty().Raw() : 0))
    return QStringLiteral("Nieprawidłowa suma dokumentu.");
  return QString();
}

bool RemoveBankLines(QString &InfoText)
{
  static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
  QStringList lines = InfoText.split(breaks);
  // A text ending in a line break has no empty line after it.
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  bool removed = false;
  // Going backwards keeps the indexes still to visit valid and lets a new last line be tested in
  // turn: from "a", "", "" the line at 2 goes, then the one at 1, which is last by then.
  for (qsizetype i = lines.size() - 1; i >= 0; --i) {
    const QString t = lines[i].trimmed();
    if ((t.isEmpty() && i == lines.size() - 1) || t.startsWith(QLatin1String("ING")) ||
        t.startsWith(QLatin1String("62"))) {
      lines.removeAt(i);
      removed = true;
    }
  }
  // Rewriting also turns the line breaks into CRLF and drops a final one, so a text that lost no
  // line is left as it was.
  if (removed)
    InfoText = lines.join(QStringLiteral("\r\n"));
  return removed;
}

} // namespace dokrowcheck

/*
 * Exports the contractors and goods tables as CSV and moves the VAT rates of goods prices. The
 * exports read with plain queries, build every line in memory and return encoded bytes; they touch
 * no file. Saving is a separate step, with CsvFileName giving the name and WriteFileWhole writing
 * the bytes. The rate change reads first and then updates inside one transaction.
 */
#include "shell/maintools.h"

#include "platform/usertext.h"

#include "core/appdatamodule.h"
#include "core/columntext.h"
#include "core/exception.h"
#include "core/helpers.h"
#include "core/userfile.h"
#include "platform/dblockretry.h"
#include "platform/dbquery.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringEncoder>

#include <cmath>

namespace {

// Passes the same semicolon and CR LF that the exports join fields and lines with, so a change of
// either has to be made in both places.
QString Csv(const QString &v)
{
  return CsvField(v, QStringLiteral(";"), QStringLiteral("\r\n"), true);
}

QString NumberText(const QVariant &v, QChar sep)
{
  if (v.isNull())
    return QString();
  // Fifteen significant digits hide binary noise: 0.1 + 0.2 comes out as 0.3, not
  // 0.30000000000000004. QString::number ignores the locale and writes a point, which is why the
  // separator is put in afterwards.
  QString s = QString::number(v.toDouble(), 'g', 15);
  s.replace(u'.', sep);
  return s;
}

QString DateText(const QVariant &v)
{
  if (v.isNull())
    return QString();
  if (v.typeId() == QMetaType::QDate)
    return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
  if (v.typeId() == QMetaType::QDateTime)
    return v.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
  // A date held as text is cut to its first ten characters: "2024-03-05 12:30:00" gives
  // "2024-03-05".
  return v.toString().left(10);
}

QString PlainText(const QVariant &v)
{
  return v.isNull() ? QString() : v.toString();
}

} // namespace

QByteArray KontrahenciCsv(TDbConnection &c, QChar DecimalSeparator)
{
  // The names stand in the order of the select's columns. The loop below picks formats by
  // position, 11 for rabat and 13 for data, so a column added or moved must be followed in all
  // three places.
  QStringList lines{QStringLiteral("\"ID\";Symbol;Nazwa;Adres;NIP;Osoba;Telefon;Fax;Email;Konto;"
                                   "WWW;Rabat;Uwagi;Data;Termin płatności")};
  TDbQuery q(&c);
  q.SetSQL(QStringLiteral("select kontr_id, symbol, nazwa, adres, nip, osoba, telefon, fax, "
                          "email, konto, stronawww, rabat, uwagi, data, termin from kontrahent "
                          "order by kontr_id"));
  q.Open();
  for (; !q.Eof(); q.Next()) {
    QStringList f;
    for (int i = 0; i < q.FieldCount(); ++i) {
      const QVariant v = q.Field(i);
      f << Csv(i == 11 ? NumberText(v, DecimalSeparator) : i == 13 ? DateText(v) : PlainText(v));
    }
    lines << f.join(u';');
  }
  return EncodeInCodePage(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// Prices are gathered by towar_id first, then joined to the goods in memory. Goods without a price
// still get a line; a price whose towar_id has no goods row is left out.
QByteArray TowaryCsv(TDbConnection &c, QChar DecimalSeparator)
{
  struct TPrice
  {
    // Group holds three finished fields, gross, net and currency, already joined. Its two
    // semicolons keep it from ever being null, so a null string can mark an unused column below.
    QString Opis, Group;
  };
  QHash<qint64, QList<TPrice>> prices;
  {
    TDbQuery p(&c);
    p.SetSQL(QStringLiteral("select towar_id, cena, jestbrutto, stawkavat, waluta, opis from "
                            "tow_cena order by towar_id, cena_id"));
    p.Open();
    for (; !p.Eof(); p.Next()) {
      const Currency cena = TAppDataModule::ToCurrency(p.Field(1));
      const bool brutto = p.Field(2).toInt() != 0;
      const Currency stawka = TAppDataModule::ToCurrency(p.Field(3));
      TPrice r;
      r.Opis = PlainText(p.Field(5)).trimmed();
      r.Group = Csv(TAppDataModule::CenaBrutto(cena, brutto, stawka).ToString(DecimalSeparator)) +
                u';' +
                Csv(TAppDataModule::CenaNetto(cena, brutto, stawka).ToString(DecimalSeparator)) +
                u';' + Csv(PlainText(p.Field(4)));
      prices[p.Field(0).toLongLong()].append(r);
    }
  }

  // Price columns by description (without case), in order of first
  // appearance; a second price of one description takes the next column
  // of that description, made when there is none.
  QStringList columns;
  QStringList lines;
  TDbQuery q(&c);
  q.SetSQL(QStringLiteral("select towar_id, symbol, nazwa, pkwiu, ilosc, `limit`, jm, data from "
                          "towar order by towar_id"));
  q.Open();
  for (; !q.Eof(); q.Next()) {
    QStringList f;
    for (int i = 0; i < q.FieldCount(); ++i) {
      const QVariant v = q.Field(i);
      f << Csv(i == 4 || i == 5 ? NumberText(v, DecimalSeparator)
               : i == 7         ? DateText(v)
                                : PlainText(v));
    }
    QString line = f.join(u';');
    QList<QString> groups; // by column, empty where unused
    const QList<TPrice> own = prices.value(q.Field(0).toLongLong());
    for (const TPrice &p : own) {
      // With columns "detal" and "hurt", goods priced "Detal" and "detal" put the first in column
      // 0; the second finds that taken and adds column 2. Column 1 stays null for this line.
      qsizetype col = -1;
      for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns[i].compare(p.Opis, Qt::CaseInsensitive) == 0 &&
            (i >= groups.size() || groups[i].isNull())) {
          col = i;
          break;
        }
      if (col < 0) {
        columns << p.Opis;
        col = columns.size() - 1;
      }
      while (groups.size() <= col)
        groups << QString();
      groups[col] = p.Group;
    }
    // An unused column still writes three empty fields, so later groups stay under their headings.
    // The line ends at its last used group and may be shorter than the header.
    for (const QString &g : groups)
      line += u';' + (g.isNull() ? QStringLiteral(";;") : g);
    lines << line;
  }
  // Built last, because the columns are known only after all goods are read. Each description
  // heads its gross field and leaves two blank headings for net and currency.
  QString header = QStringLiteral("ID;Symbol;Nazwa;PKWIU;Ilość;Limit;Jednostka miary;Data");
  for (const QString &col : columns)
    header +=
        u';' + Csv(col.isEmpty() ? QStringLiteral("brak opisu ceny") : col) + QStringLiteral(";;");
  lines.prepend(header);
  QStringEncoder enc(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
  return enc(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

QString CsvFileName(const QString &Chosen)
{
  // The chosen name's extension replaced; the dots of a typed number stay.
  return WithFileExtension(Chosen, {QStringLiteral("csv")}, true);
}

void WriteFileWhole(const QString &FileName, const QByteArray &Data)
{
  SaveUserFile(FileName, Data);
}

int KorektaVAT(TDbConnection &c)
{
  struct TChange
  {
    qint64 Id;
    int Rate;
  };
  QList<TChange> changes;
  {
    TDbQuery q(&c);
    q.SetSQL(QStringLiteral("select cena_id, stawkavat from tow_cena order by cena_id"));
    q.Open();
    for (; !q.Eof(); q.Next()) {
      // Rates are stored as fractions and compared in ten-thousandths, rounded because 0.07 *
      // 10000 need not be exactly 700 in a double. So 0.07 becomes 700, then 800, written back as
      // 0.08. No new rate is among the old ones, so a second run finds nothing to change.
      const long long r = std::llround(q.Field(1).toDouble() * 10000);
      const int to = r == 2200 ? 2300 : r == 700 ? 800 : r == 300 ? 500 : 0;
      if (to)
        changes.append({q.Field(0).toLongLong(), to});
    }
  }
  // The list is complete before this and only read here, so running the body again would bind the
  // same rates.
  RunRetryingTransaction(c, [&] {
    TDbQuery u(&c);
    u.SetSQL(QStringLiteral("update tow_cena set stawkavat = :s where cena_id = :id"));
    for (const TChange &ch : changes) {
      u.Bind(QStringLiteral("s"),
             ColumnNumber(QStringLiteral("tow_cena"), QStringLiteral("stawkavat"),
                          Currency::FromRaw(ch.Rate)));
      u.Bind(QStringLiteral("id"), ch.Id);
      u.Execute();
    }
  });
  return int(changes.size());
}

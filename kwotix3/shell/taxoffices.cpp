/*
 * Reads tax offices and countries from text resources on first use, keeps them in static lists and
 * answers lookups by scanning from the front. The lookups go through TaxOffices() or Countries(),
 * so callers need not load anything first. A resource that cannot be opened ends the program
 * through qFatal.
 */
#include "shell/taxoffices.h"

#include <QFile>
#include <QStringList>

namespace {

// Rows of "<field>\t<field>[\t<field>]" from a resource file; lines starting
// with # are comments.
std::vector<QStringList> ReadRows(const QString &path)
{
  std::vector<QStringList> rows;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    qFatal("Resource %s is missing", qPrintable(path));
  for (const QByteArray &raw : f.readAll().split('\n')) {
    // Trimming also removes a carriage return and trailing tabs, so a row with an empty last field
    // counts one field fewer.
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
      continue;
    const QStringList parts = line.split(QLatin1Char('\t'));
    // Rows of any other size are dropped, so r[0] and r[1] exist for every reader of the result.
    if (parts.size() == 2 || parts.size() == 3)
      rows.push_back(parts);
  }
  return rows;
}

std::vector<TTaxOffice> &Offices()
{
  static std::vector<TTaxOffice> list;
  return list;
}

} // namespace

void FillTaxOffices()
{
  if (!Offices().empty())
    return;
  // Without a third field r.value(2) is an empty string, which differs from the mark and leaves
  // the office in the code list.
  for (const QStringList &r : ReadRows(QStringLiteral(":/shell/taxoffices.txt")))
    Offices().push_back({r[1], r[0].toInt(), r.value(2) != u"poza-JPK"});
}

const std::vector<TTaxOffice> &TaxOffices()
{
  FillTaxOffices();
  return Offices();
}

int TaxOfficeCode(int Index)
{
  const auto &l = TaxOffices();
  // The negative test comes first, before Index is cast to an unsigned type.
  return Index < 0 || Index >= int(l.size()) ? 0 : l[size_t(Index)].Code;
}

int TaxOfficeIndex(int Code)
{
  const auto &l = TaxOffices();
  for (size_t i = 0; i < l.size(); ++i)
    if (l[i].Code == Code)
      return int(i);
  return -1;
}

QString TaxOfficeOutsideJPK(int Code)
{
  if (Code <= 0)
    return QString();
  const int i = TaxOfficeIndex(Code);
  // Pads to four digits: 202 becomes "0202".
  const QString code = QStringLiteral("%1").arg(Code, 4, 10, QChar(u'0'));
  if (i < 0)
    return QStringLiteral("Kod urzędu skarbowego %1 nie występuje w urzędowym wykazie kodów "
                          "urzędów skarbowych plików JPK.")
        .arg(code);
  const TTaxOffice &o = TaxOffices()[size_t(i)];
  if (o.InJPKCodeList)
    return QString();
  return QStringLiteral("Urząd skarbowy „%1” (kod %2) nie występuje w urzędowym wykazie kodów "
                        "urzędów skarbowych plików JPK.")
      .arg(o.Name, code);
}

const std::vector<TCountry> &Countries()
{
  static const std::vector<TCountry> list = [] {
    std::vector<TCountry> l;
    for (const QStringList &r : ReadRows(QStringLiteral(":/shell/countries.txt")))
      l.push_back({r[0], r[1]});
    return l;
  }();
  return list;
}

int CountryIndex(const QString &Code)
{
  const auto &l = Countries();
  for (size_t i = 0; i < l.size(); ++i)
    if (l[i].Code.compare(Code, Qt::CaseInsensitive) == 0)
      return int(i);
  return -1;
}

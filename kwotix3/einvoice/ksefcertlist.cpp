/*
 * Keeps certificate records in a text file and brings them into line with the certificates govlink
 * lists. Load empties the list and reads the file; when a client was given and its listing
 * succeeds, it merges the store into the list and writes the file back through Save. The first
 * line of the file holds the default serial number, the later ones one record each, with fields
 * joined by "|". EscapeField and SplitLine undo each other, which lets a field hold bars and line
 * breaks.
 */
#include "einvoice/ksefcertlist.h"

#include "core/datetimeconv.h"
#include "core/exception.h"
#include "core/userfile.h"
#include "einvoice/ksefclient.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <algorithm>

namespace {

// Load reads v[0] to v[13], so this count, the reads there and the columns written by Save have to
// change together.
constexpr int KFields = 14;

} // namespace

TKsefCertList::TKsefCertList(const QString &FilePath, TKsefClient *Console)
    : FPath(FilePath), FConsole(Console)
{
  if (FPath.isEmpty())
    FPath = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/Kwotix/certyfikaty.dat");
  QDir().mkpath(QFileInfo(FPath).absolutePath());
}

QString TKsefCertList::EscapeField(const QString &S)
{
  QString r = S;
  // The tilde goes first. Doubled after the bar, it would also double the new escape sign: "a|b"
  // would end as "a~~|b", which SplitLine cuts into "a~" and "b".
  r.replace(QLatin1Char('~'), QStringLiteral("~~"));
  r.replace(QLatin1Char('|'), QStringLiteral("~|"));
  // A line break would end the entry's line: "~" before a letter never
  // occurs in a written field otherwise, so older files read the same.
  r.replace(QLatin1Char('\r'), QStringLiteral("~r"));
  r.replace(QLatin1Char('\n'), QStringLiteral("~n"));
  return r;
}

QStringList TKsefCertList::SplitLine(const QString &Line)
{
  QStringList fields;
  QString cur;
  for (qsizetype i = 0; i < Line.size(); ++i) {
    const QChar c = Line[i];
    // At the end of the line this is a null character, so a lone last "~" matches no escape and is
    // kept as it stands.
    const QChar next = i + 1 < Line.size() ? Line[i + 1] : QChar();
    if (c == QLatin1Char('~') && (next == QLatin1Char('~') || next == QLatin1Char('|'))) {
      // The extra step of i passes the escaped sign, so it is not taken for a separator: "a~|b|c"
      // gives "a|b" and "c".
      cur += Line[++i];
    } else if (c == QLatin1Char('~') && (next == QLatin1Char('r') || next == QLatin1Char('n'))) {
      cur += next == QLatin1Char('r') ? QLatin1Char('\r') : QLatin1Char('\n');
      ++i;
    } else if (c == QLatin1Char('|')) {
      fields << cur;
      cur.clear();
    } else {
      cur += c;
    }
  }
  // No bar follows the last field. An empty line therefore gives one empty field, not an empty
  // list.
  fields << cur;
  return fields;
}

QString TKsefCertList::FormatDateTime(double V)
{
  return kwdt::DateTimeText(V);
}

double TKsefCertList::ParseDateTime(const QString &S)
{
  const QString t = S.trimmed();
  // The parts are cut from fixed columns, as in "2024-05-01 12:30:00" with its 19 characters;
  // shorter text counts as no date, which is 0.
  if (t.isEmpty() || S.size() < 19)
    return 0;
  // An unreadable month or day becomes 1 and an unreadable time part 0. An unreadable year becomes
  // 0, which QDate does not accept, so the whole result is then 0.
  auto num = [&S](int from, int len, int fallback) {
    bool ok = false;
    const int v = S.mid(from, len).toInt(&ok);
    return ok ? v : fallback;
  };
  const QDate d(num(0, 4, 0), num(5, 2, 1), num(8, 2, 1));
  const int h = num(11, 2, 0), m = num(14, 2, 0), s = num(17, 2, 0);
  if (!d.isValid() || !QTime::isValid(h, m, s))
    return 0;
  return kwdt::FromQDateTime(QDateTime(d, QTime(h, m, s)));
}

void TKsefCertList::Load()
{
  DefaultCertSerialNumber.clear();
  Clear();
  QFile f(FPath);
  if (f.exists() && f.open(QIODevice::ReadOnly)) {
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
      QString line = lines[n];
      // Save ends lines with "\r\n"; left in place, the "\r" would stick to the last field, the
      // key's path.
      if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
      // Handled before the blank-line test, because the first line is empty when no default is
      // set.
      if (n == 0) {
        DefaultCertSerialNumber = SplitLine(line).value(0);
        continue;
      }
      if (line.trimmed().isEmpty())
        continue;
      const QStringList v = SplitLine(line);
      if (v.size() < KFields)
        continue;
      TFileKsefCertListItem r;
      r.certificateSerialNumber = v[0];
      r.commonName = v[1];
      r.lastUseDate = ParseDateTime(v[2]);
      r.name = v[3];
      r.requestDate = ParseDateTime(v[4]);
      r.status = v[5];
      r.subjectIdentifierType = v[6];
      r.subjectIdentifierValue = v[7];
      r.certType = v[8];
      r.validFrom = ParseDateTime(v[9]);
      r.validTo = ParseDateTime(v[10]);
      r.thumbprint = v[11];
      r.certPath = v[12];
      r.keyPath = v[13];
      AddCertificate(r);
    }
  }
  if (!FConsole)
    return;
  FConsole->TaskListWinCerts();
  // Without a listing the records stay as read and nothing is written; merging a failed answer
  // could drop entries that are still installed.
  if (!FConsole->Parser().Response.Success)
    return;
  MergeStore(FConsole->Parser().WinCertificates);
  Save();
}

void TKsefCertList::MergeStore(const QList<TWinCertItem> &Store)
{
  for (const TWinCertItem &w : Store) {
    const int i = FindByCertSerialNumber(w.certificateSerialNumber);
    TKsefCertItem *e = nullptr;
    if (i < 0) {
      auto item = std::make_shared<TKsefCertItem>();
      item->certificateSerialNumber = w.certificateSerialNumber;
      item->status = QStringLiteral("Active");
      FList.append(item);
      e = item.get();
    } else {
      e = FList[i].get();
    }
    // Only what the store knows is overwritten. An entry already in the list keeps its status,
    // type, request and last use dates, and both paths.
    e->commonName = w.commonName;
    e->name = w.name;
    e->validFrom = w.validFrom;
    e->validTo = w.validTo;
    e->subjectIdentifierType = w.subjectIdentifierType;
    e->subjectIdentifierValue = w.subjectIdentifierValue;
    e->thumbprint = w.thumbprint;
  }
  // Runs backwards, since removeAt shifts the later entries down and a forward loop would skip one
  // after a removal.
  for (qsizetype i = FList.size() - 1; i >= 0; --i) {
    const QString &sn = FList[i]->certificateSerialNumber;
    const bool inStore = std::any_of(Store.begin(), Store.end(), [&sn](const TWinCertItem &w) {
      return w.certificateSerialNumber == sn;
    });
    if (!inStore)
      FList.removeAt(i);
  }
}

void TKsefCertList::Save()
{
  QString text = EscapeField(DefaultCertSerialNumber) + QStringLiteral("\r\n");
  for (const auto &e : FList) {
    const QStringList v{EscapeField(e->certificateSerialNumber),
                        EscapeField(e->commonName),
                        FormatDateTime(e->lastUseDate),
                        EscapeField(e->name),
                        FormatDateTime(e->requestDate),
                        EscapeField(e->status),
                        EscapeField(e->subjectIdentifierType),
                        EscapeField(e->subjectIdentifierValue),
                        EscapeField(e->certType),
                        FormatDateTime(e->validFrom),
                        FormatDateTime(e->validTo),
                        EscapeField(e->thumbprint),
                        EscapeField(e->certPath),
                        EscapeField(e->keyPath)};
    text += v.join(QLatin1Char('|')) + QStringLiteral("\r\n");
  }
  // A failed write leaves the old file whole.
  try {
    SaveUserFile(FPath, text.toUtf8());
  } catch (const Exception &e) {
    throw Exception(QStringLiteral("Błąd zapisu pliku certyfikatów: ") + e.Message());
  }
}

void TKsefCertList::AddCertificate(const TFileKsefCertListItem &Item)
{
  FList.append(std::make_shared<TKsefCertItem>(Item));
}

void TKsefCertList::AddCertificate(const TKsefCertListItem &Item, const QString &Cert,
                                   const QString &Key)
{
  TFileKsefCertListItem r;
  // Fills the service's part only. The thumbprint stays empty until MergeStore finds the same
  // serial number in the store.
  static_cast<TKsefCertListItem &>(r) = Item;
  r.certPath = Cert;
  r.keyPath = Key;
  AddCertificate(r);
}

void TKsefCertList::DeleteCertificate(int Index)
{
  if (Index >= 0 && Index < FList.size())
    FList.removeAt(Index);
}

TKsefCertItem *TKsefCertList::GetItemObject(int Index)
{
  // The list keeps ownership: the pointer is good only while the entry stays in it, so not past
  // Clear, Load or a deletion.
  return Index >= 0 && Index < FList.size() ? FList[Index].get() : nullptr;
}

void TKsefCertList::Clear()
{
  FList.clear();
}

int TKsefCertList::FindByCertSerialNumber(const QString &CertSerialNumber) const
{
  for (qsizetype i = 0; i < FList.size(); ++i)
    if (FList[i]->certificateSerialNumber == CertSerialNumber)
      return int(i);
  return -1;
}

QString KsefCertStatusLabel(const QString &Status)
{
  static const QHash<QString, QString> labels{
      {QStringLiteral("Active"), QStringLiteral("Aktywny")},
      {QStringLiteral("Blocked"), QStringLiteral("Zablokowany")},
      {QStringLiteral("Expired"), QStringLiteral("Wygasły")},
      {QStringLiteral("Revoked"), QStringLiteral("Unieważniony")}};
  return labels.value(Status, Status);
}

/*
 * Loads the key=value texts of the print languages and copies one language at a time into the
 * shared PrintTexts record. LoadLangFiles merges each shipped file with its override into a
 * TLangList and stores it in LangLists; SetLangTexts then fills the record through the KeyFields
 * table. Loading alone does not touch the record, so SetLangTexts must run after it for new texts
 * to show. Version numbers on the lists tell SetLangTexts when its own cached copies are out of
 * date.
 */
#include "documents/langtexts.h"

#include "documents/documenterror.h"
#include "platform/usertext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtDebug>

#include <algorithm>

namespace {

// Ties a key's spelling in the files to the TPrintTexts member that holds its text, so lookup,
// listing and filling all run over one table.
struct TKeyField
{
  const char *Key;
  QString TPrintTexts::*Field;
  bool Table; // from the table list (the foreign list of a two-language variant)
};

// The macros make the key text and the member pointer from the same word, so the two cannot drift
// apart.
#define OWN(k)                                                                                     \
  TKeyField                                                                                        \
  {                                                                                                \
#k, &TPrintTexts::k, false                                                                     \
  }
#define TAB(k)                                                                                     \
  TKeyField                                                                                        \
  {                                                                                                \
#k, &TPrintTexts::k, true                                                                      \
  }

// A new text field of TPrintTexts needs a row here, or SetLangTexts leaves it unfilled and ByKey
// does not find it. The order of rows is the order Keys returns.
const TKeyField KeyFields[] = {
    OWN(Oryginal),
    OWN(Kopia),
    OWN(Tlumaczenie),
    OWN(Waluta),
    OWN(Kurs),
    OWN(TabelaWalut),
    OWN(Sprzedawca),
    OWN(Nabywca),
    OWN(Odbiorca),
    OWN(Nip),

    TAB(Lp),
    TAB(Symbol),
    TAB(Nazwa),
    TAB(WZ),
    TAB(PKWIU),
    TAB(JM),
    TAB(Ilosc),
    TAB(Rabat),
    TAB(CenaN),
    TAB(WartoscN),
    TAB(CenaB),
    TAB(WartoscB),
    TAB(CenaNRab),
    TAB(CenaBRab),
    TAB(PodatekVat),
    TAB(StawkaVat),
    TAB(KwotaVat),
    TAB(CenaJ),
    TAB(CenaJRab),
    TAB(Wartosc),
    TAB(Zwoln),
    TAB(NiePodlega),
    TAB(WedlugStawki),
    TAB(ObrotNetto),
    TAB(ObrotBrutto),
    TAB(Razem),

    OWN(Miejsce),
    OWN(DataWyst),
    OWN(DataSprz),
    OWN(DataZakDostawy),
    OWN(Dokument),
    OWN(Kosztorys),
    OWN(Zamowienie),
    OWN(Paragon),
    OWN(Faktura),
    OWN(FakturaZal),
    OWN(FakturaRoz),
    OWN(FakturaPF),
    OWN(FakturaPFMar),
    OWN(NotaKsiegowa),
    OWN(UmowaKS),
    OWN(FakturaVat),
    OWN(FakturaMP),
    OWN(FakturaMarza),
    OWN(FakturaMarzaMP),
    OWN(FakturaWewn),
    OWN(FakturaWewnMP),
    OWN(MetodaKasowa),
    OWN(OdwrotneObciaz),
    OWN(SprzedWysylkowa),
    OWN(MechPodzielPlat),
    OWN(PowiazNabSprz),
    OWN(PmBiuraPodr),
    OWN(PmTowaryUzyw),
    OWN(PmDzielaSztuki),
    OWN(PmPrzedmKolekc),
    OWN(Rachunek),
    OWN(FakturaKor),
    OWN(FakturaKorMP),
    OWN(RachunekKor),
    OWN(NotaKor),
    OWN(Dotyczy),

    TAB(TabelaTowarow),
    TAB(Bylo),
    TAB(PowinnoByc),
    TAB(UwagaVATUE),
    TAB(DoZaplaty),
    TAB(DoZwrotu),
    TAB(KwotaZaliczki),
    TAB(DoZaplCenyBrutto),
    TAB(PozDoZapl),
    TAB(Slownie),
    TAB(PodsumKorekty),
    TAB(Roznica),
    TAB(PrzedKorekta),
    TAB(FormaPl),
    TAB(Zaplacono),
    TAB(TerminPl),
    TAB(KontoBankowe),

    OWN(Wystawil),
    OWN(Odebral),
    OWN(PodpisPiecz),
    OWN(Podpis),
    OWN(Uwagi),
    OWN(NumerZamow),
    OWN(Strona),
    OWN(Stopka),

    TAB(KwotaObc),
    TAB(KwotaUzn),
    TAB(Tresc),
    TAB(NKInfo),
    TAB(GlownyKsiegowy),

    OWN(Nadawca),
    OWN(Adresat),
    OWN(NumerKSeF),
    OWN(PodstawaZwoln),
};

#undef OWN
#undef TAB

// Compares with regard to case, unlike TLangList, which folds its keys: "lp" finds nothing here
// though a list would find it.
const TKeyField *FindKey(QStringView key)
{
  for (const TKeyField &k : KeyFields)
    if (key == QLatin1String(k.Key))
      return &k;
  return nullptr;
}

// Both arrays run parallel by language index. An odd index is a two-language variant and the next
// index is its foreign language alone, which the index + 1 steps below rely on.
const char *const FileCodes[LangCount] = {"PL", "DEPL", "DE", "ENPL", "EN", "FRPL", "FR"};
const char *const Codes[LangCount] = {"PL", "DE", "DE", "EN", "EN", "FR", "FR"};

// The key of a line: the text before its first "="; null for a line
// without one.
QString LineKey(const QString &line)
{
  // A line such as "=x" gives an empty key that is not null, so callers can tell it from a line
  // without "=".
  const qsizetype eq = line.indexOf(u'=');
  return eq < 0 ? QString() : line.left(eq);
}

QString IndexKey(const QString &key)
{
  return key.toUpper();
}

} // namespace

QString LangFileCode(int index)
{
  return index >= 0 && index < LangCount ? QString::fromLatin1(FileCodes[index]) : QString();
}

QString LangCode(int index)
{
  return index >= 0 && index < LangCount ? QString::fromLatin1(Codes[index]) : QString();
}

bool IsBilingualLang(int index)
{
  return index > 0 && index < LangCount && index % 2 == 1;
}

void TLangList::SetLines(const QStringList &lines)
{
  FLines = lines;
  Reindex();
}

// One counter serves all lists, so two lists filled separately never share a number, and an equal
// version means equal lines. It starts at 0, the version of a list not yet filled.
static uint64_t LastLangListVersion = 0;

void TLangList::Clear()
{
  FLines.clear();
  FIndex.clear();
  FVersion = ++LastLangListVersion;
}

// Must run after each change of FLines: the index holds line positions, which any removal,
// insertion or sort makes stale.
void TLangList::Reindex()
{
  FVersion = ++LastLangListVersion;
  FIndex.clear();
  // The first line of a key wins: walk backwards so earlier lines overwrite.
  for (qsizetype i = FLines.size() - 1; i >= 0; --i) {
    const QString key = LineKey(FLines[i]);
    if (!key.isNull())
      FIndex[IndexKey(key)] = i;
  }
}

QString TLangList::Value(const QString &key) const
{
  const auto it = FIndex.constFind(IndexKey(key));
  if (it == FIndex.constEnd())
    return {};
  const QString &line = FLines[*it];
  // Cuts at the first "=" only, so "Uwagi=a=b" gives "a=b".
  return line.mid(line.indexOf(u'=') + 1);
}

bool TLangList::HasKey(const QString &key) const
{
  return FIndex.contains(IndexKey(key));
}

void TLangList::SetValue(const QString &key, const QString &value)
{
  const QString ikey = IndexKey(key);
  bool found = false;
  // Walks backwards so that removing a line does not shift those still to be visited.
  for (qsizetype i = FLines.size() - 1; i >= 0; --i) {
    const QString k = LineKey(FLines[i]);
    if (k.isNull() || IndexKey(k) != ikey)
      continue;
    if (value.isEmpty())
      FLines.removeAt(i);
    else {
      // Keeps the key as the line spells it: setting "LP" to "Nr" turns "Lp=No" into "Lp=Nr".
      FLines[i] = k + u'=' + value;
      found = true;
    }
  }
  if (!found && !value.isEmpty())
    FLines.append(key + u'=' + value);
  Reindex();
}

void TLangList::Sort()
{
  // Compares whole lines, value included, so of two lines with the same key the one with the lower
  // value comes first and then wins in Reindex.
  std::stable_sort(FLines.begin(), FLines.end(), [](const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  Reindex();
}

QString TPrintTexts::ByKey(QStringView key) const
{
  const TKeyField *k = FindKey(key);
  return k ? this->*(k->Field) : QString();
}

QStringList TPrintTexts::Keys()
{
  QStringList keys;
  for (const TKeyField &k : KeyFields)
    keys.append(QString::fromLatin1(k.Key));
  return keys;
}

bool TPrintTexts::IsTableKey(QStringView key)
{
  const TKeyField *k = FindKey(key);
  return k && k->Table;
}

std::array<TLangList, LangCount> &LangLists()
{
  static std::array<TLangList, LangCount> lists;
  return lists;
}

QString LangListValue(int index, const QString &key)
{
  if (index < 0 || index >= LangCount)
    return {};
  return LangLists()[index].Value(key);
}

QString LangText(const QString &key, int index)
{
  // Index 1 (DEPL) reads list 2 (DE). A bad index passes through unchanged and LangListValue
  // answers it with an empty text.
  return LangListValue(IsBilingualLang(index) ? index + 1 : index, key);
}

TPrintTexts &PrintTexts()
{
  static TPrintTexts texts;
  return texts;
}

QStringList ReadLangFileLines(const QString &path)
{
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw EDocumentError(
        QStringLiteral("Nie można odczytać pliku %1: %2").arg(path, f.errorString()));
  const QByteArray data = f.readAll();
  // readAll does not report a failure in its result, so the error state is checked before the data
  // is used.
  if (f.error() != QFileDevice::NoError)
    throw EDocumentError(
        QStringLiteral("Nie można odczytać pliku %1: %2").arg(path, f.errorString()));

  // Files written on Linux are UTF-8; older ones come in the Windows code
  // page of Polish.
  const QString text = DecodeUserText(data);
  // The CR LF pair stands first in the pattern, so it counts as one break and not as two with an
  // empty line between.
  QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  // A final line break leaves an empty last piece that is no line of the file; an empty file thus
  // gives no lines.
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

void LoadLangFiles(const QString &appFolder, const QString &userLangFolder,
                   const TLangErrorHandler &onError)
{
  for (int i = 0; i < LangCount; ++i) {
    const QString name = LangFileCode(i) + QStringLiteral(".lang.txt");
    QString inUse = userLangFolder;
    try {
      QDir().mkpath(userLangFolder);
      const QDir over(userLangFolder);
      QString overFile;
      // A file with the plain name goes before one with the "user." prefix; when both exist, the
      // second is not read.
      if (QFileInfo::exists(over.filePath(name)))
        overFile = over.filePath(name);
      else if (QFileInfo::exists(over.filePath(QStringLiteral("user.") + name)))
        overFile = over.filePath(QStringLiteral("user.") + name);

      const QString mainFile = QDir(appFolder).filePath(name);
      // inUse follows the file being worked on, so that the message below names the one that
      // failed.
      inUse = mainFile;
      if (!QFileInfo::exists(mainFile))
        throw EDocumentError(QStringLiteral("Brak pliku językowego ") + mainFile);
      // The merge happens in a local list, so a failure in either file leaves the stored list
      // untouched.
      TLangList list;
      list.SetLines(ReadLangFileLines(mainFile));

      if (!overFile.isEmpty()) {
        inUse = overFile;
        for (const QString &line : ReadLangFileLines(overFile)) {
          const QString key = LineKey(line);
          // Skips lines without "=" and lines that begin with it.
          if (key.isEmpty())
            continue;
          // An override line with nothing after "=" removes the shipped key, because SetValue
          // treats an empty value so.
          list.SetValue(key, line.mid(key.size() + 1));
        }
      }
      list.Sort();
      // The copy brings its new version along, which makes SetLangTexts read this language again.
      LangLists()[i] = list;
    } catch (const std::exception &) {
      const QString msg = QStringLiteral("Nie można załadować pliku językowego: \n") + inUse;
      if (onError)
        onError(msg);
      else
        qWarning().noquote() << msg;
    }
  }
}

void SetLangTexts(int index)
{
  if (index < 0 || index >= LangCount)
    index = 0;
  const TLangList &own = LangLists()[index];
  // For index 3 (ENPL) the own texts come from list 3 and the table texts from list 4; for a
  // single language both are the same list.
  const TLangList &table = LangLists()[IsBilingualLang(index) ? index + 1 : index];
  TPrintTexts &t = PrintTexts();
  // The texts of each language are read from its lists once for as long as
  // the lists stay as they are: printouts switch languages for parts of a page.
  struct TRead
  {
    uint64_t Own = 0, Table = 0;
    // Needed beside the versions: lists never filled have version 0 too, and would pass for
    // already read.
    bool Valid = false;
    TPrintTexts Texts;
  };
  static std::array<TRead, LangCount> read;
  TRead &r = read[size_t(index)];
  if (!r.Valid || r.Own != own.Version() || r.Table != table.Version()) {
    for (const TKeyField &k : KeyFields)
      r.Texts.*(k.Field) = (k.Table ? table : own).Value(QString::fromLatin1(k.Key));
    // A file line cannot hold a line break, so the text writes it as a backslash and "n". Done on
    // the cached copy, once per read.
    r.Texts.DataZakDostawy.replace(QStringLiteral("\\n"), QStringLiteral("\r\n"));
    r.Own = own.Version();
    r.Table = table.Version();
    r.Valid = true;
  }
  for (const TKeyField &k : KeyFields)
    t.*(k.Field) = r.Texts.*(k.Field);
  // Not in KeyFields, so the column heads are put together again after each switch of language.
  t.SummaryColumns = {t.WedlugStawki, t.ObrotNetto, t.KwotaVat, t.ObrotBrutto};
  t.LangIndex = index;
}

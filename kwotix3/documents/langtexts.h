#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

// Print-language texts: the labels, titles and words of printouts in seven
// languages, read from "<code>.lang.txt" files of key=value lines in the
// program folder, each optionally overridden from the "lang" folder of the
// user's data folder.

constexpr int LangCount = 7;

// File code of a language index ("PL", "DEPL", "DE", "ENPL", "EN", "FRPL",
// "FR"); empty outside 0..6.
QString LangFileCode(int index);
// Language code: "PL", "DE", "EN" or "FR"; empty outside 0..6.
QString LangCode(int index);
// The odd indexes 1, 3, 5: Polish together with the language that follows.
bool IsBilingualLang(int index);

// One language's lines. Keys are looked up without regard to case; when a
// key is present twice, the line that sorts first gives the value.
class TLangList
{
public:
  const QStringList &Lines() const { return FLines; }
  void SetLines(const QStringList &lines);
  int Count() const { return FLines.size(); }
  // The value of a key; empty when missing.
  QString Value(const QString &key) const;
  bool HasKey(const QString &key) const;
  // Sets the value of every line of that key (appends a line when missing);
  // an empty value removes the key.
  void SetValue(const QString &key, const QString &value);
  // Sorts by whole line without regard to case.
  void Sort();
  void Clear();
  // Changes with every change of the lines; a copy keeps it with them.
  uint64_t Version() const { return FVersion; }

private:
  void Reindex();
  uint64_t FVersion = 0;
  QStringList FLines;
  QHash<QString, qsizetype> FIndex; // upper-cased key -> first line
};

// The current print texts, one field per key, from the language last put in
// force by SetLangTexts. The title and own-label keys come from the
// language's own list; the line-table and totals keys from the foreign list
// for a two-language variant.
struct TPrintTexts
{
  QString Oryginal, Kopia, Tlumaczenie, Waluta, Kurs, TabelaWalut, Sprzedawca, Nabywca, Odbiorca,
      Nip;
  QString Lp, Symbol, Nazwa, WZ, PKWIU, JM, Ilosc, Rabat, CenaN, WartoscN, CenaB, WartoscB,
      CenaNRab, CenaBRab, PodatekVat, StawkaVat, KwotaVat, CenaJ, CenaJRab, Wartosc, Zwoln,
      NiePodlega, WedlugStawki, ObrotNetto, ObrotBrutto, Razem;
  QString Miejsce, DataWyst, DataSprz, DataZakDostawy, Dokument, Kosztorys, Zamowienie, Paragon,
      Faktura, FakturaZal, FakturaRoz, FakturaPF, FakturaPFMar, NotaKsiegowa, UmowaKS, FakturaVat,
      FakturaMP, FakturaMarza, FakturaMarzaMP, FakturaWewn, FakturaWewnMP, MetodaKasowa,
      OdwrotneObciaz, SprzedWysylkowa, MechPodzielPlat, PowiazNabSprz, PmBiuraPodr, PmTowaryUzyw,
      PmDzielaSztuki, PmPrzedmKolekc, Rachunek, FakturaKor, FakturaKorMP, RachunekKor, NotaKor,
      Dotyczy;
  QString TabelaTowarow, Bylo, PowinnoByc, UwagaVATUE, DoZaplaty, DoZwrotu, KwotaZaliczki,
      DoZaplCenyBrutto, PozDoZapl, Slownie, PodsumKorekty, Roznica, PrzedKorekta, FormaPl,
      Zaplacono, TerminPl, KontoBankowe;
  QString Wystawil, Odebral, PodpisPiecz, Podpis, Uwagi, NumerZamow, Strona, Stopka;
  QString KwotaObc, KwotaUzn, Tresc, NKInfo, GlownyKsiegowy;
  QString Nadawca, Adresat, NumerKSeF, PodstawaZwoln;

  // Column heads of the VAT summary: WedlugStawki, ObrotNetto, KwotaVat,
  // ObrotBrutto.
  std::array<QString, 4> SummaryColumns;
  int LangIndex = 0;

  // The field of a key (exact spelling of the field name); empty for an
  // unknown key.
  QString ByKey(QStringView key) const;
  // Every key, in record order.
  static QStringList Keys();
  // Whether a key's text comes from the table list.
  static bool IsTableKey(QStringView key);
};

// Reports a language file that could not be loaded; the shell shows it in an
// error message box. Unset: the report goes to the Qt log.
using TLangErrorHandler = std::function<void(const QString &message)>;

// The seven lists of the process (GUI thread only).
std::array<TLangList, LangCount> &LangLists();
// The value of a key in a language's list; empty for a bad index.
QString LangListValue(int index, const QString &key);
// The value in the list printouts label a language with: the foreign list
// for a two-language variant.
QString LangText(const QString &key, int index);

// Loads the seven lists. appFolder holds the shipped files; userLangFolder
// is the "lang" folder of the data folder (created when missing). A language
// that fails is reported through onError and keeps what it had; the others
// load.
void LoadLangFiles(const QString &appFolder, const QString &userLangFolder,
                   const TLangErrorHandler &onError = {});

// Reads a text file as the language files are read: a byte-order mark picks
// UTF-8 or UTF-16; without one the text is UTF-8 when it is valid UTF-8,
// otherwise the Polish Windows code page. Throws EDocumentError when the file
// cannot be read.
QStringList ReadLangFileLines(const QString &path);

// The current print texts.
TPrintTexts &PrintTexts();
// Copies the texts of a language (0..6) into PrintTexts.
void SetLangTexts(int index);

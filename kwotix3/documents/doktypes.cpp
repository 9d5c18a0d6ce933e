/*
 * Keeps one constant table that ties each document type code to its class, names, prefix and title
 * key, and answers questions about codes. Lookups go through FindRow; to build a document, a
 * caller takes the class from DokTypeClass and hands it to CreateDokOfClass, which calls the row's
 * create function or throws. The kinds of document are told apart by code alone, through fixed
 * ranges, switch lists and a second table of variant families. A new code therefore needs a row
 * and also a look at each of those tests, because they do not read the row table.
 */
#include "documents/doktypes.h"

#include "documents/documenterror.h"
#include "documents/dokkorekta.h"
#include "documents/dokksefkorekta.h"
#include "documents/dokksefproforma.h"
#include "documents/doknotaksiegowa.h"
#include "documents/dokproste.h"
#include "documents/dokument.h"
#include "documents/langtexts.h"

#include <array>

namespace {

// Rows are filled by position, so the field order must match the table. Names are UTF-16 because
// they hold Polish letters; TitleKey is Latin-1 and serves as a lookup key, not as text to show.
struct TDokTypeRow
{
  int32_t Typ;
  TDokClass Class; // ClassName null: no class through the factory
  const char16_t *Name;
  const char16_t *NewCaption;
  const char16_t *Prefix;
  const char *TitleKey;
};

// Classes are linked in by giving their row a create function, e.g.
// {"TDokFakturaVAT", false, 30, &NewDok<TDokFakturaVAT>}.
template <class T> std::unique_ptr<TDokument> NewDok()
{
  return std::make_unique<T>();
}

#define CLS(name, typ)                                                                             \
  TDokClass                                                                                        \
  {                                                                                                \
    name, false, typ, nullptr                                                                      \
  }
// Takes the class name from the identifier itself: KIND(TDokParagon, 10) holds the name
// "TDokParagon", code 10 and a create function for that class. The row gives the code once more in
// front, and both have to be the same number.
#define KIND(cls, typ)                                                                             \
  TDokClass                                                                                        \
  {                                                                                                \
#cls, false, typ, &NewDok < cls>                                                               \
  }
#define ABSTRACT(name)                                                                             \
  TDokClass                                                                                        \
  {                                                                                                \
    name, true, 0, nullptr                                                                         \
  }
// For a code that has names but cannot be created: for 507 DokTypeName answers, while DokTypeClass
// gives null.
#define NOCLASS                                                                                    \
  TDokClass                                                                                        \
  {                                                                                                \
    nullptr, false, 0, nullptr                                                                     \
  }

// The codes have gaps and are searched one by one; the first match wins, so a repeated code would
// hide the later row. Title keys and prefixes do repeat (30, 31 and 35 share FakturaVat), so
// neither identifies a type.
const TDokTypeRow Rows[] = {
    {0, ABSTRACT("TDokSprzedazy"), u"Dokument", u"Nowy dokument", u"D", "Dokument"},
    {1, KIND(TDokKosztorys, 1), u"Kosztorys", u"Nowy kosztorys", u"K", "Kosztorys"},
    {2, KIND(TDokZamowienie, 2), u"Zamówienie", u"Nowe zamówienie", u"Z", "Zamowienie"},
    {3, KIND(TDokKosztorysNoVat, 3), u"Kosztorys", u"Nowy kosztorys", u"K", "Kosztorys"},
    {10, KIND(TDokParagon, 10), u"Paragon", u"Nowy paragon", u"P", "Paragon"},
    {11, KIND(TDokParagonNoVat, 11), u"Paragon", u"Nowy paragon", u"P", "Paragon"},
    {20, KIND(TDokRachunek, 20), u"Rachunek", u"Nowy rachunek", u"R", "Rachunek"},
    {22, KIND(TDokFakturaNoVat, 22), u"Faktura", u"Nowa faktura", u"F", "Faktura"},
    {30, KIND(TDokFakturaVAT, 30), u"Faktura", u"Nowa faktura", u"F", "FakturaVat"},
    {31, KIND(TDokFakturaVATUE, 31), u"Faktura UE", u"Nowa faktura UE", u"FEU", "FakturaVat"},
    {32, KIND(TDokFakturaMarza, 32), u"Faktura marża", u"Nowa faktura marża", u"FM",
     "FakturaMarza"},
    {34, KIND(TDokFakturaWewn, 34), u"Faktura wewnętrzna", u"Nowa faktura wewnętrzna", u"FW",
     "FakturaWewn"},
    {35, KIND(TDokFakturaVATMOSS, 35), u"Faktura MOSS", u"Nowa faktura MOSS", u"FMS", "FakturaVat"},
    {40, KIND(TDokFakturaPF, 40), u"Faktura pro forma", u"Nowa faktura pro forma", u"PF",
     "FakturaPF"},
    {41, KIND(TDokFakturaPFNoVat, 41), u"Faktura pro forma", u"Nowa faktura pro forma", u"PF",
     "FakturaPF"},
    {42, KIND(TDokFakturaPFMar, 42), u"Faktura marża pro forma", u"Nowa faktura marża pro forma",
     u"PFM", "FakturaPFMar"},
    {50, KIND(TDokNotaKsiegowa, 50), u"Nota księgowa", u"Nowa nota księgowa", u"NKS",
     "NotaKsiegowa"},
    {60, KIND(TDokUmowaKS, 60), u"Umowa kupna-sprzedaży", u"Nowa umowa kupna-sprzedaży", u"UKS",
     "UmowaKS"},
    {199, KIND(TDokTymWZ, 199), u"WZ", u"Nowe WZ", u"WZ", "WZ"},
    {220, KIND(TDokRachunekKor, 220), u"Rachunek korygujący", u"Nowy rachunek korygujący", u"RK",
     "RachunekKor"},
    {230, KIND(TDokFakturaKor, 230), u"Faktura korygująca", u"Nowa faktura korygująca", u"FK",
     "FakturaKor"},
    {231, KIND(TDokFakturaUeKor, 231), u"Faktura korygująca", u"Nowa faktura korygująca", u"FK",
     "FakturaKor"},
    {232, KIND(TDokFakturaMarzaKor, 232), u"Faktura korygująca (marża)",
     u"Nowa faktura korygująca (marża)", u"FKM", "FakturaKor"},
    {233, KIND(TDokFakturaNoVatKor, 233), u"Faktura korygująca", u"Nowa faktura korygująca", u"FK",
     "FakturaKor"},
    {235, KIND(TDokFakturaMOSSKor, 235), u"Faktura korygująca", u"Nowa faktura korygująca", u"FK",
     "FakturaKor"},
    {501, KIND(TDokKSeFFakturaKrajowa, 501), u"Faktura", u"Nowa faktura", u"F", "Faktura"},
    {502, KIND(TDokKSeFFakturaWDT, 502), u"Faktura WDT", u"Nowa faktura WDT", u"FWDT", "Faktura"},
    {503, KIND(TDokKSeFFakturaEksport, 503), u"Faktura eksportowa", u"Nowa faktura eksportowa",
     u"FEX", "Faktura"},
    {504, KIND(TDokKSeFFakturaOSS, 504), u"Faktura OSS", u"Nowa faktura OSS", u"FOSS", "Faktura"},
    {505, KIND(TDokKSeFFakturaMarza, 505), u"Faktura marża", u"Nowa faktura marża", u"FM",
     "FakturaMarza"},
    {506, KIND(TDokKSeFFakturaSUPTK, 506), u"Faktura ŚUPTK", u"Nowa faktura poza terytorium",
     u"SUPTK", "Faktura"},
    {507, NOCLASS, u"Faktura import usług", u"Nowa faktura import usług", u"FIU", "Faktura"},
    {550, KIND(TDokKSeFKorekta, 550), u"Faktura korygująca", u"Nowa faktura korygująca", u"FK",
     "FakturaKor"},
    {551, KIND(TDokKSeFKorektaZal, 551), u"Faktura zaliczkowa korygująca",
     u"Nowa faktura zaliczkowa korygująca", u"FKZ", "FakturaKor"},
    {552, KIND(TDokKSeFKorektaRoz, 552), u"Faktura rozliczeniowa korygująca",
     u"Nowa faktura rozliczająca korygująca", u"FKR", "FakturaKor"},
    {601, KIND(TDokKSeFFakturaPFKrajowa, 601), u"Pro forma", u"Nowa pro forma", u"PF", "FakturaPF"},
    {602, KIND(TDokKSeFFakturaPFWDT, 602), u"Pro forma WDT", u"Nowa pro forma WDT", u"PFWDT",
     "FakturaPF"},
    {603, KIND(TDokKSeFFakturaPFEksport, 603), u"Pro forma eksportowa",
     u"Nowa pro forma eksportowa", u"PFEX", "FakturaPF"},
    {604, KIND(TDokKSeFFakturaPFOSS, 604), u"Pro forma OSS", u"Nowa pro forma OSS", u"PFOSS",
     "FakturaPF"},
    {605, KIND(TDokKSeFFakturaPFMarza, 605), u"Pro forma marża", u"Nowa pro forma marża", u"PFM",
     "FakturaPFMar"},
    {606, KIND(TDokKSeFFakturaPFSUPTK, 606), u"Pro forma ŚUPTK", u"Nowa pro forma ŚUPTK",
     u"PFSUPTK", "FakturaPF"},
    {651, KIND(TDokKSeFFakturaZalKrajowa, 651), u"Faktura zaliczkowa", u"Nowa faktura zaliczkowa",
     u"FZ", "FakturaZal"},
    {652, KIND(TDokKSeFFakturaZalWDT, 652), u"Faktura zaliczkowa WDT",
     u"Nowa faktura zaliczkowa WDT", u"FZWDT", "FakturaZal"},
    {653, KIND(TDokKSeFFakturaZalEksport, 653), u"Faktura zaliczkowa eksportowa",
     u"Nowa faktura zaliczkowa eksportowa", u"FZEX", "FakturaZal"},
    {654, KIND(TDokKSeFFakturaZalOSS, 654), u"Faktura zaliczkowa OSS",
     u"Nowa faktura zaliczkowa OSS", u"FZOSS", "FakturaZal"},
    {655, KIND(TDokKSeFFakturaZalMarza, 655), u"Faktura zaliczkowa marża",
     u"Nowa faktura zaliczkowa marża", u"FZM", "FakturaZal"},
    {656, KIND(TDokKSeFFakturaZalSUPTK, 656), u"Faktura zaliczkowa ŚUPTK",
     u"Nowa faktura zaliczkowa ŚUPTK", u"FZSUPTK", "FakturaZal"},
    {701, KIND(TDokKSeFFakturaRozKrajowa, 701), u"Faktura rozliczeniowa",
     u"Nowa faktura rozliczeniowa", u"FR", "FakturaRoz"},
    {702, KIND(TDokKSeFFakturaRozWDT, 702), u"Faktura rozliczeniowa WDT",
     u"Nowa faktura rozliczeniowa WDT", u"FRWDT", "FakturaRoz"},
    {703, KIND(TDokKSeFFakturaRozEksport, 703), u"Faktura rozliczeniowa eksportowa",
     u"Nowa faktura rozliczeniowa eksportowa", u"FREX", "FakturaRoz"},
    {704, KIND(TDokKSeFFakturaRozOSS, 704), u"Faktura rozliczeniowa OSS",
     u"Nowa faktura rozliczeniowa OSS", u"FROSS", "FakturaRoz"},
    {705, KIND(TDokKSeFFakturaRozMarza, 705), u"Faktura rozliczeniowa marża",
     u"Nowa faktura rozliczeniowa marża", u"FRM", "FakturaRoz"},
    {706, KIND(TDokKSeFFakturaRozSUPTK, 706), u"Faktura rozliczeniowa ŚUPTK",
     u"Nowa faktura rozliczeniowa ŚUPTK", u"FRSUPTK", "FakturaRoz"},
};

#undef CLS
#undef KIND
#undef ABSTRACT
#undef NOCLASS

// The pointer leads into the constant table and stays valid for the whole run; an unlisted code
// gives null, which each caller here tests.
const TDokTypeRow *FindRow(int32_t dokTyp)
{
  for (const TDokTypeRow &r : Rows)
    if (r.Typ == dokTyp)
      return &r;
  return nullptr;
}

QString Text(const char16_t *s)
{
  return QString::fromUtf16(s);
}

// The variant families, one row each: invoice, pro forma, advance and
// settlement, in the order of TKsefKind.
constexpr int32_t KsefKinds[6][4] = {
    {501, 601, 651, 701}, // domestic
    {502, 602, 652, 702}, // intra-EU supply
    {503, 603, 653, 703}, // export
    {504, 604, 654, 704}, // OSS
    {505, 605, 655, 705}, // margin
    {506, 606, 656, 706}, // outside the territory
};

// The family row of a code, or null.
const int32_t *KsefKindsOf(int32_t dokTyp)
{
  // Must be a reference: the address of the table's own row is returned, and its four codes are
  // read by index afterwards. Corrections 550 to 552 stand in no row, so they get null.
  for (const auto &row : KsefKinds)
    for (int32_t code : row)
      if (code == dokTyp)
        return row;
  return nullptr;
}

bool InVariantFamily(int32_t dokTyp, int32_t base)
{
  // The invoice code in column 0 names the family: 653 is in the row 503, 603, 653, 703, so it
  // matches base 503 and no other.
  const int32_t *row = KsefKindsOf(dokTyp);
  return row && row[0] == base;
}

} // namespace

QString DokTypeName(int32_t dokTyp)
{
  const TDokTypeRow *r = FindRow(dokTyp);
  // An unlisted code gives an empty string; the lookups of caption, prefix, key and title below do
  // the same.
  return r ? Text(r->Name) : QString();
}

QString DokTypeNewCaption(int32_t dokTyp)
{
  const TDokTypeRow *r = FindRow(dokTyp);
  return r ? Text(r->NewCaption) : QString();
}

QString DokTypePrefix(int32_t dokTyp)
{
  const TDokTypeRow *r = FindRow(dokTyp);
  return r ? Text(r->Prefix) : QString();
}

QString DokTypeTitleKey(int32_t dokTyp)
{
  const TDokTypeRow *r = FindRow(dokTyp);
  return r ? QString::fromLatin1(r->TitleKey) : QString();
}

QString DokTypeTitle(int32_t dokTyp)
{
  const TDokTypeRow *r = FindRow(dokTyp);
  return r ? PrintTexts().ByKey(QString::fromLatin1(r->TitleKey)) : QString();
}

QString TitleOrKindName(const QString &Title, int32_t dokTyp)
{
  return Title.isEmpty() ? DokTypeName(dokTyp) : Title;
}

QString DokTypeTitleOrName(int32_t dokTyp)
{
  // Falls back to the Polish name from the table when there is no text under the title key. For an
  // unlisted code both are empty, and so is the result.
  return TitleOrKindName(DokTypeTitle(dokTyp), dokTyp);
}

const TDokClass *DokTypeClass(int32_t dokTyp)
{
  const TDokTypeRow *r = FindRow(dokTyp);
  // Points into the row, so the caller must not free it. Code 507 is treated like an unlisted one,
  // but 0 does return its abstract class.
  return r && r->Class.ClassName ? &r->Class : nullptr;
}

std::unique_ptr<TDokument> CreateDokOfClass(const TDokClass &cls)
{
  // Tested before the missing create function, because an abstract row has none either and would
  // otherwise give the wrong message.
  if (cls.Abstract)
    throw EDocumentError(QStringLiteral("Wywołanie metody abstrakcyjnej (%1.Create).")
                             .arg(QLatin1String(cls.ClassName)));
  if (!cls.Create)
    throw EDocumentError(
        QStringLiteral("Klasa dokumentu %1 nie jest dostępna w tej wersji programu.")
            .arg(QLatin1String(cls.ClassName)));
  return cls.Create();
}

bool IsKorektaType(int32_t dokTyp)
{
  // Both ends count, and the range is wider than the table's codes in it, 220 to 235. The
  // corrections 550 to 552 lie outside, so this test alone does not find every correction.
  return dokTyp >= 200 && dokTyp <= 300;
}

bool IsKsefKorektaType(int32_t dokTyp)
{
  return dokTyp >= 550 && dokTyp <= 552;
}

bool IsKsefZaliczkaType(int32_t dokTyp)
{
  // The advance correction, 551, counts here as well as in IsKsefKorektaType, so both tests are
  // true for that one code.
  return (dokTyp >= 651 && dokTyp <= 656) || dokTyp == 551;
}

bool IsKsefRozliczeniowaType(int32_t dokTyp)
{
  // 552 joins in the same way as 551 above, being the settlement correction; 550 belongs to
  // neither group.
  return (dokTyp >= 701 && dokTyp <= 706) || dokTyp == 552;
}

bool IsKsefProFormaType(int32_t dokTyp)
{
  return dokTyp >= 601 && dokTyp <= 606;
}

bool IsBezPlatnosciType(int32_t dokTyp)
{
  // The list is exact: a code that is not on it, unknown ones included, gives false. No code from
  // 501 up appears.
  switch (dokTyp) {
  case 1:
  case 2:
  case 3:
  case 10:
  case 11:
  case 34:
  case 50:
  case 199:
    return true;
  default:
    return false;
  }
}

bool IsReadOnlyType(int32_t dokTyp)
{
  // Covers bills, invoices and their corrections below 500; receipts, orders and pro formas are
  // left out, and so is every code from 501 up.
  switch (dokTyp) {
  case 20:
  case 22:
  case 30:
  case 31:
  case 32:
  case 34:
  case 35:
  case 220:
  case 230:
  case 231:
  case 232:
  case 233:
  case 235:
    return true;
  default:
    return false;
  }
}

bool IsKsefKrajowaType(int32_t dokTyp)
{
  // True for the whole variant row 501, 601, 651 and 701, not for the invoice alone. The five
  // tests below work the same way with their own rows.
  return InVariantFamily(dokTyp, 501);
}

bool IsKsefWDTType(int32_t dokTyp)
{
  return InVariantFamily(dokTyp, 502);
}

bool IsKsefEksportType(int32_t dokTyp)
{
  return InVariantFamily(dokTyp, 503);
}

bool IsKsefOSSType(int32_t dokTyp)
{
  return InVariantFamily(dokTyp, 504);
}

bool IsKsefMarzaType(int32_t dokTyp)
{
  return InVariantFamily(dokTyp, 505);
}

bool IsKsefSUPTKType(int32_t dokTyp)
{
  return InVariantFamily(dokTyp, 506);
}

int32_t KsefFamilyType(int32_t dokTyp)
{
  // Leads back to the plain invoice of the variant: 653 gives 503, and 503 gives itself.
  return KsefKindType(dokTyp, TKsefKind::Faktura);
}

int32_t KsefKindType(int32_t dokTyp, TKsefKind kind)
{
  const int32_t *row = KsefKindsOf(dokTyp);
  // The kind serves as a column index, so its numeric values must run from 0 to 3 in the order of
  // the table's columns: 702 with column 1 gives 602. A code outside the families gives 0, which
  // is also the code of the abstract row, so test the result before using it as a type.
  return row ? row[static_cast<int>(kind)] : 0;
}

bool IsBezVatType(int32_t dokTyp)
{
  // The margin codes 32, 42 and 232 are listed next to the types whose class name carries NoVat.
  // Codes from 501 up are absent, so the answer for them is false, also in the margin family of
  // 505.
  switch (dokTyp) {
  case 3:
  case 11:
  case 20:
  case 22:
  case 32:
  case 41:
  case 42:
  case 60:
  case 199:
  case 220:
  case 232:
  case 233:
    return true;
  default:
    return false;
  }
}

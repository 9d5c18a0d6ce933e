#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class TDokument;

// The registry of document type codes: which class holds a code, what the
// kind is called, its new-window caption, its default number prefix and
// which print text is its printed title. Pure functions of the code.

using TDokCreateFunc = std::unique_ptr<TDokument> (*)();

// A document class as the factory knows it.
struct TDokClass
{
  const char *ClassName;
  // The class has no constructor without a type code (it only serves as a
  // base); building a document of it fails with the abstract-call error.
  bool Abstract;
  // The code the class's own constructor fixes.
  int32_t OwnTyp;
  // Builds a document with the constructor without a type code; null until
  // the class is linked into the factory.
  TDokCreateFunc Create;
};

QString DokTypeName(int32_t dokTyp);
QString DokTypeNewCaption(int32_t dokTyp);
QString DokTypePrefix(int32_t dokTyp);
// The print-text key of the printed title ("Faktura", "WZ", ...); empty for
// an unlisted code.
QString DokTypeTitleKey(int32_t dokTyp);
// The printed title in the print texts loaded at the moment.
QString DokTypeTitle(int32_t dokTyp);
// A printed title as shown: a text a language file leaves empty gives way to
// the kind name, so no title is ever blank.
QString TitleOrKindName(const QString &Title, int32_t dokTyp);
// DokTypeTitle with that fallback.
QString DokTypeTitleOrName(int32_t dokTyp);
// The class of a code, or null for an unlisted code (also 100 and 507).
const TDokClass *DokTypeClass(int32_t dokTyp);
// Builds a new document of a class with its constructor without a type code.
// Throws EDocumentError for an abstract class or one not linked in yet.
std::unique_ptr<TDokument> CreateDokOfClass(const TDokClass &cls);

// Code families.
bool IsKorektaType(int32_t dokTyp);           // 200..300
bool IsKsefKorektaType(int32_t dokTyp);       // 550..552
bool IsKsefZaliczkaType(int32_t dokTyp);      // 651..656, 551
bool IsKsefRozliczeniowaType(int32_t dokTyp); // 701..706, 552
bool IsKsefProFormaType(int32_t dokTyp);      // 601..606
// The kinds without payment data: estimates, orders, receipts, the internal
// invoice, the accounting note and the temporary WZ. Issuing asks them for no
// payment form and records no payments; the header dialog edits no paid state.
bool IsBezPlatnosciType(int32_t dokTyp);
// Kinds the exports and reports take without VAT: gross counts as net.
bool IsBezVatType(int32_t dokTyp);
// The legacy kinds that are opened and printed but never edited.
bool IsReadOnlyType(int32_t dokTyp);
// The e-invoice variant families: 501/601/651/701 domestic, 502.. intra-EU
// supply, 503.. export, 504.. OSS, 505.. margin, 506.. outside the territory.
bool IsKsefKrajowaType(int32_t dokTyp);
bool IsKsefWDTType(int32_t dokTyp);
bool IsKsefEksportType(int32_t dokTyp);
bool IsKsefOSSType(int32_t dokTyp);
bool IsKsefMarzaType(int32_t dokTyp);
bool IsKsefSUPTKType(int32_t dokTyp);
// The invoice code (501 to 506) of the variant family a code belongs to; 0
// for a code of none.
int32_t KsefFamilyType(int32_t dokTyp);
// The four kinds of each variant family.
enum class TKsefKind {
  Faktura,       // 501..506
  ProForma,      // 601..606
  Zaliczkowa,    // 651..656
  Rozliczeniowa, // 701..706
};
// The code of a kind in the family of a code (any code of the family); 0 for
// a code of no family.
int32_t KsefKindType(int32_t dokTyp, TKsefKind kind);

// The warehouse document header; no row in the registry (the warehouse
// module creates its class directly).
constexpr int32_t DokTypMagazynowy = 100;

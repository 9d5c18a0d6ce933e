#pragma once

// Builds first-generation "kontrahenci.db" and "towary.db" files byte by byte
// (little-endian, texts as a 32-bit length and Windows-1250 bytes), so the
// fixtures do not come from the code that reads them.

#include <cstdint>
#include <initializer_list>
#include <string>

namespace dataimptest {

struct FileBytes
{
  std::string B;
  FileBytes &U16(uint16_t v)
  {
    B += char(v & 0xff);
    B += char(v >> 8);
    return *this;
  }
  FileBytes &I32(int32_t v)
  {
    for (int i = 0; i < 4; ++i)
      B += char((uint32_t(v) >> (8 * i)) & 0xff);
    return *this;
  }
  FileBytes &I64(int64_t v)
  {
    for (int i = 0; i < 8; ++i)
      B += char((uint64_t(v) >> (8 * i)) & 0xff);
    return *this;
  }
  FileBytes &Bool(bool v)
  {
    B += char(v ? 1 : 0);
    return *this;
  }
  // Raw Windows-1250 bytes.
  FileBytes &Text(const std::string &s)
  {
    I32(int32_t(s.size()));
    B += s;
    return *this;
  }
  FileBytes &Texts(std::initializer_list<std::string> l)
  {
    for (const std::string &s : l)
      Text(s);
    return *this;
  }
};

// One contractor in the layout of a version: Imie, Nazwisko (0-2), the eight
// texts Nazwa..Uwagi, Rabat (2-3 whole number, 4 amount x 10 000), Osoba (3-4).
struct KontrRec
{
  std::string Imie, Nazwisko, Nazwa, Adres1, Adres2, NIP, Telefon, Email, WWW, Uwagi;
  int64_t Rabat = 0; // as the file holds it
  std::string Osoba;
};

inline void PutKontr(FileBytes &f, int version, const KontrRec &k)
{
  if (version <= 2)
    f.Texts({k.Imie, k.Nazwisko});
  f.Texts({k.Nazwa, k.Adres1, k.Adres2, k.NIP, k.Telefon, k.Email, k.WWW, k.Uwagi});
  if (version == 2 || version == 3)
    f.I32(int32_t(k.Rabat));
  else if (version == 4)
    f.I64(k.Rabat);
  if (version >= 3)
    f.Text(k.Osoba);
}

inline std::string KontrFile(int version, std::initializer_list<KontrRec> recs)
{
  FileBytes f;
  f.U16(uint16_t(version)).I32(int32_t(recs.size()));
  for (const KontrRec &k : recs)
    PutKontr(f, version, k);
  return f.B;
}

// Amounts as the file holds them (x 10 000).
struct TowRec
{
  std::string Nazwa, PKWIU, JM, NazwaDE, NazwaEN, JMDE, JMEN;
  int64_t Cena = 0;
  bool IsCenaBrutto = false;
  int64_t CenaObca = 0;
  bool IsCenaObcaBrutto = false;
  int64_t StawkaVat = 0;
};

inline void PutTow(FileBytes &f, int version, const TowRec &t)
{
  f.Texts({t.Nazwa, t.PKWIU, t.JM});
  if (version >= 2)
    f.Texts({t.NazwaDE, t.NazwaEN, t.JMDE, t.JMEN});
  f.I64(t.Cena);
  if (version >= 3)
    f.Bool(t.IsCenaBrutto).I64(t.CenaObca).Bool(t.IsCenaObcaBrutto);
  f.I64(t.StawkaVat);
}

inline std::string TowFile(int version, std::initializer_list<TowRec> recs)
{
  FileBytes f;
  f.U16(uint16_t(version)).I32(int32_t(recs.size()));
  for (const TowRec &t : recs)
    PutTow(f, version, t);
  return f.B;
}

} // namespace dataimptest

#pragma once

// Pairs of dictionary entries and whether MariaDB's text columns
// (utf8mb4_unicode_ci) take them as the same entry, as its server answers.
// SQLite's check must answer the same.
namespace storedkeys {

struct TSameEntry
{
  const char *A, *B;
  bool Same;
};

inline const TSameEntry KSameEntries[] = {
    {"Magazyn Główny", "MAGAZYN GŁÓWNY", true},
    {"ÚSD", "USD", true},
    {"USD", "USB", false},
    {"Łódź", "łodz", true},  // the accents on o and z
    {"Łódź", "LODZ", false}, // Ł is a letter of its own
    {"Żaba", "ZABA", true},
    {"ą", "a", true},
    {"ø", "o", false},
    {"straße", "STRASSE", true},
    {"Œuvre", "OEUVRE", true},
    {"²", "2", true},
    {"ﬁ", "fi", true},
    {"abc ", "abc", true},   // blanks at the end do not count
    {" abc", "abc", false},  // at the start they do
    {"abc\t", "abc", false}, // nor does a tab
    {"a-b", "ab", false},
    {"a\u00ADb", "ab", false}, // a soft hyphen counts
    {"ab", "abc", false},
    // Controls and format characters the collation gives no weight: a zero
    // width space, a byte order mark, a direction mark pasted with a name.
    {"Hurtow\u200Bnia", "Hurtownia", true},
    {"\uFEFFHurtownia", "Hurtownia", true},
    {"Hurtownia\u200E", "Hurtownia", true},
    {"a\u2060b\u202Ac", "abc", true},
    {"a\u0001b\u007Fc\u009F", "abc", true},
    {"a\u0600b\u070F", "ab", true},
    // ...but these have one: line ends, a no-break space, the newer format
    // characters.
    {"a\nb", "ab", false},
    {"a\u0085b", "ab", false},
    {"a\u00A0b", "ab", false},
    {"a\u2064b", "ab", false},
    {"a\u061Cb", "ab", false},
};

} // namespace storedkeys

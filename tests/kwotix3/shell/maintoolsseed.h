/*
 * Fills the kontrahent, towar and tow_cena tables with fixed rows that carry awkward text:
 * semicolons, quotes, a line break, Polish letters, padding spaces and nulls. The ids are written
 * out, so the expected files can rely on them.
 */
#pragma once

// The rows behind the hand-written CSV files in tests/data/maintools, in SQL
// both engines take.

#include "platform/dbconnection.h"

#include <QDate>

namespace kwtest {

inline void SeedKontrahenci(TDbConnection &c)
{
  // The values with quotes, semicolons, Polish letters or a line break are bound as parameters, as
  // are the dates, so the SQL text needs no escaping and no date format that one engine might read
  // differently.
  c.ExecSQL("insert into kontrahent (kontr_id, symbol, nazwa, adres, nip, osoba, telefon, fax, "
            "email, konto, stronawww, rabat, uwagi, data, termin) values (1, 'ALFA', :nazwa, "
            ":adres, '1234567890', :osoba, '12 345', '', 'a@b.pl', "
            "'PL61109010140000071219812874', 'www.a.pl', 12.5, :uwagi, :data, 14)",
            {{"nazwa", QStringLiteral("Alfa; Beta Sp. z o.o.")},
             {"adres", QStringLiteral("ul. Łąkowa 1\n00-001 Kraków")},
             {"osoba", QStringLiteral("Jan Żółć")},
             {"uwagi", QStringLiteral("Mówi \"tak\"")},
             {"data", QDate(2026, 3, 1)}});
  c.ExecSQL("insert into kontrahent (kontr_id, symbol, nazwa, adres) values (2, 'B', 'Beta', 'x')");
}

// Prices described Hurt and Detal, " detal " alone, Detal twice and none.
inline void SeedTowary(TDbConnection &c)
{
  c.ExecSQL("insert into towar (towar_id, symbol, nazwa, pkwiu, ilosc, jm, data) values "
            "(1, 'STOL', :n1, '31.01', 2.5, 'szt', :d1), (2, 'KRZ', :n2, null, null, 'szt', :d2), "
            "(3, 'LAWA', :n3, null, null, null, null), (4, 'BEZ', 'Bez cen', null, null, null, "
            "null)",
            {{"n1", QStringLiteral("Stół")},
             {"d1", QDate(2026, 2, 1)},
             {"n2", QStringLiteral("Krzesło")},
             {"d2", QDate(2026, 2, 2)},
             {"n3", QStringLiteral("Ława")}});
  // These rows point at towar_id 1 to 3 from the insert above, which therefore runs first. Id 4
  // gets no price row.
  c.ExecSQL("insert into tow_cena (towar_id, cena, jestbrutto, waluta, stawkavat, opis) values "
            "(1, 100, 0, 'PLN', 0.23, 'Hurt'), (1, 246, 1, 'PLN', 0.23, 'Detal'), "
            "(2, 61.5, 1, 'EUR', 0.23, ' detal '), "
            "(3, 10, 0, 'PLN', 0.08, 'Detal'), (3, 20, 0, 'PLN', 0, 'Detal'), "
            "(3, 5, 0, 'PLN', 0.05, null)");
}

} // namespace kwtest

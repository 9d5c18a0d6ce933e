#pragma once

// Document numbers against stored ones, one table for both engines: the
// same number only when the texts are equal but for blanks at their end,
// by the one blank rule (a space, a tab, a zero width space, a byte order
// mark, a no-break space).

#include "core/storednumbers.h"
#include "platform/dbconnection.h"

#include <gtest/gtest.h>

namespace storednumbers {

inline void CheckTheOneRule(TDbConnection &c)
{
  // Stored as older programs and both engines hold them: a number with
  // blanks after it, one with a Polish letter.
  int guid = 0;
  const auto store = [&](int typ, const char *numer) {
    c.ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, guid) values (:t, :n, 202612, "
              ":g)",
              {{"t", typ}, {"n", QString::fromUtf8(numer)}, {"g", QString("{g-%1}").arg(++guid)}});
    return c.ExecSQLScalar("select max(dok_id) from dokument").toLongLong();
  };
  const qint64 f1 = store(501, "F0001/12/26");
  store(501, "FŚ/1");
  store(501, "FV 7  ");
  store(50, "N/1");
  // Pasted with what draws nothing after it.
  store(501, "F0002/12/26\u200B");
  store(501, "F0003/12/26\uFEFF ");
  const struct
  {
    const char *Numer;
    int Typ;
    bool Stored;
  } rows[] = {
      {"F0001/12/26", -1, true},
      {"F0001/12/26 ", -1, true}, // blanks at the end do not count
      {"f0001/12/26", -1, false}, // letter case counts
      {"F0001/12/26\t", -1, true},
      {"F0001/12/26\u200B", -1, true},
      {"F0001/12/26\uFEFF", -1, true},
      {"F0001/12/26\u00A0", -1, true},
      {"F0001/12/26\u200B1", -1, false}, // within the number it counts
      {"F0002/12/26", -1, true},
      {"F0002/12/26 ", -1, true},
      {"F0003/12/26", -1, true},
      {"F0003/12/2", -1, false},
      {"F0002%", -1, false}, // LIKE's wildcards are the number's own characters
      {"F000_/12/26", -1, false},
      {" F0001/12/26", -1, false},
      {"F0001/12/2", -1, false},
      {"F0001/12/26/", -1, false},
      {"FŚ/1", -1, true},
      {"FS/1", -1, false}, // accents count
      {"fś/1", -1, false},
      {"FV 7", -1, true},
      {"FV 7 ", -1, true},
      {"FV 7 a", -1, false},
      {"N/1", 50, true},
      {"N/1", 501, false},
      {"F0001/12/26", 50, false},
      {"", -1, false},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.Numer);
    // Asked twice, as issuing and then storing ask.
    EXPECT_EQ(DokNumberStored(c, QString::fromUtf8(r.Numer), r.Typ), r.Stored);
    EXPECT_EQ(DokNumberStored(c, QString::fromUtf8(r.Numer), r.Typ), r.Stored);
  }
  EXPECT_FALSE(DokNumberStored(c, "F0001/12/26", 501, f1)) << "the document's own row left out";
  EXPECT_TRUE(DokNumberStored(c, "F0001/12/26", 501, f1 + 100));
}

} // namespace storednumbers

/*
 * Gives SQLite a Polish text order through one shared QCollator, used by the callback and by
 * direct callers alike. Indexes built with the collation depend on these settings, so changing
 * them calls for a REINDEX.
 */
#include "platform/sqlitecollation.h"

#include <QCollator>
#include <QLocale>

#include <sqlite3.h>

namespace {

const QCollator &Collator()
{
  static const QCollator c = [] {
    QCollator col{QLocale(QLocale::Polish, QLocale::Poland)};
    col.setCaseSensitivity(Qt::CaseInsensitive);
    col.setIgnorePunctuation(true);
    col.setNumericMode(false);
    return col;
  }();
  return c;
}

int Compare(void *, int lenA, const void *a, int lenB, const void *b)
{
  // SQLite passes lengths in bytes: 6 bytes are 3 UTF-16 units.
  return CompareUTF16NoCase(QStringView(static_cast<const char16_t *>(a), lenA / 2),
                            QStringView(static_cast<const char16_t *>(b), lenB / 2));
}

} // namespace

int CompareUTF16NoCase(QStringView a, QStringView b)
{
  const int r = Collator().compare(a, b);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int RegisterUTF16NoCase(sqlite3 *db)
{
  return sqlite3_create_collation_v2(db, "UTF16NoCase", SQLITE_UTF16_ALIGNED, nullptr, Compare,
                                     nullptr);
}

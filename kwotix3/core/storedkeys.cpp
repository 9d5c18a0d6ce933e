#include "core/storedkeys.h"

#include "platform/dbquery.h"

std::optional<QString> StoredDokNumberByGuid(TDbConnection &c, const QString &Guid)
{
  // A GUID is ASCII: SQLite's NOCASE folds all its letters.
  TDbQuery q(&c);
  q.SetSQL(
      QStringLiteral("select numer from dokument where guid = :g{if SQLITE} collate nocase{fi}"));
  q.Bind(QStringLiteral("g"), Guid);
  q.Open();
  if (q.Eof())
    return std::nullopt;
  return q.AsString(0);
}

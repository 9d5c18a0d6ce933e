/*
 * Ties each kind of line text to the database column that limits it, then lets the column-bounds
 * helpers give the length or the message. Both public functions use the same choice, so they
 * cannot disagree.
 */
#include "docwindows/linetexts.h"

#include "core/columnbounds.h"

#include <utility>

namespace {

// The narrowest column a line's text is written into: its table and name.
std::pair<QString, QString> NarrowestColumn(TLineText Kind)
{
  const auto col = [](const char *t, const char *c) {
    return std::pair<QString, QString>(QLatin1String(t), QLatin1String(c));
  };
  switch (Kind) {
  case TLineText::Symbol:
    return col("towar", "symbol");
  case TLineText::Unit: {
    const auto goods = col("towar", "jm"), dict = col("jm", "tekst");
    const int g = ColumnLength(goods.first, goods.second),
              d = ColumnLength(dict.first, dict.second);
    // A length of 0 or less is no bound: 10 against 0 picks the goods column, 20 against 10 the
    // dictionary.
    return g > 0 && (d <= 0 || g <= d) ? goods : dict;
  }
  case TLineText::UnitTranslation:
    return col("jml", "tekst");
  case TLineText::PKWiU:
    return col("towar", "pkwiu");
  }
  return {};
}

} // namespace

int LineTextLength(TLineText Kind)
{
  const auto c = NarrowestColumn(Kind);
  return ColumnLength(c.first, c.second);
}

QString LineTextError(TLineText Kind, const QString &Text, const QString &Caption)
{
  const auto c = NarrowestColumn(Kind);
  return ColumnLengthError(c.first, c.second, Text, Caption);
}

#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>

// `dokument.kontr_id` of a document without a buyer: -1, as issuing stores
// it and the documents list looks for it. Rows that imports once wrote with
// NULL there read as the same.
constexpr int32_t KNoKontrId = -1;

inline int32_t RowKontrId(const QVariant &Column)
{
  return Column.isNull() ? KNoKontrId : int32_t(Column.toLongLong());
}

// The condition on `kontr_id` for the buyer bound as :kontr; for no buyer it
// also takes the rows written with NULL.
inline QString KontrIdCondition(int32_t KontrId)
{
  return KontrId < 0 ? QStringLiteral("(kontr_id = :kontr OR kontr_id IS NULL)")
                     : QStringLiteral("(kontr_id = :kontr)");
}

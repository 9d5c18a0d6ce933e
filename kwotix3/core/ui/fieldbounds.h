#pragma once

#include "core/currency.h"

#include <QString>

#include <cstdint>
#include <limits>
#include <optional>

class QWidget;

// What a number field or a spin box edits, named where the field is made,
// so that its range and decimals can be checked against it (the tests walk
// every window's fields).
//
// Edits is a column of the schema, "table.column": the field takes the
// column's range and decimals (ColumnRange). Anything else names a document
// field or a setting ("dokument:TerminDni", "ustawienie:SmtpPort") with the
// range and decimals it holds, stated here once. A field that takes less
// than what it edits states why in Reason.
struct TFieldBounds
{
  QString Edits;
  double Min = 0, Max = 0;
  int Decimals = 0;
  QString Reason;

  // The table and the column of a column name; empty for anything else.
  QString Table() const;
  QString Column() const;
};

// The most a document's amount holds (a Currency), each side of 0.
inline constexpr double KMaxAmount = double(std::numeric_limits<int64_t>::max() / Currency::Scale);

// A field editing a column: its range and decimals are the column's.
void NameFieldColumn(QWidget *Field, const QString &Table, const QString &Column,
                     const QString &Reason = {});
// A field editing a document field or a setting holding Min..Max with
// Decimals.
void NameFieldValue(QWidget *Field, const QString &Edits, double Min, double Max, int Decimals = 0,
                    const QString &Reason = {});

// What the field was named to edit; nothing for a field never named.
std::optional<TFieldBounds> FieldBounds(const QWidget *Field);

// The range and decimals the field must take: the column's for a column
// (nothing when the schema does not declare it as a number), else the
// stated ones.
std::optional<TFieldBounds> ExpectedFieldBounds(const TFieldBounds &Named);

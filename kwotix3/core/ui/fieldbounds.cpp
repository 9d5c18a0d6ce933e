/*
 * Keeps on a widget, as dynamic properties, the name of what it edits with its range and decimals,
 * and reads them back as TFieldBounds. A "table.column" name leaves the numbers to the schema,
 * where ExpectedFieldBounds looks them up; a name with a colon brings its own.
 */
#include "core/ui/fieldbounds.h"

#include "core/columnbounds.h"

#include <QVariant>
#include <QWidget>

namespace {

const char *const KEdits = "kwEdits";
const char *const KMin = "kwEditsMin";
const char *const KMax = "kwEditsMax";
const char *const KDecimals = "kwEditsDecimals";
const char *const KReason = "kwEditsReason";

} // namespace

QString TFieldBounds::Table() const
{
  return Edits.contains(u':') ? QString() : Edits.section(u'.', 0, 0);
}

QString TFieldBounds::Column() const
{
  // Takes all that follows the first dot: "a.b" gives the table "a" and the column "b", while
  // "ustawienie:SmtpPort" gives neither.
  return Edits.contains(u':') ? QString() : Edits.section(u'.', 1);
}

void NameFieldColumn(QWidget *Field, const QString &Table, const QString &Column,
                     const QString &Reason)
{
  // Min, Max and Decimals are not set here, so on a field not named before they read back as 0
  // until ExpectedFieldBounds fills them.
  Field->setProperty(KEdits, Table + u'.' + Column);
  Field->setProperty(KReason, Reason);
}

void NameFieldValue(QWidget *Field, const QString &Edits, double Min, double Max, int Decimals,
                    const QString &Reason)
{
  Field->setProperty(KEdits, Edits);
  Field->setProperty(KMin, Min);
  Field->setProperty(KMax, Max);
  Field->setProperty(KDecimals, Decimals);
  Field->setProperty(KReason, Reason);
}

std::optional<TFieldBounds> FieldBounds(const QWidget *Field)
{
  // A property that was never set reads as an empty string, which marks the field as unnamed.
  const QString edits = Field->property(KEdits).toString();
  if (edits.isEmpty())
    return std::nullopt;
  TFieldBounds b;
  b.Edits = edits;
  b.Min = Field->property(KMin).toDouble();
  b.Max = Field->property(KMax).toDouble();
  b.Decimals = Field->property(KDecimals).toInt();
  b.Reason = Field->property(KReason).toString();
  return b;
}

std::optional<TFieldBounds> ExpectedFieldBounds(const TFieldBounds &Named)
{
  if (Named.Table().isEmpty())
    return Named;
  const std::optional<TColumnRange> r = ColumnRange(Named.Table(), Named.Column());
  if (!r)
    return std::nullopt;
  // Starts from a copy so that Edits and Reason are kept and only the numbers are replaced.
  TFieldBounds b = Named;
  b.Min = r->Min;
  b.Max = r->Max;
  // A FLOAT or an INTEGER keeps what a typed number holds: 4 decimals for a
  // FLOAT, none for an INTEGER.
  b.Decimals = r->Scale >= 0
                   ? r->Scale
                   : (ColumnTypeName(Named.Table(), Named.Column()).startsWith(u"INT") ? 0 : 4);
  return b;
}

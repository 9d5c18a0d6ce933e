#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <optional>

class TDbConnection;

// The numbers a numeric column can hold, read from the MariaDB schema script
// (the stricter engine: SQLite stores whatever it gets), so that both engines
// refuse the same values before the server sees them.
struct TColumnRange
{
  double Min = 0, Max = 0;
  int Scale = -1; // decimals a DECIMAL(p,s) keeps; -1 for FLOAT, DOUBLE and INTEGER
};
std::optional<TColumnRange> ColumnRange(const QString &Table, const QString &Column);

// The first word of the column's type in that script ("CHAR", "VARCHAR",
// "DECIMAL", ...), upper case; empty for a column it does not declare.
QString ColumnTypeName(const QString &Table, const QString &Column);

// The Polish caption of a column written from a window, as its field is
// labelled there; the column's own name for one no window writes.
QString ColumnCaption(const QString &Table, const QString &Column);

// Empty when Value fits the column (a null, a non-numeric column or a value
// that is no number at all are left alone); otherwise a Polish message
// naming the field by Caption (ColumnCaption when empty) and the range.
QString ColumnBoundsError(const QString &Table, const QString &Column, const QVariant &Value,
                          const QString &Caption = {});

// Raises an Exception with ColumnBoundsError's message when there is one.
void CheckColumnBounds(const QString &Table, const QString &Column, const QVariant &Value,
                       const QString &Caption = {});

// The characters a CHAR(n) or VARCHAR(n) column holds, from the same script;
// 0 for a column it declares otherwise or not at all.
int ColumnLength(const QString &Table, const QString &Column);

// "1 znak", "3 znaki", "30 znaków": a count of characters in Polish.
QString Characters(qsizetype n);

// Empty when Text fits the column (blanks at its end that do not fit are
// dropped by the server and are left alone); otherwise a Polish message
// naming the field by Caption (ColumnCaption when empty) and the length.
QString ColumnLengthError(const QString &Table, const QString &Column, const QString &Text,
                          const QString &Caption = {});
// Raises an Exception with ColumnLengthError's message when there is one.
void CheckColumnLength(const QString &Table, const QString &Column, const QString &Text,
                       const QString &Caption = {});

// The Polish message of a row refused because another row of Table holds
// its key (Row: the row's values by lower-case column name), naming it:
// "Waluta USD jest już w słowniku.".
QString DuplicateRowMessage(const QString &Table, const QVariantHash &Row);

// Raises an Exception, in Polish and naming the goods, when the stock of
// goods TowarId (towar.ilosc) changed by Delta is more than its column
// holds; the row is read under its lock, in the transaction open on c that
// then writes it. Goods without a row are left alone, and so are goods
// without a stock unless NullIsZero (the write counts it as 0).
void CheckStockChange(TDbConnection &c, qint64 TowarId, double Delta, bool NullIsZero = false);
// The SQL that stores a new stock (towar.ilosc, a DOUBLE) from Expr: rounded
// to the four decimals a quantity is typed with, on both engines, so that
// sums of typed quantities stay what was typed (0.2 + 0.1 is 0.3) and older
// rows with binary noise are mended at their next change.
QString StockSumSql(const QString &Expr);
// The same for the changes of several goods (their ids distinct), their rows
// read in one statement in the order of their ids.
void CheckStockChanges(TDbConnection &c, const QList<QPair<qint64, double>> &Deltas,
                       bool NullIsZero = false);

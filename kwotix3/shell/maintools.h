#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

class TDbConnection;

// The main window's tools that work on the application's tables directly.

// The contractors table as CSV, in kontr_id order: Windows-1250, CR LF, no
// byte-order mark; numbers with the given decimal separator.
QByteArray KontrahenciCsv(TDbConnection &c, QChar DecimalSeparator);
// The goods table with every price as CSV, in towar_id order: a group of
// gross, net and currency a price, in columns by the price's description;
// UTF-16 big-endian with its byte-order mark, CR LF.
QByteArray TowaryCsv(TDbConnection &c, QChar DecimalSeparator);
// The chosen name with the extension ".csv".
QString CsvFileName(const QString &Chosen);
// Puts the bytes in place whole (a new file beside, then renamed); raises
// Exception with the reason.
void WriteFileWhole(const QString &FileName, const QByteArray &Data);

// The VAT rates of the goods prices moved from 22 %, 7 % and 3 % to 23 %,
// 8 % and 5 % in one transaction; the number of prices changed. Raises after
// rolling back, so no price is changed then.
int KorektaVAT(TDbConnection &c);

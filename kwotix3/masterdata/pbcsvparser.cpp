/*
 * Reads the whole file into memory, splits it in one pass at separators and line feeds, and hands
 * the trimmed cells to the owner's callbacks.
 */
#include "masterdata/pbcsvparser.h"

#include "core/exception.h"
#include "core/helpers.h"
#include "core/userfile.h"
#include "platform/usertext.h"

#include <QFile>

void TPbCSVParser::Deliver(int Row, int Column, const QString &Buffer)
{
  // With a header, row 0 goes to OnNewColumnHeader only; a cell whose handler is not set is
  // dropped.
  const TPbCSVParseEvent &e = Row == 0 && FirstRowIsHeader ? OnNewColumnHeader : OnValue;
  if (e)
    e(*this, Row, Column, TrimText(Buffer));
}

namespace {

// A bank's statement of many years is a few megabytes.
constexpr qint64 KMaxBankFile = 64 << 20;

} // namespace

void TPbCSVParser::Parse(const QString &AFileName)
{
  QString name = TrimText(AFileName);
  if (name.isEmpty())
    name = TrimText(Source);
  if (name.isEmpty())
    throw Exception(QStringLiteral("Nie można otworzyć pliku \"%1\".").arg(name));
  const QString text = DecodeUserText(ReadUserFile(name, KMaxBankFile));
  QString buffer;
  int row = 0, col = 0;
  for (const QChar ch : text) {
    if (ch == Seperator) {
      Deliver(row, col, buffer);
      ++col;
      buffer.clear();
    } else if (ch == u'\n') {
      Deliver(row, col, buffer);
      if (OnProgress)
        OnProgress(*this);
      buffer.clear();
      // Row and column still describe the finished line: after "a;b" as the first line the handler
      // gets row 0, column 1.
      if (OnNewRow)
        OnNewRow(*this, row, col, QString());
      col = 0;
      ++row;
    } else {
      buffer += ch;
    }
  }
  // A last line without a line feed still delivers its remaining text, but no OnNewRow follows.
  if (!buffer.isEmpty()) {
    Deliver(row, col, buffer);
    if (OnProgress)
      OnProgress(*this);
  }
}

/*
 * Reports the outcome of issuing a document as a small JSON file beside it. Write derives the
 * target path from the document's file name, gathers number, date and amount, and hands them to
 * Content for the text. A name that does not match ends the work silently, while a failure to read
 * the document's values is itself reported in the file.
 */
#include "docwindows/paymentorderfile.h"

#include "core/exception.h"
#include "core/helpers.h"
#include "core/jsondocument.h"
#include "core/userfile.h"
#include "documents/doksprzedazy.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace {

QString TwoDecimals(Currency v)
{
  const int64_t cents = RoundMoney(v).Raw() / 100;
  // The sign is split off because whole units alone would lose it: -5 cents gives magnitude 5 and
  // the text "-0.05", although 5 / 100 is 0.
  const uint64_t mag = cents < 0 ? uint64_t(0) - uint64_t(cents) : uint64_t(cents);
  return QStringLiteral("%1%2.%3")
      .arg(cents < 0 ? QStringLiteral("-") : QString())
      .arg(mag / 100)
      .arg(mag % 100, 2, 10, QChar(u'0'));
}

} // namespace

bool TPaymentOrderFile::ParseIds(const QString &FileName, TIds &Ids)
{
  const QString base = QFileInfo(FileName).completeBaseName();
  if (!base.startsWith(QLatin1String("invoice_"), Qt::CaseInsensitive))
    return false;
  // "invoice_12_34.kw3" gives 12 and 34, and later parts are ignored. A part that is no number
  // gives 0, and "invoice_12.kw3" has too few parts, so both ids stay 0; the name is still
  // accepted.
  const QStringList parts = base.split(u'_');
  Ids = {};
  if (parts.size() >= 3) {
    bool ok = false;
    const qlonglong p = parts[1].toLongLong(&ok);
    Ids.PaymentId = ok ? p : 0;
    const qlonglong o = parts[2].toLongLong(&ok);
    Ids.OrderId = ok ? o : 0;
  }
  return true;
}

QString TPaymentOrderFile::ResultFileName(const QString &DokFileName)
{
  const QFileInfo fi(DokFileName);
  // A path without a slash names no folder to put the result in, so nothing is written for it.
  if (DokFileName.isEmpty() || fi.fileName().isEmpty() || fi.completeBaseName().isEmpty() ||
      !DokFileName.contains(u'/'))
    return {};
  TIds ids;
  if (!ParseIds(DokFileName, ids))
    return {};
  return QDir(fi.path()).filePath(
      QStringLiteral("invoice_%1_%2.json").arg(ids.PaymentId).arg(ids.OrderId));
}

QString TPaymentOrderFile::JsonEscape(const QString &Text)
{
  // The program's JSON writer quotes the text; its contents are wanted.
  const QString quoted = TJSONValue::MakeString(Text)->ToJSON();
  return quoted.mid(1, quoted.size() - 2);
}

QByteArray TPaymentOrderFile::Content(const TIds &Ids, const QString &Amount, const QString &Number,
                                      const QString &IssueDate, bool Success,
                                      const QString &Message)
{
  // Amount goes in unquoted and must already be a valid JSON number with a decimal point.
  // IssueDate is quoted but not escaped, so it must be plain date text.
  const QStringList lines = {
      QStringLiteral("{"),
      QStringLiteral("  \"paymentId\": %1,").arg(Ids.PaymentId),
      QStringLiteral("  \"orderId\": %1,").arg(Ids.OrderId),
      QStringLiteral("  \"amount\": %1,").arg(Amount),
      QStringLiteral("  \"invoiceNumber\": \"%1\",").arg(JsonEscape(Number)),
      QStringLiteral("  \"issueDate\": \"%1\",").arg(IssueDate),
      QStringLiteral("  \"success\": %1,").arg(Success ? u"true" : u"false"),
      QStringLiteral("  \"message\": \"%1\"").arg(JsonEscape(Message)),
      QStringLiteral("}"),
  };
  return QByteArray("\xEF\xBB\xBF") +
         (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8();
}

void TPaymentOrderFile::Write(TDokSprzedazy &Dok)
{
  const QString file = ResultFileName(Dok.FileName());
  if (file.isEmpty())
    return;
  TIds ids;
  ParseIds(Dok.FileName(), ids);
  QString number, date, amount, message;
  bool success = true;
  try {
    number = Dok.Numer();
    date = Dok.DataWyst().toString(QStringLiteral("yyyy-MM-dd"));
    // Two decimals, a point, no grouping: the money value's own digits.
    amount = TwoDecimals(Dok.DoZaplaty());
  } catch (const std::exception &e) {
    // Any of the three reads may have failed, so values already taken are replaced too; a failed
    // result never carries a number.
    number.clear();
    date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    amount = QStringLiteral("0.00");
    success = false;
    message = TDokument::ErrorText(e);
  }
  // Saving has its own try block, since a write failure cannot be reported in the file and must
  // reach the caller.
  try {
    SaveUserFile(file, Content(ids, amount, number, date, success, message));
  } catch (const Exception &e) {
    throw Exception(QStringLiteral("Nie można zapisać pliku wyniku płatności. ") + e.Message());
  }
}

#include "masterdata/ui/numberfield.h"

#include "shell/messagedlg.h"

#include <QLineEdit>

namespace {

bool IsBlank(QChar c)
{
  return c == u' ' || c == QChar(0x00A0);
}

} // namespace

TNumberValidator::TNumberValidator(int Decimals, bool Signed, QObject *parent)
    : QValidator(parent), FDecimals(Decimals), FSigned(Signed)
{
}

QValidator::State TNumberValidator::validate(QString &input, int &) const
{
  qsizetype i = 0;
  const qsizetype n = input.size();
  while (i < n && IsBlank(input[i]))
    ++i;
  if (FSigned && i < n && input[i] == u'-')
    ++i;
  int digits = 0, decimals = 0;
  bool separator = false;
  for (; i < n; ++i) {
    const QChar c = input[i];
    if (c.isDigit() && c.unicode() < 128) {
      ++(separator ? decimals : digits);
      if (separator && FDecimals >= 0 && decimals > FDecimals)
        return Invalid;
    } else if ((c == u',' || c == u'.') && !separator && FDecimals != 0) {
      separator = true;
    } else if (!IsBlank(c) || separator) {
      return Invalid; // blanks only between the thousands of the whole part
    }
  }
  if (input.trimmed().isEmpty())
    return Acceptable; // an empty field holds nothing
  return digits + decimals > 0 ? Acceptable : Intermediate;
}

void SetNumberField(QLineEdit *Edit, int Decimals, bool Signed)
{
  Edit->setValidator(new TNumberValidator(Decimals, Signed, Edit));
}

QString NumberFieldText(const QLineEdit *Edit)
{
  QString t = Edit->text();
  t.removeIf([](QChar c) { return IsBlank(c); });
  t.replace(u',', u'.');
  return t;
}

TFieldNumber ReadNumberField(const QLineEdit *Edit, int Decimals)
{
  TFieldNumber r;
  const QString t = NumberFieldText(Edit);
  if (t.isEmpty())
    return r;
  r.Value = Currency::TryParse(t);
  if (r.Value && Decimals == 0 && t.contains(u'.'))
    r.Value.reset(); // a whole number is asked for
  r.Read = r.Value.has_value();
  return r;
}

void RefuseNumberField(QLineEdit *Edit, const QString &Caption, const QString &BoxCaption)
{
  MessageDlgs().bsMessageDlg(QStringLiteral("Wpisz liczbę w polu \"%1\".").arg(Caption),
                             TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, BoxCaption);
  Edit->setFocus();
  Edit->selectAll();
}

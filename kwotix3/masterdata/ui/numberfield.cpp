#include "masterdata/ui/numberfield.h"

#include "core/columnbounds.h"
#include "shell/messagedlg.h"

#include <QLineEdit>

TNumberValidator::TNumberValidator(int Decimals, bool Signed, QObject *parent)
    : QValidator(parent), FDecimals(Decimals), FSigned(Signed)
{
}

QValidator::State TNumberValidator::validate(QString &input, int &) const
{
  qsizetype i = 0;
  const qsizetype n = input.size();
  while (i < n && IsNumberBlank(input[i]))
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
    } else if (!IsNumberBlank(c) || separator) {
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
  return NumberText(Edit->text());
}

TFieldNumber ReadNumberField(const QLineEdit *Edit, int Decimals)
{
  return ReadNumberText(Edit->text(), Decimals);
}

void RefuseNumberField(QLineEdit *Edit, const QString &Caption, const QString &BoxCaption,
                       int Decimals)
{
  // A number with too many decimals is told apart from text that is none.
  const bool tooPrecise = Decimals > 0 && Currency::TryParse(NumberFieldText(Edit)).has_value();
  const QString text =
      tooPrecise ? QStringLiteral("W polu \"%1\" można wpisać najwyżej %2 miejsca po przecinku.")
                       .arg(Caption)
                       .arg(Decimals)
                 : QStringLiteral("Wpisz liczbę w polu \"%1\".").arg(Caption);
  MessageDlgs().bsMessageDlg(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, BoxCaption);
  Edit->setFocus();
  Edit->selectAll();
}

bool CheckNumberField(QLineEdit *Edit, int Decimals, const QString &Caption,
                      const QString &BoxCaption)
{
  if (ReadNumberField(Edit, Decimals).Read)
    return true;
  RefuseNumberField(Edit, Caption, BoxCaption, Decimals);
  return false;
}

bool CheckNumberFieldFits(QLineEdit *Edit, const QString &Table, const QString &Column,
                          const QVariant &Value, const QString &Caption, const QString &BoxCaption)
{
  const QString error = ColumnBoundsError(Table, Column, Value, Caption);
  if (error.isEmpty())
    return true;
  MessageDlgs().bsMessageDlg(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, BoxCaption);
  Edit->setFocus();
  Edit->selectAll();
  return false;
}

#include "core/numbertext.h"

bool IsNumberBlank(QChar c)
{
  return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F);
}

QString NumberText(QString Text)
{
  Text.removeIf(IsNumberBlank);
  Text.replace(u',', u'.');
  return Text;
}

TFieldNumber ReadNumberText(const QString &Text, int Decimals)
{
  TFieldNumber r;
  const QString t = NumberText(Text);
  if (t.isEmpty())
    return r;
  r.Value = Currency::TryParse(t);
  // More decimals than the field holds are refused, never rounded away: an
  // amount is taken as it was meant or not at all.
  const qsizetype point = t.indexOf(u'.');
  if (r.Value && Decimals >= 0 && point >= 0 && t.size() - point - 1 > Decimals)
    r.Value.reset();
  r.Read = r.Value.has_value();
  return r;
}

#include "masterdata/ui/numberfield.h"

#include "core/columnbounds.h"
#include "core/exception.h"
#include "core/formatsettings.h"
#include "core/helpers.h"
#include "core/ui/commitpoint.h"
#include "shell/messagedlg.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <cmath>
#include <typeinfo>

namespace {

// Reads its field when the user leaves it (SetNumberFieldReadOnLeave).
class TNumberLeave : public QObject
{
public:
  TNumberLeave(QLineEdit *Edit, int Decimals, std::function<QString()> Caption,
               std::function<void(std::optional<Currency>)> Write)
      : QObject(Edit), FEdit(Edit), FDecimals(Decimals), FCaption(std::move(Caption)),
        FWrite(std::move(Write))
  {
  }

  bool eventFilter(QObject *Watched, QEvent *Event) override
  {
    if (Watched == FEdit && !Destroyed()) {
      if (Event->type() == QEvent::FocusIn) {
        FWindowClass = &typeid(*FEdit->window());
      } else if (Event->type() == QEvent::FocusOut) {
        const Qt::FocusReason r = static_cast<QFocusEvent *>(Event)->reason();
        // A menu for a moment is no leaving; another window, or this one
        // closing, is: nothing typed is lost.
        if (r != Qt::PopupFocusReason) {
          // The field takes its leave first; a refusal then brings it back.
          static_cast<QObject *>(FEdit)->event(Event);
          // A refusal: the click that left the field goes no further.
          if (!Leave() && r == Qt::MouseFocusReason)
            StopThisClick(FEdit);
          return true;
        }
      } else if (Event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent *>(Event)->key();
        // A refused number does not press the window's default button.
        if ((k == Qt::Key_Return || k == Qt::Key_Enter) && !Leave())
          return true;
      }
    }
    return false;
  }

  // The field, or the window it was focused in, is being destroyed (it is
  // no longer of its class): its focus goes, and nothing is read or written
  // into a window half gone.
  bool Destroyed() const
  {
    return !qobject_cast<const QLineEdit *>(static_cast<const QObject *>(FEdit)) ||
           (FWindowClass && typeid(*FEdit->window()) != *FWindowClass);
  }

  // Reads the typed text: false when it was refused.
  bool Leave()
  {
    if (!FEdit->isModified())
      return true;
    const TFieldNumber r = ReadNumberField(FEdit, FDecimals);
    if (!r.Read) {
      RefuseNumberField(FEdit, FCaption(), {}, FDecimals);
      return false;
    }
    FEdit->setModified(false);
    FWrite(r.Value);
    return true;
  }

private:
  QLineEdit *FEdit;
  const std::type_info *FWindowClass = nullptr;
  int FDecimals;
  std::function<QString()> FCaption;
  std::function<void(std::optional<Currency>)> FWrite;
};

} // namespace

TNumberValidator::TNumberValidator(int Decimals, bool Signed, TNumberEntry Entry, QObject *parent)
    : QValidator(parent), FDecimals(NumberDecimals(Decimals)), FSigned(Signed), FEntry(Entry)
{
}

QValidator::State TNumberValidator::validate(QString &input, int &) const
{
  if (input.trimmed().isEmpty())
    return Acceptable; // an empty field holds nothing
  const qsizetype n = input.size();
  if (FEntry == TNumberEntry::CheckedAtOk) {
    // What a number is typed with goes in as typed; OK judges it.
    bool separator = false;
    for (qsizetype i = 0; i < n; ++i) {
      const QChar c = input[i];
      if (c == u',' || c == u'.')
        separator = true;
      else if (IsNumberBlank(c) && separator)
        return Invalid; // a blank there would change nothing the number reads
      else if (!(c.isDigit() && c.unicode() < 128) && !IsNumberBlank(c) && !IsNumberMinus(c) &&
               c != u'+' && c != u'e' && c != u'E')
        return Invalid;
    }
    return ReadNumberText(input, FDecimals, FSigned).Read ? Acceptable : Intermediate;
  }
  qsizetype i = 0;
  while (i < n && IsNumberBlank(input[i]))
    ++i;
  if (FSigned && i < n && IsNumberMinus(input[i]))
    ++i;
  int digits = 0, decimals = 0;
  bool separator = false;
  for (; i < n; ++i) {
    const QChar c = input[i];
    if (c.isDigit() && c.unicode() < 128) {
      ++(separator ? decimals : digits);
      if (separator && decimals > FDecimals)
        return Invalid;
    } else if ((c == u',' || c == u'.') && !separator && FDecimals != 0) {
      separator = true;
    } else if (!IsNumberBlank(c) || separator) {
      return Invalid; // blanks only between the thousands of the whole part
    }
  }
  if (digits + decimals == 0)
    return Intermediate;
  // A digit beyond what a number holds would be shown and not written.
  return ReadNumberText(input, FDecimals, FSigned).Read ? Acceptable : Invalid;
}

void TNumberValidator::fixup(QString &input) const
{
  if (FEntry == TNumberEntry::WrittenAtOnce && !ReadNumberText(input, FDecimals, FSigned).Read)
    input.clear();
}

void SetNumberField(QLineEdit *Edit, int Decimals, bool Signed, TNumberEntry Entry)
{
  Edit->setValidator(new TNumberValidator(Decimals, Signed, Entry, Edit));
}

QString NumberFieldText(const QLineEdit *Edit)
{
  return NumberText(Edit->text());
}

TFieldNumber ReadNumberField(const QLineEdit *Edit, int Decimals)
{
  const auto *v = dynamic_cast<const TNumberValidator *>(Edit->validator());
  return ReadNumberText(Edit->text(), Decimals, !v || v->Signed());
}

void RefuseNumberField(QLineEdit *Edit, const QString &Caption, const QString &BoxCaption,
                       int Decimals)
{
  const TFieldNumber r = ReadNumberField(Edit, Decimals);
  const QString text =
      NumberFaultText(r.Read ? TNumberFault::NotANumber : r.Fault, Caption, Decimals);
  MessageDlgs().bsMessageDlg(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, BoxCaption);
  Edit->setFocus();
  Edit->selectAll();
}

void SetNumberFieldReadOnLeave(QLineEdit *Edit, int Decimals, bool Signed,
                               std::function<QString()> Caption,
                               std::function<void(std::optional<Currency>)> Write)
{
  SetNumberField(Edit, Decimals, Signed, TNumberEntry::CheckedAtOk);
  auto *leave = new TNumberLeave(Edit, Decimals, std::move(Caption), std::move(Write));
  Edit->installEventFilter(leave);
  // The window's commands see what is typed (a tool button, a menu entry).
  RegisterCommitField(
      Edit, [Edit] { return Edit->isModified(); }, [leave] { return leave->Leave(); });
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

std::optional<Currency> AmountInRange(const std::function<Currency()> &Compute)
{
  try {
    return Compute();
  } catch (const EConvertError &) {
    return std::nullopt;
  }
}

std::optional<Currency> OtherPrice(Currency Price, Currency Rate, bool FromGross)
{
  return AmountInRange([&] {
    const Currency factor = Currency::FromInt(1) + Rate;
    return RoundMoney(FromGross ? Price / factor : Price * factor);
  });
}

namespace {

// Value with 4 decimals, trailing zeros left out down to MinDecimals, the
// separator in force.
QString FieldText(Currency Value, int MinDecimals)
{
  const int64_t raw = Value.Raw() < 0 ? -Value.Raw() : Value.Raw();
  int64_t frac = raw % Currency::Scale;
  int decimals = 4;
  while (decimals > MinDecimals && frac % 10 == 0) {
    frac /= 10;
    --decimals;
  }
  return QStringLiteral("%1%2%3%4")
      .arg(Value.Raw() < 0 ? QStringLiteral("-") : QString())
      .arg(raw / Currency::Scale)
      .arg(FormatSettings().DecimalSeparator)
      .arg(frac, decimals, 10, QLatin1Char('0'));
}

} // namespace

QString MoneyFieldText(Currency Value, bool TwoDecimals)
{
  return FieldText(TwoDecimals ? RoundMoney(Value) : Value, 2);
}

QString GroupedMoneyFieldText(Currency Value)
{
  TFormatSettings fs = FormatSettings();
  if (!IsNumberBlank(fs.ThousandSeparator))
    fs.ThousandSeparator = u' ';
  // The sign stands before the digits whatever the currency's pattern is.
  const QString t = FormatAmountFS(fs, Value < Currency() ? -Value : Value, false, false, false);
  return Value < Currency() ? u'-' + t : t;
}

QString RateFieldText(Currency Value)
{
  return FieldText(Value, 4);
}

QString StoredNumberFieldText(Currency Value)
{
  return Value.ToString(FormatSettings().DecimalSeparator);
}

QString StoredNumberFieldText(double Value)
{
  // The field must read what it shows.
  return StoredNumberText(Value, FormatSettings().DecimalSeparator);
}

std::optional<Currency> ReadMoneyField(const QString &Text, int Decimals)
{
  return ReadNumberText(Text, Decimals).Value;
}

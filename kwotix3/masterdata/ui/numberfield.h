#pragma once

#include "core/currency.h"
#include "core/numbertext.h"

#include <QString>
#include <QValidator>

#include <functional>
#include <optional>

class QLineEdit;

// How a number field's text reaches what it is written to.
enum class TNumberEntry {
  // Read when the dialog's OK is pressed: whatever a number is typed with
  // (digits, blanks, a separator, a sign, an exponent) stays as it was typed,
  // so no key is dropped in a way that changes what the rest means ("1.234,56"
  // never becomes "1.2345", "1e3" never "13"), and OK refuses what does not
  // read as the field's number, naming the field. Other characters (a unit, a
  // percent sign, a letter) are not typed in.
  CheckedAtOk,
  // Written into the document with every change (the header dialog has no
  // OK): only what keeps the text a number of the field's kind can be typed,
  // so what the field shows is what is stored.
  WrittenAtOnce,
};

// What a number field lets be typed: with Signed a leading minus, digits
// (blanks between thousands allowed) and, unless Decimals is 0, one decimal
// separator ("," or ".") followed by at most Decimals digits (0..4; any other
// value counts as 4, the most a number of the program holds); see
// TNumberEntry for what happens to other text. An empty field is acceptable.
class TNumberValidator : public QValidator
{
public:
  TNumberValidator(int Decimals, bool Signed, TNumberEntry Entry = TNumberEntry::CheckedAtOk,
                   QObject *parent = nullptr);
  State validate(QString &input, int &pos) const override;
  // Leaving a field written at once that holds no number ("-", ","): it is
  // emptied, which is what the document then holds (nothing, 0).
  void fixup(QString &input) const override;
  int Decimals() const { return FDecimals; }
  bool Signed() const { return FSigned; }
  TNumberEntry Entry() const { return FEntry; }

private:
  int FDecimals;
  bool FSigned;
  TNumberEntry FEntry;
};

// Puts a TNumberValidator on the field.
void SetNumberField(QLineEdit *Edit, int Decimals, bool Signed = false,
                    TNumberEntry Entry = TNumberEntry::CheckedAtOk);

// The field's text as NumberText reads it.
QString NumberFieldText(const QLineEdit *Edit);

// ReadNumberText of the field's text with Decimals, a minus refused where the
// field's validator allows none.
TFieldNumber ReadNumberField(const QLineEdit *Edit, int Decimals);

// Refuses a field whose text does not read as its number (ReadNumberField
// with Decimals): the error box names the field by its caption and says what
// is wrong (no number, too many decimals, a minus), and the focus goes into it.
void RefuseNumberField(QLineEdit *Edit, const QString &Caption, const QString &BoxCaption = {},
                       int Decimals = KNumberDecimalsMax);

// A number field of a window without OK (the header dialog writes each
// value into the document): its text stays as typed (CheckedAtOk) and is
// read when the user leaves the field (Tab, a click elsewhere, Enter,
// another window, closing the window), never while typing, so no key is
// dropped. Text typed that reads as the field's
// number is handed to Write (an emptied field: nullopt); text that does not
// is refused naming the field by Caption() (RefuseNumberField), the focus
// goes back into it and nothing is written (the click or the Enter that
// left it goes no further). A command of the window started without the
// field being left (a tool button, a menu entry, a shortcut, closing) reads
// it first (commitpoint.h). Text set by the program is not
// read back; a menu taking the focus for a moment reads nothing.
void SetNumberFieldReadOnLeave(QLineEdit *Edit, int Decimals, bool Signed,
                               std::function<QString()> Caption,
                               std::function<void(std::optional<Currency>)> Write);

// At OK: true when the field is empty or reads with at most Decimals
// decimals; otherwise refuses it as above and gives false.
bool CheckNumberField(QLineEdit *Edit, int Decimals, const QString &Caption,
                      const QString &BoxCaption = {});

// At OK, once the field read: true when Value fits the column Table.Column
// the dialog writes it to (ColumnBoundsError); otherwise the error box names
// the field by its caption, the focus goes into it, and false.
bool CheckNumberFieldFits(QLineEdit *Edit, const QString &Table, const QString &Column,
                          const QVariant &Value, const QString &Caption,
                          const QString &BoxCaption = {});

// Compute's amount, or nothing when it is beyond what an amount holds (a
// price typed with many digits, times a rate): a field shows no amount then,
// and is never left by an exception.
std::optional<Currency> AmountInRange(const std::function<Currency()> &Compute);

// The price of the other kind at Rate (clamped already), in grosze: the
// gross from the net, or with FromGross the net from the gross.
std::optional<Currency> OtherPrice(Currency Price, Currency Rate, bool FromGross);

// Money text of the editing fields (prices, amounts): 2 to 4 decimals, the
// separator in force; with TwoDecimals rounded to grosze first.
QString MoneyFieldText(Currency Value, bool TwoDecimals = false);

// The same grouped as amounts are shown ("1 234,50"): by the grouping blank
// in force, or a blank when it is "." or ",", which a field would read as the
// decimal separator.
QString GroupedMoneyFieldText(Currency Value);

// An exchange rate as its field shows it: all four decimals, the separator
// in force ("4,1000").
QString RateFieldText(Currency Value);

// A stored number that is no money (a quantity, a stock, a discount in
// per cent) as its field shows it: every decimal it holds (of the 15
// significant digits a double keeps), the separator in force, never an
// exponent ("0,000001", "1000000000000000").
QString StoredNumberFieldText(double Value);
// A stored amount or discount held exactly (a Currency): every decimal it
// holds, no more, with the separator in force ("12,5", "492").
QString StoredNumberFieldText(Currency Value);

// The text of a money field while it is typed (ReadNumberText with Decimals:
// 4 for prices, 2 for amounts); empty or not reading: nullopt. The field's
// OK refuses such text by CheckNumberField.
std::optional<Currency> ReadMoneyField(const QString &Text, int Decimals = 4);

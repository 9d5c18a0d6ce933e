#pragma once

#include "core/currency.h"
#include "core/numbertext.h"

#include <QString>
#include <QValidator>

#include <optional>

class QLineEdit;

// What a number field of a dialog lets be typed: with Signed a leading
// minus, digits (blanks between thousands allowed) and, unless Decimals is
// 0, one decimal separator ("," or ".") followed by at most Decimals digits
// (any number of them when Decimals is negative). Anything else typed or
// pasted is refused at once; a text still unfinished ("-", ",") is left for
// OK to refuse.
class TNumberValidator : public QValidator
{
public:
  TNumberValidator(int Decimals, bool Signed, QObject *parent = nullptr);
  State validate(QString &input, int &pos) const override;

private:
  int FDecimals;
  bool FSigned;
};

// Puts a TNumberValidator on the field.
void SetNumberField(QLineEdit *Edit, int Decimals, bool Signed = false);

// The field's text as NumberText reads it.
QString NumberFieldText(const QLineEdit *Edit);

// ReadNumberText of the field's text.
TFieldNumber ReadNumberField(const QLineEdit *Edit, int Decimals);

// Refuses a field whose text is no number, or one with more decimals than
// Decimals: the error box names the field by its caption, and the focus goes
// into it.
void RefuseNumberField(QLineEdit *Edit, const QString &Caption, const QString &BoxCaption = {},
                       int Decimals = -1);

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

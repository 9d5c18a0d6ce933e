#pragma once

// The rules every window keeps for its input fields, checked over a built
// window's children: no bare Qt date or time widget; every number field
// (a line edit with the number validator) and every spin box names what it
// edits, and takes its decimals and sign from there always, and its range
// unless it states why it takes less. Each fault names the window and the
// field.

#include "core/formatsettings.h"
#include "core/ui/dateedit.h"
#include "core/ui/fieldbounds.h"
#include "masterdata/ui/numberfield.h"

#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <cmath>

namespace kwtest {

// The field as a fault names it: its object name, else the text of the
// label beside it (its buddy, its form row, the cell left of it), else its
// class and the object name of its nearest named parent.
inline QString FieldName(const QWidget *W)
{
  if (!W->objectName().isEmpty())
    return W->objectName();
  const auto plain = [](QString t) { return t.remove(u'&').remove(u':').simplified(); };
  for (const QLabel *l : W->window()->findChildren<QLabel *>())
    if (l->buddy() == W)
      return u'"' + plain(l->text()) + u'"';
  if (const QWidget *p = W->parentWidget()) {
    if (auto *f = qobject_cast<QFormLayout *>(p->layout()))
      if (auto *l = qobject_cast<QLabel *>(f->labelForField(const_cast<QWidget *>(W))))
        return u'"' + plain(l->text()) + u'"';
    if (auto *g = qobject_cast<QGridLayout *>(p->layout())) {
      const int i = g->indexOf(W);
      int row = 0, col = 0, rs = 0, cs = 0;
      if (i >= 0) {
        g->getItemPosition(i, &row, &col, &rs, &cs);
        if (col > 0)
          if (QLayoutItem *left = g->itemAtPosition(row, col - 1))
            if (auto *l = qobject_cast<QLabel *>(left->widget()))
              return u'"' + plain(l->text()) + u'"';
      }
    }
  }
  QString at;
  for (const QWidget *p = W->parentWidget(); p; p = p->parentWidget())
    if (!p->objectName().isEmpty()) {
      at = p->objectName();
      break;
    }
  return QString::fromLatin1(W->metaObject()->className()) + QStringLiteral(" in ") + at;
}

// A fault of one field: "window field: what".
struct TFieldFault
{
  QString Window, Field, Rule, What;
  QString Text() const { return Window + u' ' + Field + u' ' + Rule + QStringLiteral(": ") + What; }
};

inline QList<TFieldFault> FieldRuleFaults(const QWidget *Window, const QString &WindowName)
{
  QList<TFieldFault> faults;
  // A field of a dialog the window owns is named by that dialog's class.
  const auto fault = [&](const QWidget *w, const char *rule, const QString &what) {
    const QWidget *own = w->window();
    const QString window =
        own == Window ? WindowName : QString::fromLatin1(own->metaObject()->className());
    faults.append({window, FieldName(w), QString::fromLatin1(rule), what});
  };
  for (const QWidget *w : Window->findChildren<QWidget *>()) {
    if (auto *d = qobject_cast<const QDateTimeEdit *>(w)) {
      if (!dynamic_cast<const TTypedEdit *>(d))
        fault(w, "date/time",
              QStringLiteral("a bare %1, not the project's date or time field")
                  .arg(QString::fromLatin1(w->metaObject()->className())));
      continue;
    }
    const auto *spin = qobject_cast<const QSpinBox *>(w);
    const auto *dspin = qobject_cast<const QDoubleSpinBox *>(w);
    const auto *edit = qobject_cast<const QLineEdit *>(w);
    const auto *number = edit ? dynamic_cast<const TNumberValidator *>(edit->validator()) : nullptr;
    // A spin box's own line edit is the spin box's.
    if (edit && qobject_cast<const QAbstractSpinBox *>(edit->parentWidget()))
      continue;
    // A line edit read as a number: one with a number validator of the
    // program's or of Qt's, or one named for what number it edits.
    const auto *integer = edit ? qobject_cast<const QIntValidator *>(edit->validator()) : nullptr;
    const bool digits = edit &&
                        qobject_cast<const QRegularExpressionValidator *>(edit->validator()) &&
                        static_cast<const QRegularExpressionValidator *>(edit->validator())
                            ->regularExpression()
                            .pattern()
                            .contains(QLatin1String("\\d"));
    const bool numeric = number || integer || digits ||
                         (edit && qobject_cast<const QDoubleValidator *>(edit->validator())) ||
                         (edit && FieldBounds(w));
    if (!spin && !dspin && !numeric)
      continue;
    const std::optional<TFieldBounds> named = FieldBounds(w);
    if (!named) {
      fault(w, "bounds", QStringLiteral("names no column, document field or setting it edits"));
      continue;
    }
    const std::optional<TFieldBounds> want = ExpectedFieldBounds(*named);
    if (!want) {
      fault(w, "bounds", QStringLiteral("names %1, which is no numeric column").arg(named->Edits));
      continue;
    }
    // A stated reason allows a narrower range (a spin box's low end being
    // part of it); the decimals, and a number field's minus, are the
    // column's whatever the reason.
    const bool range = named->Reason.isEmpty();
    const auto clampInt = [](double v) {
      return v < double(INT_MIN) ? INT_MIN : v > double(INT_MAX) ? INT_MAX : int(v);
    };
    const auto sign = [&](bool Takes) {
      if (Takes != (want->Min < 0))
        fault(w, "bounds",
              QStringLiteral("%1 a minus, %2 holds %3")
                  .arg(Takes ? QStringLiteral("takes") : QStringLiteral("refuses"), named->Edits,
                       want->Min < 0 ? QStringLiteral("numbers below 0")
                                     : QStringLiteral("none below 0")));
    };
    // A field of whole numbers: a spin box, a line edit with Qt's validator.
    const auto whole = [&](int Bottom, int Top) {
      if (range && (Bottom != clampInt(want->Min) || Top != clampInt(want->Max)))
        fault(w, "bounds",
              QStringLiteral("takes %1..%2, %3 holds %4..%5")
                  .arg(Bottom)
                  .arg(Top)
                  .arg(named->Edits)
                  .arg(want->Min, 0, 'f', 0)
                  .arg(want->Max, 0, 'f', 0));
      if (want->Decimals > 0)
        fault(w, "bounds",
              QStringLiteral("takes whole numbers, %1 holds %2 decimals")
                  .arg(named->Edits)
                  .arg(want->Decimals));
    };
    if (spin)
      whole(spin->minimum(), spin->maximum());
    if (dspin) {
      if (range && (dspin->minimum() != want->Min || dspin->maximum() != want->Max))
        fault(w, "bounds",
              QStringLiteral("takes %1..%2, %3 holds %4..%5")
                  .arg(dspin->minimum())
                  .arg(dspin->maximum())
                  .arg(named->Edits)
                  .arg(want->Min)
                  .arg(want->Max));
      if (dspin->decimals() != want->Decimals)
        fault(w, "bounds",
              QStringLiteral("takes %1 decimals, %2 holds %3")
                  .arg(dspin->decimals())
                  .arg(named->Edits)
                  .arg(want->Decimals));
    }
    if (integer) {
      whole(integer->bottom(), integer->top());
      sign(integer->bottom() < 0);
    }
    // An editable line edit holds the widest value it edits as the program
    // writes it (its sign, its digits, the separator and the decimals),
    // whatever range it takes: a stored value is shown whole.
    if (edit && !edit->isReadOnly()) {
      const auto width = [](double v) {
        return int(QString::number(std::abs(v), 'f', 0).size()) + (v < 0 ? 1 : 0);
      };
      const int d = NumberDecimals(want->Decimals);
      const int wide = std::max(width(want->Min), width(want->Max)) + (d > 0 ? 1 + d : 0);
      if (edit->maxLength() < wide)
        fault(w, "length",
              QStringLiteral("takes %1 characters, %2 holds values of %3")
                  .arg(edit->maxLength())
                  .arg(named->Edits)
                  .arg(wide));
    }
    // A number is shown with the separator in force, as every field shows it.
    if (edit && (number || named) && want->Decimals > 0) {
      const QChar own = FormatSettings().DecimalSeparator;
      const QChar other = own == u',' ? u'.' : u',';
      if (edit->text().contains(other) && !edit->text().contains(own))
        fault(
            w, "format",
            QStringLiteral("shows \"%1\", the separator in force is '%2'").arg(edit->text(), own));
    }
    if (number) {
      const int decimals = NumberDecimals(want->Decimals);
      if (number->Decimals() != decimals)
        fault(w, "bounds",
              QStringLiteral("takes %1 decimals, %2 holds %3")
                  .arg(number->Decimals())
                  .arg(named->Edits)
                  .arg(decimals));
      sign(number->Signed());
    }
  }
  return faults;
}

} // namespace kwtest

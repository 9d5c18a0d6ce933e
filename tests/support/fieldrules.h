#pragma once

// The rules every window keeps for its input fields, checked over a built
// window's children: no bare Qt date or time widget; every number field
// (a line edit with the number validator) and every spin box names what it
// edits, and takes its range and decimals from there unless it states why
// it takes less. Each fault names the window and the field.

#include "core/ui/dateedit.h"
#include "core/ui/fieldbounds.h"
#include "masterdata/ui/numberfield.h"

#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStringList>

#include <climits>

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
    if (!spin && !dspin && !number)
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
    if (!named->Reason.isEmpty())
      continue; // a narrower range, and why
    const auto clampInt = [](double v) {
      return v < double(INT_MIN) ? INT_MIN : v > double(INT_MAX) ? INT_MAX : int(v);
    };
    if (spin && (spin->minimum() != clampInt(want->Min) || spin->maximum() != clampInt(want->Max)))
      fault(w, "bounds",
            QStringLiteral("takes %1..%2, %3 holds %4..%5")
                .arg(spin->minimum())
                .arg(spin->maximum())
                .arg(named->Edits)
                .arg(want->Min, 0, 'f', 0)
                .arg(want->Max, 0, 'f', 0));
    if (dspin && (dspin->minimum() != want->Min || dspin->maximum() != want->Max ||
                  dspin->decimals() != want->Decimals))
      fault(w, "bounds",
            QStringLiteral("takes %1..%2 with %3 decimals, %4 holds %5..%6 with %7")
                .arg(dspin->minimum())
                .arg(dspin->maximum())
                .arg(dspin->decimals())
                .arg(named->Edits)
                .arg(want->Min)
                .arg(want->Max)
                .arg(want->Decimals));
    if (number) {
      const int decimals = NumberDecimals(want->Decimals);
      if (number->Decimals() != decimals)
        fault(w, "bounds",
              QStringLiteral("takes %1 decimals, %2 holds %3")
                  .arg(number->Decimals())
                  .arg(named->Edits)
                  .arg(decimals));
      if (number->Signed() != (want->Min < 0))
        fault(w, "bounds",
              QStringLiteral("%1 a minus, %2 holds %3")
                  .arg(number->Signed() ? QStringLiteral("takes") : QStringLiteral("refuses"),
                       named->Edits,
                       want->Min < 0 ? QStringLiteral("numbers below 0")
                                     : QStringLiteral("none below 0")));
    }
  }
  return faults;
}

} // namespace kwtest

/*
 * Lays out dialog buttons and ties text fields to the database columns they edit. The column name
 * and typing limit are kept as dynamic properties on the widgets. A line edit's column must be set
 * before its stored text is first shown, because that call remembers the limit it finds.
 */
#include "masterdata/ui/dialogbuttons.h"

#include "core/columnbounds.h"
#include "core/columntext.h"
#include "platform/dbdataset.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

QHBoxLayout *OkCancelRow(QPushButton *ok, QPushButton *cancel)
{
  ok->setDefault(true);
  auto *row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

namespace {
const char *const KTextColumn = "kwTextColumn";
} // namespace

void SetColumnText(QLineEdit *Edit, const QString &Table, const QString &Column)
{
  Edit->setProperty(KTextColumn, Table + u'.' + Column);
  // The most UTF-16 units the column's characters take: two each.
  if (const int chars = ColumnLength(Table, Column); chars > 0)
    Edit->setMaxLength(2 * chars);
}

void SetColumnText(QPlainTextEdit *Memo, const QString &Table, const QString &Column)
{
  Memo->setProperty(KTextColumn, Table + u'.' + Column);
}

QString TextFieldColumn(const QWidget *Field)
{
  return Field->property(KTextColumn).toString();
}

void SetStoredText(QLineEdit *Edit, const QString &Text)
{
  const char *key = "typedMaxLength";
  if (!Edit->property(key).isValid()) {
    Edit->setProperty(key, Edit->maxLength());
    // textEdited fires for the user's changes but not for setText, so showing a long text does not
    // trigger this.
    QObject::connect(Edit, &QLineEdit::textEdited, Edit, [Edit, key](const QString &t) {
      const int typed = Edit->property(key).toInt();
      if (t.size() <= typed)
        Edit->setMaxLength(typed);
    });
  }
  // Raised before setText, which would otherwise cut the text. With a typing limit of 40, a stored
  // text of 55 units makes it 55.
  Edit->setMaxLength(qMax(Edit->property(key).toInt(), int(Text.size())));
  Edit->setText(Text);
}

void SetEditedText(TDbDataset &Row, const QString &Field, const QString &Text, bool EmptyIsNull)
{
  // Compared with the stored row, not the edit buffer: a refused OK before
  // this one may have left the typed text there.
  if (Row.State() == TDbDataset::dsEdit) {
    const QVariant stored = Row.FieldAt(Row.RecNo(), Field);
    if (ShowsStoredText(stored, Text)) {
      // Puts the stored value back if an earlier attempt left something else in the buffer.
      if (Row.Field(Field) != stored)
        Row.SetField(Field, stored);
      return;
    }
  }
  Row.SetField(Field, EmptyIsNull && Text.isEmpty() ? QVariant() : QVariant(Text));
}

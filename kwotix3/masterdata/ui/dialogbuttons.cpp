#include "masterdata/ui/dialogbuttons.h"

#include "platform/dbdataset.h"

#include <QHBoxLayout>
#include <QLineEdit>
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

void SetStoredText(QLineEdit *Edit, const QString &Text)
{
  const char *key = "typedMaxLength";
  if (!Edit->property(key).isValid()) {
    Edit->setProperty(key, Edit->maxLength());
    QObject::connect(Edit, &QLineEdit::textEdited, Edit, [Edit, key](const QString &t) {
      const int typed = Edit->property(key).toInt();
      if (t.size() <= typed)
        Edit->setMaxLength(typed);
    });
  }
  Edit->setMaxLength(qMax(Edit->property(key).toInt(), int(Text.size())));
  Edit->setText(Text);
}

void SetEditedText(TDbDataset &Row, const QString &Field, const QString &Text, bool EmptyIsNull)
{
  // A text box gives CR LF back as LF: a stored CR LF text it shows
  // untouched is the same text.
  if (Row.State() == TDbDataset::dsEdit &&
      Row.Field(Field).toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")) == Text)
    return;
  Row.SetField(Field, EmptyIsNull && Text.isEmpty() ? QVariant() : QVariant(Text));
}

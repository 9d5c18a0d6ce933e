/*
 * Feeds records to the report through handlers held as function members, and finds data sources by
 * name. A reader calls Init, then loops over Eof, GetValue and Next; a flag shared by these calls
 * spares a second rewind while the first record is still unread. Dotted names go through one
 * process-wide list of guarded pointers, so a component destroyed without leaving it is skipped.
 */
#include "printing/vrdataset.h"

#include <QList>
#include <QPointer>

TvrDataset::TvrDataset(QObject *AOwner, const QString &AName) : QObject(AOwner)
{
  setObjectName(AName);
}

void TvrDataset::Init()
{
  if (!FAtFirst) {
    FAtFirst = true;
    First();
  }
}

void TvrDataset::Exit()
{
}

void TvrDataset::First()
{
  if (OnFirst)
    OnFirst(this);
}

void TvrDataset::Next()
{
  FAtFirst = false;
  if (OnNext)
    OnNext(this);
}

bool TvrDataset::Eof()
{
  // Without OnCheckEOF the end is never reported, so a loop over such a source needs that handler
  // to stop.
  bool eof = false;
  if (OnCheckEOF)
    OnCheckEOF(this, eof);
  return eof;
}

QString TvrDataset::GetValue(const QString &Field)
{
  FAtFirst = false;
  QString value;
  if (Eof() || !OnGetValue)
    return value;
  OnGetValue(this, Field, value);
  return value;
}

TvrStamp TvrDataset::RecordStamp()
{
  if (!OnRecordStamp || Eof())
    return {};
  return OnRecordStamp(this);
}

static QList<QPointer<QObject>> &GlobalComponents()
{
  static QList<QPointer<QObject>> list;
  return list;
}

void vrRegisterGlobalComponent(QObject *component)
{
  if (component && !GlobalComponents().contains(component))
    GlobalComponents().append(component);
}

void vrUnregisterGlobalComponent(QObject *component)
{
  GlobalComponents().removeAll(component);
}

static TvrDataset *ChildDataset(QObject *parent, const QString &name)
{
  if (!parent)
    return nullptr;
  for (QObject *child : parent->children())
    if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
      return dynamic_cast<TvrDataset *>(child);
  return nullptr;
}

TvrDataset *vrFindDataset(QObject *owner, const QString &name)
{
  const qsizetype dot = name.indexOf(u'.');
  if (dot < 0)
    return ChildDataset(owner, name);
  // Only the first dot splits: "A.B.C" looks in "A" for a child named "B.C".
  const QString first = name.left(dot);
  for (const QPointer<QObject> &c : GlobalComponents())
    if (c && c->objectName().compare(first, Qt::CaseInsensitive) == 0)
      return ChildDataset(c, name.mid(dot + 1));
  return nullptr;
}

#pragma once

#include "core/helpers.h"

#include <QString>

// A value stored in a document's field; true when it changed. A text keeps
// only what the document's XML body can hold, so what was pasted with a
// character XML forbids is stored, shown and written without it.
template <class T> bool StoreField(T &field, const T &value)
{
  if (field == value)
    return false;
  field = value;
  return true;
}
inline bool StoreField(QString &field, const QString &value)
{
  return StoreField<QString>(field, XmlCharsOnly(value));
}

// A value as a document's field holds it.
template <class T> const T &FieldValue(const T &value)
{
  return value;
}
inline QString FieldValue(const QString &value)
{
  return XmlCharsOnly(value);
}

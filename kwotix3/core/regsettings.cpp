/*
 * Keeps a typed value list in step with one registry key, which the constructor opens and the
 * destructor closes. Load turns each registry value into a list item and clears its changed mark;
 * Save then writes just the marked items and unmarks them. The registry has fewer types than the
 * list, so both sides rely on the declared item type or on a leading type byte.
 */
#include "core/regsettings.h"

#include "core/usermessage.h"

#include <QCoreApplication>

TRegSettings::TRegSettings(const QString &Key, bool CanCreate, bool OldStyleLoading,
                           TRegistryStore *store)
    : FReg(store), FKey(Key), FOldStyleLoading(OldStyleLoading)
{
  FOpen = FReg.OpenKey(Key, CanCreate);
}

TRegSettings::~TRegSettings()
{
  // Must run here: in the base destructor a virtual call no longer reaches this class's Save, and
  // the key must still be open.
  SaveOnDestroy();
  FReg.CloseKey();
}

void TRegSettings::DeleteValue(const QString &Name)
{
  if (FOpen && FReg.ValueExists(Name)) {
    FReg.DeleteValue(Name);
    FReg.Flush();
  }
}

void TRegSettings::Load()
{
  if (!FOpen)
    return;
  try {
    for (const QString &name : FReg.GetValueNames()) {
      // With this switch on, names not declared beforehand are passed over.
      if (ValueMustExists() && !Exists(name))
        continue;
      switch (FReg.GetDataType(name)) {
      case TRegDataType::rdString:
      case TRegDataType::rdExpandString:
        AddItemIfDoesntExists(name).SetString(FReg.ReadString(name));
        break;
      case TRegDataType::rdInteger: {
        const int32_t v = FReg.ReadInteger(name);
        TData &item = AddItemIfDoesntExists(name);
        // A dword may be either type, so the declared item decides: 1 becomes true in a stBool
        // item, otherwise the integer 1.
        if (item.DataType() == stBool)
          item.SetBoolean(v != 0);
        else
          item.SetInteger(v);
        break;
      }
      case TRegDataType::rdBinary: {
        TData &item = AddItemIfDoesntExists(name);
        const QByteArray bytes = FReg.ReadBinaryData(name);
        // Old-style data has no type byte, so all of it is payload.
        if (FOldStyleLoading)
          item.SetData(stBinary, bytes);
        else if (bytes.isEmpty())
          item.Clear();
        else
          item.SetData(static_cast<TDataType>(static_cast<uint8_t>(bytes[0])), bytes.mid(1));
        break;
      }
      default:
        AddItemIfDoesntExists(name);
        break;
      }
      // The value now equals the stored one, so Save need not write it back.
      AddItemIfDoesntExists(name).SetChanged(false);
    }
  } catch (const std::exception &e) {
    ShowErrorMessage(
        QString::fromUtf8(
            "%1: Błąd w trakcie ładowania ustawień z rejestru systemu. Treść błędu:\r\n%2")
            .arg(QStringLiteral("TRegSettings.Load"), QString::fromUtf8(e.what())));
  }
}

void TRegSettings::Save()
{
  if (!TakeSaveNeed())
    return;
  if (!FOpen)
    return; // nowhere to write; the marks stay for a later attempt
  for (int i = 0; i < Count(); ++i) {
    TData &item = GetItem(i);
    if (!item.Changed())
      continue;
    TDataType type = item.DataType();
    // A fixed-size value of the wrong size keeps its bytes in the binary form.
    if ((type == stInteger && item.Size() != 4) || (type == stBool && item.Size() != 1))
      type = stBinary;
    switch (type) {
    case stString:
      FReg.WriteString(item.Name(), item.GetAsString());
      break;
    case stInteger:
      FReg.WriteInteger(item.Name(), item.GetAsInteger());
      break;
    case stBool:
      FReg.WriteInteger(item.Name(), item.GetAsBoolean() ? 1 : 0);
      break;
    case stEmpty:
    case stCurrency:
    case stDouble:
    case stBinary:
    case stDateTime:
      // Uses the item's own type, not the local one: a 2-byte stInteger is stored as three bytes
      // and loads again as stInteger.
      FReg.WriteBinaryData(item.Name(),
                           QByteArray(1, static_cast<char>(item.DataType())) + item.Payload());
      break;
    default:
      break; // a type this program does not know: only unmarked
    }
    item.SetChanged(false);
  }
  FReg.Flush();
}

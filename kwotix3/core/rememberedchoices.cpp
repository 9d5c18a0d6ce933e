/*
 * Compares a window's choice with the one recorded as shown and passes it to the list only on a
 * difference.
 */
#include "core/rememberedchoices.h"

#include "core/variablelist.h"

bool TRememberedChoices::AsShown(const QString &Name, const QVariant &Value) const
{
  const auto it = FShown.constFind(Name);
  // Types are compared first because QVariant would treat the number 1 and true as equal.
  return it != FShown.constEnd() && it->typeId() == Value.typeId() && *it == Value;
}

void TRememberedChoices::Remember(TVariableList &List, const QString &Name,
                                  const QString &Value) const
{
  if (!AsShown(Name, Value))
    List.SetString(Name, Value);
}

void TRememberedChoices::Remember(TVariableList &List, const QString &Name, bool Value) const
{
  if (!AsShown(Name, Value))
    List.SetBoolean(Name, Value);
}

void TRememberedChoices::Remember(TVariableList &List, const QString &Name, int Value) const
{
  if (!AsShown(Name, Value))
    List.SetInteger(Name, Value);
}

#include "printing/vrvariables.h"

TvrVariable *TvrVariables::Add(const QString &Name, const QString &aDSetName, const QString &aField)
{
  if (Name.isEmpty())
    return nullptr;
  if (IndexOf(Name) >= 0)
    throw EListError(QStringLiteral("Variable already exists: \"%1\"").arg(Name));
  auto v = std::make_unique<TvrVariable>();
  v->Typ = aDSetName.isEmpty() ? vtUser : vtDBField;
  v->DSetName = aDSetName;
  v->Field = aField.isEmpty() ? Name : aField;
  FIndex.insert(Name.toCaseFolded(), Count());
  FNames.append(Name);
  FItems.push_back(std::move(v));
  return FItems.back().get();
}

int TvrVariables::IndexOf(const QString &Name) const
{
  return FIndex.value(Name.toCaseFolded(), -1);
}

TvrVariable *TvrVariables::Variable(const QString &Name) const
{
  const int i = IndexOf(Name);
  if (i < 0)
    throw EListError(QStringLiteral("Incorrect variable name: \"%1\"").arg(Name));
  return FItems[i].get();
}

void TvrVariables::Delete(int Index)
{
  if (Index < 0 || Index >= Count())
    return;
  FNames.removeAt(Index);
  FItems.erase(FItems.begin() + Index);
  FIndex.clear();
  for (int i = 0; i < FNames.size(); ++i)
    FIndex.insert(FNames[i].toCaseFolded(), i);
}

void TvrVariables::Clear()
{
  FNames.clear();
  FItems.clear();
  FIndex.clear();
}

#pragma once

#include "printing/vrtypes.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <unordered_map>
#include <vector>

class TvrDataset;

// A name that memo placeholders and picture views may ask for.
class TvrVariable
{
public:
  TvrVarType Typ = vtUser;
  QString Value; // the last value produced
  QString Field; // field asked of the data source
  QString DSetName;
  // Found for DSetName when a report is prepared; cleared when the source
  // goes before the report does.
  QPointer<TvrDataset> DSet;
};

// Variables under unique names (case ignored), in the order added.
class TvrVariables
{
public:
  // Nullptr for an empty name; raises EListError for a name already present.
  TvrVariable *Add(const QString &Name, const QString &aDSetName = {}, const QString &aField = {});
  int IndexOf(QStringView Name) const;
  // Raises EListError "Incorrect variable name: ..." for an absent name.
  TvrVariable *Variable(const QString &Name) const;
  TvrVariable *Items(int Index) const { return FItems.at(Index).get(); }
  const QString &Names(int Index) const { return FNames.at(Index); }
  void Delete(int Index);
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }

private:
  // A name as the index compares it: case-folded.
  struct TFolded
  {
    QStringView Name;
  };
  struct TFoldedHash
  {
    using is_transparent = void;
    size_t operator()(const QString &Folded) const;
    size_t operator()(TFolded Name) const;
  };
  struct TFoldedEq
  {
    using is_transparent = void;
    bool operator()(const QString &a, const QString &b) const { return a == b; }
    bool operator()(const QString &Folded, TFolded Name) const;
    bool operator()(TFolded Name, const QString &Folded) const { return (*this)(Folded, Name); }
  };

  QStringList FNames;
  std::unordered_map<QString, int, TFoldedHash, TFoldedEq> FIndex; // case-folded name -> position
  std::vector<std::unique_ptr<TvrVariable>> FItems;
};

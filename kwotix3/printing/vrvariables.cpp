/*
 * Stores named variables in two parallel sequences, names and items, with a hash index from the
 * case-folded name to the shared position. Adding, deleting and clearing change the three
 * together, so a position found by IndexOf fits both sequences. A lookup wraps the asked name in
 * TFolded and folds it while hashing and comparing, so an ASCII name needs no temporary string.
 */
#include "printing/vrvariables.h"

namespace {
// Folding plain ASCII maps A-Z only; every placeholder of a printout is
// looked up, so those names are compared without a folded copy.
bool IsAscii(QStringView s)
{
  for (QChar c : s)
    if (c.unicode() >= 0x80)
      return false;
  return true;
}
char16_t FoldAscii(char16_t c)
{
  return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}
size_t HashFolded(QStringView folded)
{
  size_t h = 14695981039346656037ull;
  for (QChar c : folded)
    h = (h ^ c.unicode()) * 1099511628211ull;
  return h;
}
} // namespace

size_t TvrVariables::TFoldedHash::operator()(const QString &Folded) const
{
  return HashFolded(Folded);
}

// Has to give the same hash as the stored, already folded key does: "Total" is hashed here as
// "total". A difference between the two overloads would make existing names impossible to find.
size_t TvrVariables::TFoldedHash::operator()(TFolded Name) const
{
  if (!IsAscii(Name.Name))
    return HashFolded(Name.Name.toString().toCaseFolded());
  size_t h = 14695981039346656037ull;
  for (QChar c : Name.Name)
    h = (h ^ FoldAscii(c.unicode())) * 1099511628211ull;
  return h;
}

bool TvrVariables::TFoldedEq::operator()(const QString &Folded, TFolded Name) const
{
  if (!IsAscii(Name.Name))
    return Folded == Name.Name.toString().toCaseFolded();
  if (Folded.size() != Name.Name.size())
    return false;
  for (qsizetype i = 0; i < Folded.size(); ++i)
    if (Folded[i].unicode() != FoldAscii(Name.Name[i].unicode()))
      return false;
  return true;
}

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
  // Count() is still the old size here, which is the position the new item gets below.
  FIndex.emplace(Name.toCaseFolded(), Count());
  FNames.append(Name);
  FItems.push_back(std::move(v));
  return FItems.back().get();
}

int TvrVariables::IndexOf(QStringView Name) const
{
  const auto it = FIndex.find(TFolded{Name});
  return it == FIndex.end() ? -1 : it->second;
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
  // Positions behind the removed one drop by one, so the index is built again from the remaining
  // names.
  FIndex.clear();
  for (int i = 0; i < FNames.size(); ++i)
    FIndex.emplace(FNames[i].toCaseFolded(), i);
}

void TvrVariables::Clear()
{
  FNames.clear();
  FItems.clear();
  FIndex.clear();
}

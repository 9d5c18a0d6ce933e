#pragma once

#include <memory>
#include <vector>

// The cursor printouts walk lists with: First puts it on the first item (or
// -1 and at the end for an empty list); Next past the last item stays on the
// last one and sets the end.
struct TListCursor
{
  int Current = -1;
  bool Eof = true;

  void First(int count)
  {
    Eof = count == 0;
    Current = Eof ? -1 : 0;
  }
  void Next(int count)
  {
    ++Current;
    Eof = Current >= count;
    if (Eof)
      Current = count - 1;
  }
};

// Index and move operations on a list of owned items.
template <class T> int OwnedIndexOf(const std::vector<std::unique_ptr<T>> &items, const T *item)
{
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].get() == item)
      return int(i);
  return -1;
}

// Both indexes must lie in the list.
template <class T> void OwnedMove(std::vector<std::unique_ptr<T>> &items, int from, int to)
{
  auto item = std::move(items[size_t(from)]);
  items.erase(items.begin() + from);
  items.insert(items.begin() + to, std::move(item));
}

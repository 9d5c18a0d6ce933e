#pragma once

#include <QStringList>

// The filter of files dropped on a window: extensions without the dot,
// compared without regard to case; an empty list lets every file through.
class TscFileDrop
{
public:
  QStringList AllowedFileExtensions;
  bool EnableDrop = true;
  // The files the last drop let through, with their full names.
  QStringList Files;
  // The number of files in the last drop before filtering.
  int FileCount = 0;

  // Takes a drop; returns whether the drop event should be raised (files
  // were let through).
  bool Drop(const QStringList &DroppedFiles);
};

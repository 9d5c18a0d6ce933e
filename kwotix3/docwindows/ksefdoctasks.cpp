/*
 * Holds the process-wide console pointer, without owning it, and two callbacks made on first use.
 */
#include "docwindows/ksefdoctasks.h"

namespace {
IKsefDocTasks *gTasks = nullptr;
}

IKsefDocTasks *KsefDocTasks()
{
  return gTasks;
}

void SetKsefDocTasks(IKsefDocTasks *Tasks)
{
  gTasks = Tasks;
}

TKsefDocExport &KsefDocExporter()
{
  static TKsefDocExport f;
  return f;
}

TKsefDocCheck &KsefDocChecker()
{
  static TKsefDocCheck f;
  return f;
}

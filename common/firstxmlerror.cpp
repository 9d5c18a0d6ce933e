/*
 * Puts its own handler in place of libxml2's structured error handler and restores the saved one
 * when destroyed, so nested objects must end in reverse order.
 */
#include "common/firstxmlerror.h"

#include <libxml/globals.h>

namespace kwxml {

FirstXmlError::FirstXmlError()
    : FPrevious(xmlStructuredError), FPreviousContext(xmlStructuredErrorContext)
{
  xmlSetStructuredErrorFunc(this, &FirstXmlError::Handler);
}

FirstXmlError::~FirstXmlError()
{
  // The caller's handler, if it had one, takes over again.
  xmlSetStructuredErrorFunc(FPreviousContext, FPrevious);
}

void FirstXmlError::Handler(void *self, xmlErrorPtr error)
{
  auto *first = static_cast<FirstXmlError *>(self);
  // A warning leaves FSeen unset, so it cannot take the place of the error that follows it.
  if (first->FSeen || !error || !error->message || error->level < XML_ERR_ERROR)
    return;
  first->FSeen = true;
  first->FCode = error->code;
  first->FLine = error->line > 0 ? error->line : 0;
  first->FText = error->message;
  while (!first->FText.empty() &&
         (first->FText.back() == '\n' || first->FText.back() == '\r' || first->FText.back() == ' '))
    first->FText.pop_back();
}

} // namespace kwxml

#pragma once

#include "core/exception.h"

// An error of the document model (Polish message for the user).
class EDocumentError : public Exception
{
public:
  using Exception::Exception;
};

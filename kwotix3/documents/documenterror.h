#pragma once

#include "core/exception.h"

// An error of the document model (Polish message for the user).
class EDocumentError : public Exception
{
public:
  using Exception::Exception;
};

// A refusal over the seller's data, which are kept in the program's settings:
// the window that shows it offers to open them.
class ESellerSettingsError : public EDocumentError
{
public:
  using EDocumentError::EDocumentError;
};

/*
 * Looks up the QR base address through KsefQrBaseUrl and converts a general Exception into the
 * EDocumentError that document code handles.
 */
#include "einvoice/ksefdocenvsource.h"

#include "core/exception.h"
#include "documents/documenterror.h"
#include "einvoice/ksefutils.h"

QString TKsefConfiguredDocEnv::QrBaseUrl(const QString &Env) const
{
  try {
    return KsefQrBaseUrl(Env);
  } catch (const EDocumentError &) {
    throw;
  } catch (const Exception &e) {
    // Documents catch their own error kind.
    throw EDocumentError(e.Message());
  }
}

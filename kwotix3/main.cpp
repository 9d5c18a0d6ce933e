#include <QApplication>

#include "core/anydacmodule.h"
#include "einvoice/ksefutils.h"
#include "masterdata/stawki.h"
#include "masterdata/ui/frmwaluty.h"
#include "masterdata/ui/masterdatawindows.h"
#include "shell/shelllinks.h"
#include "shell/ui/frmmain.h"

int main(int argc, char **argv)
{
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kwotix 3"));
  QApplication::setOrganizationName(QStringLiteral("Tervane"));
  // The shell shows names that the e-invoicing layer above it defines.
  KsefEnvironmentNameHook() = [](const QString &env) { return KsefEnvironmentName(env); };
  TfrmMain w;
  w.RegisterWindow(QStringLiteral("TfrmWaluty"), [&w](int) {
    return AnyDacModule() ? ShowFrmWaluty(&w, AnyDacModule()->MainADConnection) : 0;
  });
  RegisterMasterDataWindows(w);
  // Printed rate names come from the VAT-rate dictionary.
  SetVatRateNames(&Stawki());
  w.show();
  return QApplication::exec();
}

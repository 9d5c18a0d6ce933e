#include "shell/ui/customfrmdok.h"

TCustomFrmDok::TCustomFrmDok(QWidget *parent) : QWidget(parent)
{
}

namespace {
IFrmDokFactory *&Factory()
{
  static IFrmDokFactory *f = nullptr;
  return f;
}
} // namespace

IFrmDokFactory *FrmDokFactory()
{
  return Factory();
}
void SetFrmDokFactory(IFrmDokFactory *factory)
{
  Factory() = factory;
}

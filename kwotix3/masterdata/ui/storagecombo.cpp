#include "masterdata/ui/storagecombo.h"

#include "core/appdatamodule.h"
#include "core/ui/keepcombo.h"
#include "masterdata/dictdatasets.h"
#include "platform/dbdataset.h"

#include <QComboBox>

void PrepareStorageCombo(QComboBox *Combo)
{
  Combo->clear();
  TAppDataModule *app = AppDataModule();
  if (!app || !NeedCurrentDataset(app->adtStorage))
    return;
  TDbDataset &s = app->adtStorage;
  for (int i = 0; i < s.RecordCount(); ++i) {
    const QVariant id = s.FieldAt(i, QStringLiteral("stor_id"));
    Combo->addItem(QStringLiteral("[%1] %2").arg(id.toString(),
                                                 s.FieldAt(i, QStringLiteral("name")).toString()),
                   id.toLongLong());
  }
  Combo->setCurrentIndex(-1);
}

void SetCmbStore(QComboBox *Combo, qint64 StoreId)
{
  // A store chosen before and gone since is kept as itself (the views show
  // it empty), never taken for the first store; with none chosen yet the
  // first store is shown.
  int at = StoreId > 0 ? Combo->findData(StoreId) : -1;
  if (StoreId > 0) {
    SelectKeeping(Combo, at, QStringLiteral("[%1] (brak magazynu)").arg(StoreId), StoreId);
  } else {
    SelectKeeping(Combo, Combo->count() > 0 ? 0 : -1, QString());
  }
  at = Combo->currentIndex();
  if (at >= 0)
    emit Combo->activated(at);
}

#include "masterdata/ui/storagecombo.h"

#include "core/appdatamodule.h"
#include "masterdata/dictdatasets.h"
#include "platform/dbdataset.h"

#include <QComboBox>

void PrepareStorageCombo(QComboBox *Combo)
{
  Combo->clear();
  TAppDataModule *app = AppDataModule();
  if (!app || !NeedDataset(app->adtStorage))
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
  int at = Combo->findData(StoreId);
  if (at < 0 && Combo->count() > 0)
    at = 0;
  Combo->setCurrentIndex(at);
  if (at >= 0)
    emit Combo->activated(at);
}

/*
 * Builds two dictionary windows on one base that hides editing and adding and leaves deletion to a
 * callback. The concrete windows differ only in their tables, captions, key column, callback and
 * help topic. A deletion runs from the confirmation through the stored callback to the domain
 * class, which receives both the main and the translations table. The translations table is
 * switched on as a data source while the window is shown.
 */
#include "masterdata/ui/frmjmiar.h"

#include "core/appdatamodule.h"
#include "masterdata/formyplatn.h"
#include "masterdata/jmiar.h"
#include "platform/dbdataset.h"

#include <QAction>
#include <QTableView>

TfrmSelfGrowingDict::TfrmSelfGrowingDict(const QString &ClassName, const QString &Caption,
                                         TDbDataset *Main, TDbDataset *Translations,
                                         const QString &KeyField,
                                         std::function<void(qint64)> DeleteRow, QWidget *parent)
    : TDictWindow(ClassName, Caption, Main, parent), FTranslations(Translations),
      FKeyField(KeyField), FDeleteRow(std::move(DeleteRow))
{
  actEdit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
  actDelete->setText(QStringLiteral("Usuń"));
  for (QAction *a : {actEdit, actAdd})
    a->setVisible(false);
  ShowColumns({KeyField, QStringLiteral("tekst")});
}

void TfrmSelfGrowingDict::DeleteExecute()
{
  if (!ConfirmDelete(QStringLiteral("Czy usunąć wybrane pozycje?")))
    return;
  // The key is taken by value before the callback runs, so the row to delete does not depend on
  // where the table stands later.
  const qint64 id = Dataset()->Field(FKeyField).toLongLong();
  Guard([this, id] { FDeleteRow(id); });
}

void TfrmSelfGrowingDict::showEvent(QShowEvent *event)
{
  // Switched on before the base handles the show, and off again in done() before the base closes.
  // A null translations table is skipped in both.
  if (FTranslations)
    FTranslations->DataSourceEnabled = true;
  TDictWindow::showEvent(event);
}

void TfrmSelfGrowingDict::done(int r)
{
  if (FTranslations)
    FTranslations->DataSourceEnabled = false;
  TDictWindow::done(r);
}

// A null table argument falls back to the table of the application's data module.
TfrmJMiar::TfrmJMiar(QWidget *parent, TDbDataset *JM, TDbDataset *JML)
    : TfrmSelfGrowingDict(
          QStringLiteral("TfrmJMiar"), QStringLiteral("Jednostki Miar"),
          JM ? JM : ModuleDataset(&TAppDataModule::adtJM),
          JML ? JML : ModuleDataset(&TAppDataModule::adtJML), QStringLiteral("jm_id"),
          [this](qint64 id) { TJMiar(Dataset(), FTranslationsOf()).DeleteJM(id); }, parent)
{
  HelpTopic = QStringLiteral("JednMiar");
  Grid->setObjectName(QStringLiteral("grJM"));
}

TfrmFormyPlatn::TfrmFormyPlatn(QWidget *parent, TDbDataset *Forms, TDbDataset *Translations)
    : TfrmSelfGrowingDict(
          QStringLiteral("TfrmFormyPlatn"), QStringLiteral("Formy płatności"),
          Forms ? Forms : ModuleDataset(&TAppDataModule::adtFormaPlatn),
          Translations ? Translations : ModuleDataset(&TAppDataModule::adtFormaPlatnL),
          QStringLiteral("forma_id"),
          [this](qint64 id) { TFormyPlatn(Dataset(), FTranslationsOf()).DeletePlatnosc(id); },
          parent)
{
  HelpTopic = QStringLiteral("FormyPlatn");
  Grid->setObjectName(QStringLiteral("grFormyPlatn"));
}

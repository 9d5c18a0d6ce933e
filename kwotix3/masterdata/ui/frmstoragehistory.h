#pragma once

#include "masterdata/storhist.h"
#include "platform/dbdataset.h"

#include <QDialog>

class QAction;
class QComboBox;
class QListWidget;
class QMenu;
class QPushButton;
class QSplitter;
class QTableView;
class QToolButton;

// "Historia magazynu - dokumenty": the saved documents of a store, newest
// first, with the item rows of the current one; narrowed to a goods item, a
// batch or a contractor, and by type. A document is printed again on demand.
class TfrmStorageHistory : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmStorageHistory(QWidget *parent = nullptr);
  ~TfrmStorageHistory() override;

  TStorHistShowMode StorHistMode = shAll;
  qint64 StorHistSlaveId = 0;
  qint64 StoreId = 0;
  int PreventMakeQuery = 0;
  qint64 SelectedStorDocId = -1;

  TDbDataset &Docs() { return FDocs; }
  TDbDataset &Items() { return FItems; }

  QComboBox *cmbStore, *cmbPeriod;
  QTableView *grDocs, *grItems;
  QWidget *pnlFilter, *pnlItems;
  QListWidget *lbTypes;
  QToolButton *btnFilters, *btnCloseFilter;
  QPushButton *btnOpen, *btnHelp, *btnClose;
  QSplitter *splItems;
  QMenu *PopupMenu;
  QAction *actFilters, *actOpen, *actHelp;
  static constexpr const char *KHelpTopic = "HistoriaMagazynu";

  void MakeQuery();
  void OpenExecute();

protected:
  void showEvent(QShowEvent *event) override;
  void done(int r) override;

private:
  void StoreChanged();
  void ItemQuery();
  void ShowFilters(bool Visible);
  QList<int> CheckedTypes() const;

  TDbDataset FDocs{QStringLiteral("qStorDoc")};
  TDbDataset FItems{QStringLiteral("qStorDocItems")};
  TDbDatasetModel *FDocsModel, *FItemsModel;
};

#pragma once

#include "masterdata/ui/dictwindow.h"

class QComboBox;
class QLineEdit;
class QWidget;
class TfrmKontrProp;
class TfrmTableColumns;

// "Tabela kontrahentów": browses and edits the contractors; as a chooser
// (the default) "&Wybierz" or Enter closes it with OK and the chosen
// contractor is the current row of the shared table.
class TfrmKontrahenci : public TDictWindow
{
  Q_OBJECT
public:
  explicit TfrmKontrahenci(QWidget *parent = nullptr, TDbDataset *Kontrahent = nullptr);
  TfrmKontrProp *Prop() const { return FProp; }
  TfrmTableColumns *Columns() const { return FColumns; }

  QAction *actDocs = nullptr, *actReport = nullptr, *actSearch = nullptr, *actSearchNow = nullptr,
          *actTableColumns = nullptr;
  QComboBox *cmbSort;
  QWidget *pnlSearch;
  QLabel *lblSearch;
  QLineEdit *edtSearch;

  // The documents table and the sales report for a contractor (windows of
  // the program above this library, set by the shell). The documents
  // table's result mrYes closes this window with mrYes as well.
  std::function<int(qint64 KontrId)> ShowDocs;
  std::function<void(qint64 KontrId)> ShowReport;

  void UpdateActions() override;
  bool SearchShown() const;

protected:
  void EditExecute() override;
  void AddExecute() override;
  void DeleteExecute() override;
  void EnterPressed(Qt::KeyboardModifiers Modifiers) override;
  void BeforeShow() override;
  void showEvent(QShowEvent *event) override;
  void done(int r) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void SortChosen(int Item);
  void ToggleSearch();
  void SearchNow();
  void ChooseColumns();
  qint64 CurrentId() const;
  TfrmKontrProp *FProp;
  TfrmTableColumns *FColumns;
};

#pragma once

#include "core/variablelist.h"

#include <QDialog>
#include <QWidget>

class QCheckBox;
class TDateEdit;
class TTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolButton;

// The editor of one settings value: its type and content.
class TfrmInspectEditor : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmInspectEditor(QWidget *parent = nullptr);
  TData *EditedData = nullptr;
  // Fills the inputs from EditedData.
  void LoadData();
  // Stores the inputs; on a conversion error shows it and returns false
  // (the editor stays open, the item keeps its value).
  bool StoreData();

  QLabel *lblName = nullptr;
  QRadioButton *rbType[8] = {};
  QPlainTextEdit *mmoText = nullptr, *mmoBinary = nullptr;
  QLineEdit *edtInteger = nullptr, *edtCurrency = nullptr, *edtDouble = nullptr,
            *edtDateNumber = nullptr;
  QCheckBox *chkBool = nullptr, *chkTime = nullptr;
  TDateEdit *dtpDate = nullptr;
  TTimeEdit *dtpTime = nullptr;

  void accept() override;
};

// The settings inspector: every value of DbMain, RegMain and RegForms, each
// shown by type, editable through the editor.
class TfrmInspect : public QWidget
{
  Q_OBJECT
public:
  explicit TfrmInspect(QWidget *parent = nullptr);

  void FillGrids();
  // The list and name of the selected row (the list looked up each time:
  // the database's list goes when its connection closes).
  TVariableList *SelectedList() const { return ListOf(SelectedPage); }
  int SelectedPage = -1;
  QString SelectedValueName;
  void Select(int Page, int Row);
  void EditSelected();
  void DeleteSelected();

  QTabWidget *Pages = nullptr;
  QTableWidget *Grid[3] = {};
  QToolButton *btnRefresh = nullptr, *btnEdit = nullptr, *btnDelete = nullptr;
  QTimer *Timer = nullptr;
  TfrmInspectEditor *Editor = nullptr;

  TVariableList *ListOf(int Page) const;
};

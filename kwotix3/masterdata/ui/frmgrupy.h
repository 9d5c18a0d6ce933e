#pragma once

#include "masterdata/ui/dictwindow.h"

#include <QDate>
#include <QPointer>

class TDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class TDbDatasetModel;
class TfrmGrupaProp;
class TfrmKontrahenci;

// "Grupy kontrahentów": the contractor groups; a group's members are edited
// in its dialog.
class TfrmGrupy : public TDictWindow
{
  Q_OBJECT
public:
  // Members are picked in Kontrahenci (as a chooser).
  TfrmGrupy(QWidget *parent, TfrmKontrahenci *Kontrahenci, TDbDataset *Grupa = nullptr,
            TDbDataset *Members = nullptr);
  TfrmGrupaProp *Prop() const { return FProp; }
  TDbDataset *Members() const { return FMembers; }

  QAction *actGroupDok = nullptr;
  // The new-document dialog shown for a group (true on OK) and the document
  // window it asks for, both of the program above this library.
  std::function<bool(qint64 GrupaId)> ShowNewDok;
  std::function<void()> CreateDok;

  void UpdateActions() override;

protected:
  void EditExecute() override;
  void AddExecute() override;
  void DeleteExecute() override;
  void BeforeShow() override;
  void done(int r) override;

private:
  void RefreshAll();
  TDbDataset *FMembers;
  TfrmGrupaProp *FProp;
};

// A group's name, date and remarks, and on the second page its members.
class TfrmGrupaProp : public QDialog
{
  Q_OBJECT
public:
  TfrmGrupaProp(QWidget *parent, TfrmKontrahenci *Kontrahenci);
  // Edits the group row being edited or appended; Members is its member
  // table (a detail of the groups).
  bool Execute(TDbDataset &Grupa, TDbDataset &Members);
  bool PostedIns() const { return FPostedIns; }
  void SetKontrahenci(TfrmKontrahenci *Kontrahenci) { FKontrahenci = Kontrahenci; }

  QTabWidget *Pages;
  QLineEdit *edtId, *edtNazwa;
  QPlainTextEdit *mmoUwagi;
  TDateEdit *dtpData;
  QTableView *grdMembers;
  QAction *actNew, *actDelete, *actFirst, *actPrior, *actNext, *actLast, *actProperties;

public slots:
  void accept() override;
  void reject() override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void PageChanged(int Page);
  void WriteFields();
  void AddMember();
  void RemoveMember();
  void RefreshMembers();
  void UpdateMemberActions();
  qint64 GroupId() const;
  QPointer<TfrmKontrahenci> FKontrahenci;
  TDbDataset *FGrupa = nullptr;
  TDbDataset *FMembers = nullptr;
  TDbDatasetModel *FModel = nullptr;
  bool FPostedIns = false;
  QDate FShownDate;
};

#pragma once

#include <QDialog>
#include <QHash>

class QLabel;
class QLineEdit;
class TDbDataset;
class TDokKSeFBase;
class TDokStore;

// "Dane KSeF dla dokumentu": the KSeF numbers stored for a document,
// corrected by hand; the row and the stored document take them together.
class TfrmKsefRefEdit : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmKsefRefEdit(QWidget *parent = nullptr);

  // Set before showing: the documents table's list on the document's row,
  // and the store whose loader holds the row's document.
  TDbDataset *qDoks = nullptr;
  TDokStore *Store = nullptr;
  TDokKSeFBase *KSeFDok = nullptr;

  // The edit boxes and the document's own values, by column name.
  QHash<QString, QLineEdit *> Edits;
  QHash<QString, QLabel *> DokValues;
  // The row's values as LoadValues showed them: OK is refused when the
  // stored row no longer holds them.
  QStringList ShownRow;

  static const QStringList &Columns();
  // The row's values in the boxes, the document's beside them.
  void LoadValues();

public slots:
  void accept() override;

protected:
  void showEvent(QShowEvent *event) override;
  void done(int r) override;
};

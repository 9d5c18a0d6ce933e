#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class TfrmMain;
class TSettings;
class TVariableList;

// "Nowy dokument": the type, kind, currency and print language of the next
// new document. It makes no document: OK stores the choice in the database
// settings, where the main window and the new document find it.
class TfrmNewDok : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmNewDok(QWidget *parent = nullptr);

  // Derived from the list entry, the kind and whether the seller pays VAT.
  int DokTyp();
  // Selects the entry carrying that type; none: the selection stays.
  void SetDokTyp(int Value);
  int Rodzaj() const;
  void SetRodzaj(int Value);
  QString Waluta() const;
  void SetWaluta(const QString &Value);
  // Print-language code 0..6 (odd: Polish with the translation).
  int Jezyk() const;
  void SetJezyk(int Value);

  // Contractor group of a template document; -1 for an ordinary one.
  int GrupID = -1;
  int SelectedDokTyp = 501;

  // Where the choice is read from and stored (the program's DbMain and
  // settings object by default).
  std::function<TVariableList *()> DbSettings;
  std::function<TSettings *()> OldSettings;

  QListWidget *lbxTyp, *lbxRodzaj;
  QComboBox *cmbWaluta, *cmbJezyk;
  QCheckBox *cbxLangPair, *cbxOdCenBrutto, *cbxPodatekJakoSuma;
  QLabel *lblJezyk;
  QPushButton *btnOK, *btnAnuluj;

public slots:
  void accept() override;

protected:
  void showEvent(QShowEvent *event) override;
  void done(int r) override;

private:
  bool DbBool(const char *Name);
  void FillTypes();
  void FillCurrencies();
};

// The main window's "TfrmNewDok": the one dialog, its Tag the contractor
// group (-1 for an ordinary document).
void RegisterNewDok(TfrmMain &Main);

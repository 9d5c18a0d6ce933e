#pragma once

#include "masterdata/ui/dictwindow.h"

// A dictionary that grows by itself: it only lists, copies and deletes rows
// (each with its translations); editing and adding are hidden.
class TfrmSelfGrowingDict : public TDictWindow
{
  Q_OBJECT
public:
  TfrmSelfGrowingDict(const QString &ClassName, const QString &Caption, TDbDataset *Main,
                      TDbDataset *Translations, const QString &KeyField,
                      std::function<void(qint64)> DeleteRow, QWidget *parent);

protected:
  TDbDataset *FTranslationsOf() const { return FTranslations; }
  void DeleteExecute() override;
  void showEvent(QShowEvent *event) override;
  void done(int r) override;

private:
  TDbDataset *FTranslations;
  QString FKeyField;
  std::function<void(qint64)> FDeleteRow;
};

// "Jednostki Miar".
class TfrmJMiar : public TfrmSelfGrowingDict
{
  Q_OBJECT
public:
  explicit TfrmJMiar(QWidget *parent = nullptr, TDbDataset *JM = nullptr,
                     TDbDataset *JML = nullptr);
};

// "Formy płatności".
class TfrmFormyPlatn : public TfrmSelfGrowingDict
{
  Q_OBJECT
public:
  explicit TfrmFormyPlatn(QWidget *parent = nullptr, TDbDataset *Forms = nullptr,
                          TDbDataset *Translations = nullptr);
};

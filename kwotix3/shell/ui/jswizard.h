#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QAbstractButton;
class QStackedWidget;

// Turns a stack of pages and three buttons into a step-by-step wizard with
// Polish button captions. Steps are the pages' object names in order.
class TjsWizard : public QObject
{
  Q_OBJECT
public:
  explicit TjsWizard(QObject *parent = nullptr);

  using TOnPageChanged =
      std::function<void(TjsWizard &Sender, int Index, const QString &Title, bool &CanContinue)>;

  void SetPages(QStackedWidget *pages);
  QStackedWidget *Pages() const { return FPages; }
  QStringList PageSteps;
  void SetNextButton(QAbstractButton *b);
  void SetBackButton(QAbstractButton *b);
  void SetCancelButton(QAbstractButton *b);
  QAbstractButton *NextButton() const { return FNext; }
  QAbstractButton *BackButton() const { return FBack; }
  QAbstractButton *CancelButton() const { return FCancel; }

  TOnPageChanged OnNext, OnBack;
  std::function<void(TjsWizard &Sender)> OnCancel, OnFinish;

  // The first step's page becomes current and the buttons are updated.
  void Loaded();
  void Next();
  void Back();
  void Cancel();
  void UpdateButtons();
  // The position of the current page in PageSteps, -1 when it is not there.
  int CurrentStep() const;
  QString CurrentTitle() const;

private:
  void ShowStep(int i);
  QStackedWidget *FPages = nullptr;
  QAbstractButton *FNext = nullptr, *FBack = nullptr, *FCancel = nullptr;
};

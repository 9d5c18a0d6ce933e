/*
 * Moves through a page stack by step names and keeps three buttons in line with the position. The
 * current step is not stored but looked up from the visible page's object name, so PageSteps may
 * be shortened from outside without touching the stack.
 */
#include "shell/ui/jswizard.h"

#include <QAbstractButton>
#include <QStackedWidget>

TjsWizard::TjsWizard(QObject *parent) : QObject(parent)
{
}

// Takes the names once; pages added later are not steps. A null stack leaves the list empty.
void TjsWizard::SetPages(QStackedWidget *pages)
{
  FPages = pages;
  PageSteps.clear();
  for (int i = 0; pages && i < pages->count(); ++i)
    PageSteps << pages->widget(i)->objectName();
}

void TjsWizard::SetNextButton(QAbstractButton *b)
{
  FNext = b;
  connect(b, &QAbstractButton::clicked, this, &TjsWizard::Next);
}
void TjsWizard::SetBackButton(QAbstractButton *b)
{
  FBack = b;
  connect(b, &QAbstractButton::clicked, this, &TjsWizard::Back);
}
void TjsWizard::SetCancelButton(QAbstractButton *b)
{
  FCancel = b;
  connect(b, &QAbstractButton::clicked, this, &TjsWizard::Cancel);
}

QString TjsWizard::CurrentTitle() const
{
  return FPages && FPages->currentWidget() ? FPages->currentWidget()->objectName() : QString();
}

int TjsWizard::CurrentStep() const
{
  return int(PageSteps.indexOf(CurrentTitle()));
}

// Searches by name because step and stack indexes differ once a step is removed. An index out of
// range changes nothing.
void TjsWizard::ShowStep(int i)
{
  if (!FPages || i < 0 || i >= PageSteps.size())
    return;
  for (int p = 0; p < FPages->count(); ++p)
    if (FPages->widget(p)->objectName() == PageSteps[i])
      FPages->setCurrentIndex(p);
}

void TjsWizard::Loaded()
{
  ShowStep(0);
  UpdateButtons();
}

// A handler may clear can to keep the page. The buttons are updated even after OnFinish, so that
// handler must not delete the wizard.
void TjsWizard::Next()
{
  const int i = CurrentStep();
  if (i < int(PageSteps.size()) - 1) {
    bool can = true;
    if (OnNext)
      OnNext(*this, i, CurrentTitle(), can);
    if (can)
      ShowStep(i + 1);
  } else if (OnFinish) {
    OnFinish(*this);
  }
  UpdateButtons();
}

void TjsWizard::Back()
{
  const int i = CurrentStep();
  if (i > 0) {
    bool can = true;
    if (OnBack)
      OnBack(*this, i, CurrentTitle(), can);
    if (can)
      ShowStep(i - 1);
  }
  UpdateButtons();
}

void TjsWizard::Cancel()
{
  if (OnCancel)
    OnCancel(*this);
}

void TjsWizard::UpdateButtons()
{
  const int i = CurrentStep();
  if (FCancel)
    FCancel->setText(QStringLiteral("&Anuluj"));
  if (FBack) {
    FBack->setText(QStringLiteral("< &Wstecz"));
    FBack->setEnabled(i > 0);
  }
  if (FNext)
    FNext->setText(i == int(PageSteps.size()) - 1 ? QStringLiteral("&Zakończ")
                                                  : QStringLiteral("&Dalej >"));
}

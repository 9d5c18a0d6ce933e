#pragma once

#include "shell/messagedlg.h"

#include <QMessageBox>

class QWidget;

// The box's icon for a message type, and the type an icon stands for.
QMessageBox::Icon MessageBoxIcon(TMsgDlgType type);
TMsgDlgType MsgDlgTypeOf(QMessageBox::Icon icon);

// Shows message boxes as QMessageBox windows over a parent window; the
// "show again" switch is a check box "Nie pokazuj ponownie" on the box.
class TMessageBoxPresenter : public IMessageDlgPresenter
{
public:
  explicit TMessageBoxPresenter(QWidget *parent) : FParent(parent) {}
  int ShowMessageDlg(TMessageDlgRequest &Request) override;

private:
  QWidget *FParent;
};

#pragma once

// The database windows on a real module: message boxes answered from a
// script, the definition dialog driven as a user would.

#include "dbmanagerfixture.h"

#include "core/ui/dbmessages.h"
#include "core/ui/frmdbconndef.h"
#include "core/ui/frmdbmanager.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include <deque>
#include <functional>

class DbWindowsTest : public DbManagerTest
{
protected:
  struct TShown
  {
    QString Msg;
    TMsgDlgType Type;
    bool YesNo;
  };
  std::vector<TShown> Shown;
  std::deque<bool> Answers; // for questions; Yes once they run out
  // Fills the definition dialog; null leaves it as it opens. Each opening
  // is recorded.
  std::function<void(TfrmDBConnDef &)> Fill;
  int ConnDefOpened = 0;
  bool ConnDefStayedOpen = false;

  void SetUp() override
  {
    DbManagerTest::SetUp();
    DbMessageBox() = [this](const QString &m, TMsgDlgType t, bool yesNo, const QString &) {
      Shown.push_back({m, t, yesNo});
      if (!yesNo || Answers.empty())
        return true;
      const bool a = Answers.front();
      Answers.pop_front();
      return a;
    };
  }
  void TearDown() override
  {
    DbMessageBox() = nullptr;
    DbManagerTest::TearDown();
  }

  // Shows the dialog, lets Fill set its fields and presses OK; a dialog that
  // stays open (a failed test) is cancelled.
  int DriveConnDef(TfrmDBConnDef &dlg)
  {
    ++ConnDefOpened;
    dlg.show();
    if (Fill)
      Fill(dlg);
    dlg.btnOK->click();
    ConnDefStayedOpen = dlg.isVisible();
    if (ConnDefStayedOpen) {
      dlg.btnCancel->click();
      return QDialog::Rejected;
    }
    return dlg.result();
  }
  void Wire(TfrmDBManager &w)
  {
    w.ExecConnDef = [this](TfrmDBConnDef &d) { return DriveConnDef(d); };
  }
  static void SelectEngine(TfrmDBConnDef &d, const QString &display)
  {
    d.cbxDriver->setCurrentIndex(d.cbxDriver->findText(display));
  }
  static int Row(TfrmDBManager &w, const QString &name)
  {
    for (int i = 0; i < w.lbxConnectionDefs->count(); ++i)
      if (w.lbxConnectionDefs->item(i)->data(TfrmDBManager::NameRole).toString() == name)
        return i;
    return -1;
  }
  static void Select(TfrmDBManager &w, const QString &name)
  {
    w.lbxConnectionDefs->setCurrentRow(Row(w, name));
  }
  // Types into a field as a user does (so that it counts as edited).
  static void Type(QWidget *w, const QString &text)
  {
    for (QChar ch : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(w, &press);
    }
  }
  QString LastMessage() const { return Shown.empty() ? QString() : Shown.back().Msg; }
};

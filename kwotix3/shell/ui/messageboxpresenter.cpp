/*
 * Turns a message request into a modal QMessageBox and its outcome into a modal result.
 * ShowMessageDlg builds the buttons from LookOf, remembers which result belongs to which button,
 * and writes the "show again" choice back into the request. TCloseWatch is added when closing the
 * box must not count as an answer.
 */
#include "shell/ui/messageboxpresenter.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Notes a box closed with Escape or its window's close button, which
// QMessageBox would otherwise report as its Cancel button pressed.
class TCloseWatch : public QObject
{
public:
  // Being a child of the box, the watch is deleted with it and needs no owner of its own.
  explicit TCloseWatch(QMessageBox &Box) : QObject(&Box), FBox(Box)
  {
    Box.installEventFilter(this);
  }
  bool Closed = false;

protected:
  bool eventFilter(QObject *o, QEvent *e) override
  {
    if (o != &FBox)
      return false;
    // The key is consumed after reject(), so the box never handles it itself and does not report
    // its Cancel button.
    if (e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(e)->matches(QKeySequence::Cancel)) {
      Closed = true;
      FBox.reject();
      return true;
    }
    // A close event that comes after a button press is not counted: clickedButton() is then
    // already set and the answer stands.
    if (e->type() == QEvent::Close && !FBox.clickedButton())
      Closed = true;
    return false;
  }

private:
  QMessageBox &FBox;
};

// Standard gives the button its role in the box; Text replaces the caption Qt would supply.
struct TButtonLook
{
  QMessageBox::StandardButton Standard;
  const char *Text;
};

TButtonLook LookOf(TMsgDlgBtn b)
{
  switch (b) {
  case TMsgDlgBtn::mbYes:
    return {QMessageBox::Yes, "&Tak"};
  case TMsgDlgBtn::mbNo:
    return {QMessageBox::No, "&Nie"};
  case TMsgDlgBtn::mbOK:
    return {QMessageBox::Ok, "OK"};
  case TMsgDlgBtn::mbCancel:
    return {QMessageBox::Cancel, "Anuluj"};
  case TMsgDlgBtn::mbAbort:
    return {QMessageBox::Abort, "&Przerwij"};
  case TMsgDlgBtn::mbRetry:
    return {QMessageBox::Retry, "&Ponów"};
  case TMsgDlgBtn::mbIgnore:
    return {QMessageBox::Ignore, "&Ignoruj"};
  case TMsgDlgBtn::mbAll:
    return {QMessageBox::YesToAll, "&Wszystkie"};
  case TMsgDlgBtn::mbNoToAll:
    return {QMessageBox::NoToAll, "N&ie dla wszystkich"};
  case TMsgDlgBtn::mbYesToAll:
    return {QMessageBox::YesToAll, "T&ak dla wszystkich"};
  case TMsgDlgBtn::mbHelp:
    return {QMessageBox::Help, "Pomo&c"};
  case TMsgDlgBtn::mbClose:
    return {QMessageBox::Close, "&Zamknij"};
  }
  return {QMessageBox::Ok, "OK"};
}

} // namespace

QMessageBox::Icon MessageBoxIcon(TMsgDlgType type)
{
  switch (type) {
  case TMsgDlgType::mtWarning:
    return QMessageBox::Warning;
  case TMsgDlgType::mtError:
    return QMessageBox::Critical;
  case TMsgDlgType::mtConfirmation:
    return QMessageBox::Question;
  case TMsgDlgType::mtInformation:
    break;
  }
  return QMessageBox::Information;
}

// Not an exact inverse of MessageBoxIcon: a box with no icon also maps to mtInformation.
TMsgDlgType MsgDlgTypeOf(QMessageBox::Icon icon)
{
  switch (icon) {
  case QMessageBox::Warning:
    return TMsgDlgType::mtWarning;
  case QMessageBox::Critical:
    return TMsgDlgType::mtError;
  case QMessageBox::Question:
    return TMsgDlgType::mtConfirmation;
  default:
    return TMsgDlgType::mtInformation;
  }
}

int TMessageBoxPresenter::ShowMessageDlg(TMessageDlgRequest &r)
{
  QMessageBox box(FParent);
  box.setIcon(MessageBoxIcon(r.DlgType));
  box.setWindowTitle(r.Caption.isEmpty() ? DefaultDlgCaption(r.DlgType) : r.Caption);
  box.setText(QString(r.Msg).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  // An empty request still gets one button, so the box can be answered.
  TMsgDlgButtons buttons = r.Buttons.empty() ? TMsgDlgButtons{TMsgDlgBtn::mbOK} : r.Buttons;
  std::vector<std::pair<QAbstractButton *, int>> results;
  for (size_t i = 0; i < buttons.size(); ++i) {
    const TButtonLook look = LookOf(buttons[i]);
    QAbstractButton *b = box.addButton(look.Standard);
    // Captions are matched by position and may be fewer than the buttons: with two buttons and one
    // caption, the second keeps its LookOf text.
    b->setText(i < size_t(r.Captions.size()) ? r.Captions[int(i)] : QString::fromUtf8(look.Text));
    b->setObjectName(QStringLiteral("btn%1").arg(int(ModalResultOf(buttons[i]))));
    results.emplace_back(b, ModalResultOf(buttons[i]));
    if (r.DefaultButton == buttons[i])
      box.setDefaultButton(qobject_cast<QPushButton *>(b));
  }
  QCheckBox *again = nullptr;
  if (r.ShowAgainFlag) {
    again = new QCheckBox(QStringLiteral("Nie pokazuj ponownie"), &box);
    // The box asks the opposite of the flag, so the value is inverted here and again when read
    // back. It is read back even if the box was merely closed.
    again->setChecked(!r.ShowAgainValue);
    box.setCheckBox(again);
  }
  TCloseWatch *watch = r.CloseAnswers ? nullptr : new TCloseWatch(box);
  box.exec();
  if (again)
    r.ShowAgainValue = !again->isChecked();
  if (watch && watch->Closed)
    return mrNone;
  QAbstractButton *clicked = box.clickedButton();
  for (const auto &[b, result] : results)
    if (b == clicked)
      return result;
  // Closed with Escape or the title bar.
  for (const auto &[b, result] : results)
    if (result == mrCancel || result == mrNo)
      return result;
  // Reached when neither Cancel nor No was offered. A lone OK box gives the result of OK; Abort
  // with Retry gives mrCancel, though no such button was shown.
  return results.size() == 1 ? results.front().second : int(mrCancel);
}

/*
 * Runs work on a second thread while a modal box keeps the caller's event loop alive. The button
 * only sets the shared Cancel flag, which Work has to watch; the box closes when Work returns or
 * throws.
 */
#include "core/ui/waitbox.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <thread>

namespace {

class TWaitBox : public QDialog
{
public:
  TWaitBox(QWidget *parent, std::atomic_bool &Cancel, const TWaitBoxTexts &Texts)
      : QDialog(parent), FCancel(Cancel), FStopping(Texts.Stopping)
  {
    setObjectName(QStringLiteral("WaitBox"));
    setWindowTitle(Texts.Title);
    setWindowModality(Qt::ApplicationModal);
    Label = new QLabel(Texts.Working, this);
    Button = new QPushButton(QStringLiteral("&Przerwij"), this);
    Button->setObjectName(QStringLiteral("btnPrzerwij"));
    auto *l = new QVBoxLayout(this);
    l->addWidget(Label);
    l->addWidget(Button, 0, Qt::AlignHCenter);
    connect(Button, &QPushButton::clicked, this, &TWaitBox::reject);
  }
  void reject() override
  {
    // Escape and the window's close button come here too; without QDialog::reject the box stays
    // open until Finish.
    FCancel = true;
    Button->setEnabled(false);
    Label->setText(FStopping);
  }
  void Finish() { QDialog::done(QDialog::Accepted); }

private:
  std::atomic_bool &FCancel;
  QString FStopping;
  QLabel *Label;
  QPushButton *Button;
};

} // namespace

std::exception_ptr RunBehindWaitBox(QWidget *Parent, std::atomic_bool &Cancel,
                                    const TWaitBoxTexts &Texts, const std::function<void()> &Work)
{
  TWaitBox box(Parent, Cancel, Texts);
  std::exception_ptr failure;
  std::thread thread([&] {
    try {
      Work();
    } catch (...) {
      failure = std::current_exception();
    }
    // Widgets belong to the GUI thread, so closing is queued there; if Work ends before exec
    // starts, the call waits for its loop.
    QMetaObject::invokeMethod(
        &box, [&box] { box.Finish(); }, Qt::QueuedConnection);
  });
  box.exec();
  // Orders the write to failure before the read below.
  thread.join();
  return failure;
}

/*
 * Lists the document numbering schemes in a dictionary window and edits one of them in a modal
 * dialog. The window puts its dataset into edit or insert state and hands it to Execute, which
 * keeps it in FNumer while the dialog runs. The controls write each change straight into that row,
 * after which the example number is read anew; accept checks and posts the row, reject cancels it.
 * FFilling tells the dialog's own filling of controls from the user's changes, so code that sets a
 * control must hold it or the value is written back as an edit.
 */
#include "masterdata/ui/frmnumery.h"

#include "core/appdatamodule.h"
#include "core/exception.h"
#include "core/helptopics.h"
#include "core/numbering.h"
#include "core/ui/fieldbounds.h"
#include "core/ui/keepspin.h"
#include "core/variablelist.h"
#include "documents/doktypes.h"
#include "masterdata/ui/dialogbuttons.h"
#include "masterdata/ui/frmwalprop.h"
#include "masterdata/ui/numberfield.h"
#include "platform/dbdataset.h"

#include <QAction>
#include <QCheckBox>
#include <QDate>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <tuple>
#include <utility>

namespace {

const QString KHelpTopic = QStringLiteral("untNumery.html");

// Callers pass string literals, so the lambdas below can keep the bare pointer for as long as the
// dialog lives and build the name at each use.
QString F(const char *name)
{
  return QString::fromLatin1(name);
}

} // namespace

// ---------------------------------------------------------------- table

TfrmNumery::TfrmNumery(QWidget *parent, TDbDataset *Numer)
    : TDictWindow(QStringLiteral("TfrmNumery"), QStringLiteral("Numeracja dokumentów"),
                  Numer ? Numer : ModuleDataset(&TAppDataModule::adtNumer), parent)
{
  HelpTopic = KHelpTopic;
  Grid->setObjectName(QStringLiteral("DBGrid1"));
  ShowColumns({F("num_id"), F("numer"), F("symbol"), F("C_przyklad")});
  actCopy->setVisible(false);
  // Qt gives the main Return key and the keypad's Enter different codes, so both are listed.
  actEdit->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  // One editor, owned by this window, serves every edit and append; its showEvent therefore has to
  // reset the state left from the time before.
  FProp = new TfrmNumProp(this);
  resize(560, 360);
}

void TfrmNumery::UpdateActions()
{
  // Runs first, so whatever the base decides about actHelp is replaced by the check below. A null
  // topic list leaves Help off.
  TDictWindow::UpdateActions();
  // The help suite's topic pages are not shipped; only a registered topic shows.
  TVariableList *topics = HelpTopics();
  actHelp->setEnabled(topics && topics->Exists(HelpTopic));
}

void TfrmNumery::EditExecute()
{
  Guard([this] {
    // The editor expects a row already in editing. If Edit raises, the dialog is never opened. The
    // result of Execute is not needed, as the dialog has posted or cancelled the row by the time
    // it returns.
    Dataset()->Edit();
    FProp->Execute(*Dataset());
  });
}

void TfrmNumery::AddExecute()
{
  Guard([this] {
    TDbDataset &d = *Dataset();
    const QDate today = QDate::currentDate();
    // The defaults go into the appended row before the dialog opens, because ShowRow fills the
    // controls from the row. Cancelling the dialog cancels the row together with them.
    d.Append();
    d.SetField(F("dok_typ"), 0);
    d.SetField(F("symbol"), QStringLiteral("Nowa numeracja"));
    d.SetField(F("opis"), QStringLiteral("Numeracja użytkownika"));
    d.SetField(F("prefix"), QString());
    d.SetField(F("numer"), 1);
    d.SetField(F("size"), 4);
    // By the legend in the editor this adds the month number and the two-digit year. It goes with
    // the two resets below: a counter that starts again at 1 each month gives distinct numbers
    // only if month and year are part of them.
    d.SetField(F("sufix"), QStringLiteral("/%m/%r"));
    d.SetField(F("reset_month"), true);
    d.SetField(F("reset_year"), true);
    // Stamped with today, so MoveLastMonthToNow finds nothing to change when the new row is
    // confirmed in the same month.
    d.SetField(F("last_month"), today.month());
    d.SetField(F("last_year"), today.year());
    FProp->Execute(d);
  });
}

void TfrmNumery::DeleteExecute()
{
  if (ConfirmDelete(QStringLiteral("Czy usunąć wybraną numerację dokumentów?")))
    Guard([this] { Dataset()->Delete(); });
}

void TfrmNumery::EnterPressed(Qt::KeyboardModifiers Modifiers)
{
  // Goes through the action, so nothing happens while actEdit is disabled; QAction ignores a
  // trigger then.
  if (Modifiers == Qt::NoModifier || Modifiers == Qt::ControlModifier)
    actEdit->trigger();
}

bool TfrmNumery::eventFilter(QObject *watched, QEvent *event)
{
  if (watched == Grid && event->type() == QEvent::KeyPress) {
    const auto *k = static_cast<QKeyEvent *>(event);
    if (k->key() == Qt::Key_Delete && k->modifiers() == Qt::NoModifier) {
      actDelete->trigger();
      // The key is consumed here, so the grid does not handle it a second time.
      return true;
    }
  }
  return TDictWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- editor

TfrmNumProp::TfrmNumProp(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("TfrmNumProp"));
  setWindowTitle(QStringLiteral("Numeracja"));
  pcMain = new QTabWidget(this);
  QFont bold = font();
  bold.setBold(true);

  // "Ustawienia"
  auto *page1 = new QWidget;
  edtSymbol = new QLineEdit;
  SetColumnText(edtSymbol, QStringLiteral("numer"), QStringLiteral("symbol"));
  mmoOpis = new QPlainTextEdit;
  // Otherwise Tab would type a tab character into the description instead of moving to the next
  // field.
  mmoOpis->setTabChangesFocus(true);
  mmoOpis->setMaximumHeight(64);
  edtPrefix = new QLineEdit;
  SetColumnText(edtPrefix, QStringLiteral("numer"), QStringLiteral("prefix"));
  edtSufix = new QLineEdit;
  SetColumnText(edtSufix, QStringLiteral("numer"), QStringLiteral("sufix"));
  sedSize = new QSpinBox;
  // What is entered here; a stored value outside it is shown as held
  // (SetSpinKeeping).
  sedSize->setRange(KMinNumerSize, KMaxNumerSize);
  sedNumer = new QSpinBox;
  sedNumer->setRange(KMinNumerCounter, KMaxNumerCounter);
  NameFieldColumn(sedSize, QStringLiteral("numer"), QStringLiteral("size"),
                  QStringLiteral("a numbering counts from 1 and a field is 1 to 10 digits as "
                                 "typed; a stored value outside is shown and kept"));
  NameFieldColumn(sedNumer, QStringLiteral("numer"), QStringLiteral("numer"),
                  QStringLiteral("a numbering counts from 1 and a field is 1 to 10 digits as "
                                 "typed; a stored value outside is shown and kept"));
  lblID = new QLabel;
  lblID->setFont(bold);
  cbxResetMonth = new QCheckBox(QStringLiteral("miesiąca"));
  cbxResetYear = new QCheckBox(QStringLiteral("roku"));
  lblPrzyklad = new QLabel;
  lblPrzyklad->setFont(bold);
  lblPrzyklad->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto *form = new QFormLayout;
  form->addRow(QStringLiteral("Symbol"), edtSymbol);
  form->addRow(QStringLiteral("Opis"), mmoOpis);
  form->addRow(QStringLiteral("Przedrostek"), edtPrefix);
  form->addRow(QStringLiteral("Przyrostek"), edtSufix);
  form->addRow(QStringLiteral("Pole numeru"), sedSize);
  form->addRow(QStringLiteral("Numer bieżący"), sedNumer);
  form->addRow(QStringLiteral("ID:"), lblID);
  auto *resets = new QHBoxLayout;
  resets->addWidget(cbxResetMonth);
  resets->addWidget(cbxResetYear);
  resets->addStretch();
  form->addRow(QStringLiteral("Kasuj numerację na początku..."), resets);
  form->addRow(QStringLiteral("Kolejny numer:"), lblPrzyklad);
  // arg replaces only a percent sign followed by a digit: %1 becomes a row of 41 dashes, while %m,
  // %r and the other tokens stay as written.
  auto *note = new QLabel(
      QStringLiteral("Jeśli chcesz zawrzeć\nw numerze dokumentu:\n%1\nnumer miesiąca - wpisz "
                     "%m,\nskrót nazwy miesiąca - wpisz %M,\nrok 2-cyfrowo - wpisz %r,\nrok "
                     "4-cyfrowo - wpisz %R,\ndzień - wpisz %d,\ndzień 2-cyfrowo - wpisz %D.")
          .arg(QString(41, u'-')));
  note->setObjectName(QStringLiteral("lblTokens"));
  note->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  auto *row1 = new QHBoxLayout(page1);
  row1->addLayout(form, 1);
  row1->addWidget(note);
  pcMain->addTab(page1, QStringLiteral("Ustawienia"));

  // "Zaawansowane"
  auto *page2 = new QWidget;
  lblID2 = new QLabel;
  lblID2->setFont(bold);
  edtLastMonth = new QLineEdit;
  edtLastYear = new QLineEdit;
  edtLastMonthNum = new QLineEdit;
  // Whole numbers of their columns; OK refuses what does not read as one.
  for (const auto &[e, column] :
       {std::pair{edtLastMonth, "last_month"}, std::pair{edtLastYear, "last_year"},
        std::pair{edtLastMonthNum, "last_month_num"}}) {
    SetNumberField(e, 0, true);
    NameFieldColumn(e, QStringLiteral("numer"), QLatin1String(column));
    // Lets eventFilter see key releases in these three fields, which also count as work on the
    // advanced page.
    e->installEventFilter(this);
  }
  edtLastMonth->setMaximumWidth(48);
  edtLastYear->setMaximumWidth(72);
  edtLastMonthNum->setMaximumWidth(120);
  auto *monthYear = new QHBoxLayout;
  monthYear->addWidget(edtLastMonth);
  monthYear->addWidget(edtLastYear);
  monthYear->addStretch();
  auto *form2 = new QFormLayout;
  form2->addRow(QStringLiteral("ID:"), lblID2);
  form2->addRow(QStringLiteral("Miesiąc i rok wystawienia ostatniego dokumentu"), monthYear);
  form2->addRow(QStringLiteral("Numer z poprzedniego miesiąca"), edtLastMonthNum);
  auto *note2 = new QLabel(QStringLiteral(
      "Zwykle poniższych ustawień nie trzeba zmieniać. Skoryguj je gdy numeracja nie działa "
      "poprawnie przy przestawianiu daty wystawienia dokumentu."));
  note2->setWordWrap(true);
  auto *col2 = new QVBoxLayout(page2);
  col2->addWidget(note2);
  col2->addLayout(form2);
  col2->addStretch();
  pcMain->addTab(page2, QStringLiteral("Zaawansowane"));

  btnOK = new QPushButton(QStringLiteral("&OK"), this);
  btnAnuluj = new QPushButton(QStringLiteral("&Anuluj"), this);
  auto *main = new QVBoxLayout(this);
  main->addWidget(pcMain, 1);
  main->addLayout(OkCancelRow(btnOK, btnAnuluj));
  connect(btnOK, &QPushButton::clicked, this, &TfrmNumProp::accept);
  connect(btnAnuluj, &QPushButton::clicked, this, &TfrmNumProp::reject);

  // The controls write to the row as the user changes them.
  auto text = [this](QLineEdit *e, const char *field) {
    connect(e, &QLineEdit::textEdited, this,
            [this, field](const QString &t) { SetField(F(field), t); });
  };
  text(edtSymbol, "symbol");
  text(edtPrefix, "prefix");
  text(edtSufix, "sufix");
  // QPlainTextEdit has no signal for user edits alone: this one also fires for setPlainText in
  // ShowRow, and only FFilling, tested in SetField, stops the echo.
  connect(mmoOpis, &QPlainTextEdit::textChanged, this,
          [this] { SetField(F("opis"), mmoOpis->toPlainText()); });
  auto number = [this](QLineEdit *e, const char *field) {
    connect(e, &QLineEdit::textEdited, this, [this, field](const QString &t) {
      AdvancedEdited = true;
      // Text that does not read yet is written when it does; OK refuses it.
      const TFieldNumber n = ReadNumberText(t, 0);
      // An emptied field writes null, not 0. Example: typing 7 writes 7, going on to 7a leaves the
      // 7 in the row, and clearing the field writes null. The row can thus lag behind the text,
      // which is why accept checks the fields themselves.
      if (t.trimmed().isEmpty() || (n.Read && !n.Value))
        SetField(F(field), QVariant());
      else if (n.Read)
        SetField(F(field), QVariant(qlonglong(n.Value->Trunc())));
    });
  };
  number(edtLastMonth, "last_month");
  number(edtLastYear, "last_year");
  number(edtLastMonthNum, "last_month_num");
  connect(cbxResetMonth, &QCheckBox::toggled, this,
          [this](bool on) { SetField(F("reset_month"), on); });
  connect(cbxResetYear, &QCheckBox::toggled, this,
          [this](bool on) { SetField(F("reset_year"), on); });
  connect(sedNumer, &QSpinBox::valueChanged, this, [this](int v) {
    // Tested here and not left to SetField, because MoveLastMonthToNow writes to the row without
    // looking at either flag. Filling the box would otherwise restamp the month of a row that was
    // merely opened.
    if (PreventDbChange || FFilling)
      return;
    SetField(F("numer"), v);
    // A new current number belongs to the present month, so this replaces what was entered on the
    // advanced page before it.
    MoveLastMonthToNow();
  });
  connect(sedSize, &QSpinBox::valueChanged, this, [this](int v) {
    if (!PreventDbChange && !FFilling)
      SetField(F("size"), v);
  });
  resize(620, 330);
}

bool TfrmNumProp::Execute(TDbDataset &Numer)
{
  // Outside this call the pointer is null, and the writing methods take that as having no row to
  // write to.
  FNumer = &Numer;
  const bool ok = exec() == QDialog::Accepted;
  FNumer = nullptr;
  return ok;
}

// The route for changes made by the user: it marks the row as edited, which accept looks at, and
// refreshes the example number, which depends on the values just written.
void TfrmNumProp::SetField(const QString &Name, const QVariant &Value)
{
  if (FFilling || !FNumer)
    return;
  FNumer->SetField(Name, Value);
  FRowEdited = true;
  ShowComputed();
}

// Needs FNumer set; showEvent tests it first. FFilling stays on until all controls are filled, so
// their change signals do not write half a row back.
void TfrmNumProp::ShowRow()
{
  FFilling = true;
  const TDbDataset &d = *FNumer;
  SetStoredText(edtSymbol, d.Field(F("symbol")).toString());
  mmoOpis->setPlainText(d.Field(F("opis")).toString());
  SetStoredText(edtPrefix, d.Field(F("prefix")).toString());
  SetStoredText(edtSufix, d.Field(F("sufix")).toString());
  // A null column reads as 0 here; as a value below the entry range it is left to SetSpinKeeping
  // to show.
  SetSpinKeeping(sedNumer, KMinNumerCounter, KMaxNumerCounter, d.Field(F("numer")).toInt());
  SetSpinKeeping(sedSize, KMinNumerSize, KMaxNumerSize, d.Field(F("size")).toInt());
  cbxResetMonth->setChecked(d.Field(F("reset_month")).toInt() != 0);
  cbxResetYear->setChecked(d.Field(F("reset_year")).toInt() != 0);
  ShowAdvanced();
  FFilling = false;
  ShowComputed();
}

void TfrmNumProp::ShowComputed()
{
  if (!FNumer)
    return;
  // A row without an ID yet shows an empty label, not 0.
  const QVariant id = FNumer->Field(F("num_id"));
  lblID->setText(id.isNull() ? QString() : QString::number(id.toLongLong()));
  lblID2->setText(lblID->text());
  lblPrzyklad->setText(FNumer->Field(F("C_przyklad")).toString());
}

void TfrmNumProp::ShowAdvanced()
{
  // The flag is saved and put back instead of simply cleared: ShowRow calls this in the middle of
  // its own filling, which has to stay marked, while MoveLastMonthToNow calls it with the flag
  // off.
  const bool filling = FFilling;
  FFilling = true;
  auto shown = [this](const char *f) {
    const QVariant v = FNumer->Field(F(f));
    return v.isNull() ? QString() : QString::number(v.toLongLong());
  };
  edtLastMonth->setText(shown("last_month"));
  edtLastYear->setText(shown("last_year"));
  edtLastMonthNum->setText(shown("last_month_num"));
  FFilling = filling;
}

void TfrmNumProp::MoveLastMonthToNow()
{
  // Cleared even when nothing needs moving, since the last change is now that of the current
  // number.
  AdvancedEdited = false;
  if (!FNumer)
    return;
  const QDate today = QDate::currentDate();
  const QVariant m = FNumer->Field(F("last_month")), y = FNumer->Field(F("last_year"));
  // Example: with month 3 stored and today in month 5, the row gets 5, this year and a null
  // last_month_num. With 5 and this year already stored, nothing is written and last_month_num is
  // kept. A null month or year counts as different.
  if (!m.isNull() && !y.isNull() && m.toInt() == today.month() && y.toInt() == today.year())
    return;
  // Written to the dataset directly, so FRowEdited is not set by this step and the controls are
  // refreshed once, after all three values are in.
  FNumer->SetField(F("last_month"), today.month());
  FNumer->SetField(F("last_year"), today.year());
  FNumer->SetField(F("last_month_num"), QVariant());
  ShowAdvanced();
  ShowComputed();
}

void TfrmNumProp::showEvent(QShowEvent *event)
{
  if (QWidget *p = parentWidget(); p && p->isVisible())
    move(p->geometry().center() - rect().center());
  if (FNumer) {
    const QVariant typ = FNumer->Field(F("dok_typ"));
    setWindowTitle(FNumer->State() == TDbDataset::dsInsert || typ.isNull()
                       ? QStringLiteral("Numeracja")
                       : QStringLiteral("Numeracja: ") + DokTypeName(typ.toInt()));
    ShowRow();
    // A null flag already shows as unticked, so the row is made to say the same. These writes
    // bypass SetField and do not count as edits by the user.
    for (const char *f : {"reset_month", "reset_year"})
      if (FNumer->Field(F(f)).isNull())
        FNumer->SetField(F(f), false);
  }
  pcMain->setCurrentIndex(0);
  sedNumer->setFocus();
  sedNumer->selectAll();
  // Set after the filling, so from here on a changed spin box writes to the row. Both edit flags
  // start at false for this showing, which lets accept recognise an OK with nothing edited.
  PreventDbChange = false;
  AdvancedEdited = false;
  FRowEdited = false;
  QDialog::showEvent(event);
}

bool TfrmNumProp::eventFilter(QObject *watched, QEvent *event)
{
  // A released key counts even if it changed no text, such as an arrow key. The effect is that
  // accept then leaves the stored month and year alone.
  if (event->type() == QEvent::KeyRelease &&
      (watched == edtLastMonth || watched == edtLastYear || watched == edtLastMonthNum))
    AdvancedEdited = true;
  return QDialog::eventFilter(watched, event);
}

void TfrmNumProp::accept()
{
  if (!FNumer)
    return QDialog::accept();
  try {
    // An OK with nothing edited leaves the counter's month as it is.
    if (!AdvancedEdited && FRowEdited)
      MoveLastMonthToNow();
    // Runs after the possible move of the month, so the texts checked are the ones ShowAdvanced
    // has just written. Text that never reached the row is caught here. The second check runs only
    // for a field that passed the first.
    for (const auto &[e, column, caption] :
         {std::tuple{edtLastMonth, "last_month", "Miesiąc wystawienia ostatniego dokumentu"},
          std::tuple{edtLastYear, "last_year", "Rok wystawienia ostatniego dokumentu"},
          std::tuple{edtLastMonthNum, "last_month_num", "Numer z poprzedniego miesiąca"}}) {
      const QString c = QString::fromUtf8(caption);
      if (!CheckNumberField(e, 0, c) ||
          !CheckNumberFieldFits(e, QStringLiteral("numer"), QLatin1String(column),
                                FNumer->Field(F(column)), c)) {
        // The three fields are on the second page, which may be hidden behind the first when OK is
        // pressed.
        pcMain->setCurrentIndex(1);
        return;
      }
    }
    const QVariant m = FNumer->Field(F("last_month"));
    // Null passes, as no month need be recorded; 0 or 13 is refused. The throw lands in the
    // handler below, so it is shown the same way as a failed Post.
    if (!m.isNull() && (m.toInt() < 1 || m.toInt() > 12)) {
      pcMain->setCurrentIndex(1);
      edtLastMonth->setFocus();
      throw Exception(
          QStringLiteral("Miesiąc wystawienia ostatniego dokumentu musi być liczbą od 1 do 12."));
    }
    // If this raises, QDialog::accept is not reached: the dialog stays open over the same row, to
    // be corrected or cancelled.
    FNumer->Post();
  } catch (const std::exception &e) {
    ShowErrorBox(e); // the row stays in editing
    return;
  }
  QDialog::accept();
}

void TfrmNumProp::reject()
{
  // Takes back everything the controls wrote while the dialog was open. In QDialog, Escape and the
  // window's close button come here too.
  if (FNumer)
    FNumer->Cancel();
  QDialog::reject();
}

void TfrmNumProp::done(int r)
{
  // QDialog's accept and reject both end in done, so this one place stops the spin boxes from
  // writing, whichever way the dialog closes.
  PreventDbChange = true;
  QDialog::done(r);
}

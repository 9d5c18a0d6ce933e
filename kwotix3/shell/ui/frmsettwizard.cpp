/*
 * Asks the basic set-up questions over six stacked pages and writes the answers to the settings.
 * The constructor builds the pages and hands them with the buttons to TjsWizard, which does the
 * paging and calls back on cancel and finish. Each showing runs LoadValues, so stored settings
 * replace answers left over from a cancelled run; SaveValues runs only from the finish callback.
 * Two stores are involved, the database settings and the program settings, and either may be
 * absent, in which case its part is skipped.
 */
#include "shell/ui/frmsettwizard.h"

#include "core/dbsettingsmanager.h"
#include "core/settings.h"
#include "shell/ui/jswizard.h"
#include "shell/ui/windowplace.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Adds a page at the end of the book. The object name is the step's identity: TjsWizard collects
// these names and finds pages by them, so two pages must not share one, and the order of the calls
// is the order of the steps.
QWidget *Page(QStackedWidget *book, const char *name, const QString &heading)
{
  auto *p = new QWidget(book);
  p->setObjectName(QString::fromUtf8(name));
  auto *l = new QVBoxLayout(p);
  auto *h = new QLabel(heading, p);
  h->setWordWrap(true);
  h->setStyleSheet(QStringLiteral("font-weight: bold;"));
  l->addWidget(h);
  book->addWidget(p);
  return p;
}
void Text(QWidget *page, const QString &text)
{
  auto *l = new QLabel(text, page);
  l->setWordWrap(true);
  page->layout()->addWidget(l);
}
// Null while there is no settings manager; LoadValues and SaveValues test the result before using
// it.
TDBSettings *DbMain()
{
  TDbSettingsManager *m = DbSettingsManager();
  return m ? m->DbMain() : nullptr;
}
} // namespace

TfrmSettWizard::TfrmSettWizard(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("frmSettWizard"));
  setWindowTitle(QStringLiteral("Kreator ustawień"));
  Notebook = new QStackedWidget(this);
  Notebook->setObjectName(QStringLiteral("Notebook"));

  QWidget *p0 = Page(Notebook, "Witaj w programie", QStringLiteral("Witaj w programie"));
  Text(p0, QStringLiteral("Program Kwotix 3 pomoże Ci wystawiać dokumenty sprzedaży."));
  QWidget *p1 =
      Page(Notebook, "Witaj", QStringLiteral("Witaj w kreatorze ustawień programu Kwotix 2"));
  Text(p1, QStringLiteral("Kreator zada kilka pytań i na ich podstawie ustawi najważniejsze "
                          "opcje programu. Każde ustawienie można później zmienić w oknie "
                          "\"Ustawienia\"."));
  QWidget *p2 = Page(Notebook, "Podatek", QStringLiteral("Typ sprzedawcy (podatnika)"));
  rbVatPayer =
      new QRadioButton(QStringLiteral("Podatnik będący płatnikiem podatku VAT lub VAT UE"), p2);
  rbNoVatPayer = new QRadioButton(QStringLiteral("Podatnik nie będący płatnikiem podatku VAT"), p2);
  chkMP = new QCheckBox(QStringLiteral("Mały podatnik (MP)"), p2);
  chkMarza = new QCheckBox(QStringLiteral("Wystawiający faktury marża"), p2);
  // The two seller types form an exclusive group, so checking one radio button unchecks the other.
  auto *vat = new QButtonGroup(p2);
  vat->addButton(rbVatPayer);
  vat->addButton(rbNoVatPayer);
  rbVatPayer->setChecked(true);
  for (QWidget *w : {static_cast<QWidget *>(rbVatPayer), static_cast<QWidget *>(chkMP),
                     static_cast<QWidget *>(chkMarza), static_cast<QWidget *>(rbNoVatPayer)})
    p2->layout()->addWidget(w);
  // Connected after the initial setChecked above, so the handler runs only for later changes. The
  // two boxes concern VAT payers and are hidden for the other seller type.
  connect(rbVatPayer, &QRadioButton::toggled, this, [this](bool on) {
    chkMP->setVisible(on);
    chkMarza->setVisible(on);
  });
  QWidget *p3 = Page(Notebook, "Jezyki", QStringLiteral("Jaki zakres dokumentów?"));
  chkLanguages = new QCheckBox(
      QStringLiteral("Chcę wystawiać dokumenty w języku angielskim i/lub niemieckim"), p3);
  chkCurrencies = new QCheckBox(
      QStringLiteral("Chcę wystawiać dokumenty z rozliczeniem w obcych walutach"), p3);
  p3->layout()->addWidget(chkLanguages);
  p3->layout()->addWidget(chkCurrencies);
  QWidget *p4 = Page(Notebook, "Baza", QStringLiteral("Czy automatycznie utworzyć bazę danych?"));
  rbAutoDb = new QRadioButton(
      QStringLiteral("Tak, automatycznie utwórz bazę danych w razie potrzeby"), p4);
  rbNoAutoDb = new QRadioButton(
      QStringLiteral("Nie, pozwól najpierw mi określić gdzie znajduje się baza danych"), p4);
  auto *db = new QButtonGroup(p4);
  db->addButton(rbAutoDb);
  db->addButton(rbNoAutoDb);
  p4->layout()->addWidget(rbAutoDb);
  p4->layout()->addWidget(rbNoAutoDb);
  QWidget *p5 = Page(Notebook, "Koniec", QStringLiteral("Gratulacje!"));
  Text(p5, QStringLiteral("Ustawienia zostaną zapisane po kliknięciu przycisku \"Zakończ\"."));
  // Runs once all pages have their widgets: the stretch has to be the last layout item to push the
  // content to the top.
  for (int i = 0; i < Notebook->count(); ++i)
    qobject_cast<QVBoxLayout *>(Notebook->widget(i)->layout())->addStretch();

  btnBack = new QPushButton(this);
  btnNext = new QPushButton(this);
  btnCancel = new QPushButton(this);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnBack);
  buttons->addWidget(btnNext);
  buttons->addWidget(btnCancel);
  auto *l = new QVBoxLayout(this);
  l->addWidget(Notebook);
  l->addLayout(buttons);

  jsWizard1 = new TjsWizard(this);
  // SetPages reads the page names at this moment, so every page must already be in the book.
  jsWizard1->SetPages(Notebook);
  jsWizard1->SetBackButton(btnBack);
  jsWizard1->SetNextButton(btnNext);
  jsWizard1->SetCancelButton(btnCancel);
  jsWizard1->OnCancel = [this](TjsWizard &) { reject(); };
  // The values are stored before accept() closes the dialog.
  jsWizard1->OnFinish = [this](TjsWizard &) {
    SaveValues();
    accept();
  };
  jsWizard1->Loaded();
  resize(520, 340);
}

void TfrmSettWizard::LoadValues()
{
  if (TDBSettings *db = DbMain()) {
    // Both buttons of the pair are set because an exclusive group refuses to uncheck its checked
    // button. With payer false and rbVatPayer checked, the first call changes nothing; checking
    // rbNoVatPayer then clears rbVatPayer.
    const bool payer = db->GetBoolean(QStringLiteral("SprzedVAT"));
    rbVatPayer->setChecked(payer);
    rbNoVatPayer->setChecked(!payer);
    chkMP->setChecked(db->GetBoolean(QStringLiteral("SprzedVATMP")));
    chkCurrencies->setChecked(db->GetBoolean(QStringLiteral("ItfAllowForeignCurrency")));
    chkLanguages->setChecked(db->GetBoolean(QStringLiteral("ItfAllowForeignLanguage")));
  }
  if (const TSettings *s = ProgramSettings()) {
    rbAutoDb->setChecked(s->AutoCreateDB);
    rbNoAutoDb->setChecked(!s->AutoCreateDB);
  }
  // The toggled handler runs only when the state changes, so visibility is also set here for a
  // value that loaded unchanged.
  chkMP->setVisible(rbVatPayer->isChecked());
  chkMarza->setVisible(rbVatPayer->isChecked());
}

void TfrmSettWizard::SaveValues()
{
  if (TDBSettings *db = DbMain()) {
    const bool payer = rbVatPayer->isChecked();
    db->SetBoolean(QStringLiteral("SprzedVAT"), payer);
    // A hidden box keeps its tick. If chkMP was ticked and the user then chose the non-payer type,
    // the stored value is still false.
    db->SetBoolean(QStringLiteral("SprzedVATMP"), chkMP->isChecked() && payer);
    db->SetBoolean(QStringLiteral("ItfAllowForeignCurrency"), chkCurrencies->isChecked());
    db->SetBoolean(QStringLiteral("ItfAllowForeignLanguage"), chkLanguages->isChecked());
    db->Save();
  }
  if (TSettings *s = ProgramSettings()) {
    s->AutoCreateDB = rbAutoDb->isChecked();
    s->SaveToRegistry();
  }
}

void TfrmSettWizard::showEvent(QShowEvent *event)
{
  CenterOver(this, parentWidget());
  LoadValues();
  // The welcome page is dropped at the first showing; later showings reopen
  // where the wizard was left.
  if (!FShownOnce && jsWizard1->PageSteps.size() == Notebook->count()) {
    // Only the step name goes; the page stays in the book. Six steps become five, and step 0 is
    // now "Witaj", the widget at index 1. Loaded() must follow, since the page on screen is no
    // longer a step and CurrentStep() would give -1.
    jsWizard1->PageSteps.removeFirst();
    jsWizard1->Loaded();
  }
  FShownOnce = true;
  QDialog::showEvent(event);
}

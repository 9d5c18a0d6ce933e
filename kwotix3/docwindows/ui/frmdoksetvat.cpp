// The header dialog's tabs "VAT", "Korekta" and "Zaliczka".
#include "core/exception.h"
#include "core/formatsettings.h"
#include "core/helpers.h"
#include "core/ui/fieldbounds.h"
#include "core/ui/keepcombo.h"
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/ui/frmdokset.h"
#include "docwindows/ui/vrreportdokform.h"
#include "masterdata/ui/numberfield.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Returns the pointer with its own type, so a widget can be created, named and assigned to its
// typed field in one expression.
template <class W> W *Named(W *w, const char *Name)
{
  w->setObjectName(QLatin1String(Name));
  return w;
}

QCheckBox *Box(QWidget *parent, const char *Name, const QString &Caption)
{
  return Named(new QCheckBox(Caption, parent), Name);
}

// The kinds that carry the reverse-charge mark.
bool ReverseChargeKind(const TDokSprzedazy &s)
{
  // UpdateVatControls enables the check box by this test and the click handler repeats it, so a
  // kind added here is covered in both places.
  return s.IsKsefKrajowa() || s.IsKsefWDT() || s.IsKsefSUPTK() || s.IsKsefEksport() ||
         s.IsKsefKorekta();
}

// Decides for which document type numbers the mark is written: 20 and 30 to 32 pass, 29 and 33 do
// not. The click handler and ApplyVatLoadEffects share it.
bool WysylkowaType(int Typ)
{
  return Typ == 20 || (Typ >= 30 && Typ <= 32);
}

} // namespace

// Builds the VAT tab and wires its edits to the document. Combos and boxes use activated and
// clicked, which Qt raises for the user's actions alone, so LoadVatTabs can set them without
// writing back. The exemption text uses textChanged, which fires for changes from code too; places
// that must not write back block its signals.
QWidget *TfrmDokSet::MakeVat()
{
  auto *t = Named(new QWidget, "tshVAT");
  lblProceduraMarzy = new QLabel(QStringLiteral("Procedura marży"), t);
  cmbProceduraMarzy = Named(new QComboBox(t), "cmbProceduraMarzy");
  // The row index itself is what SetProceduraMarzy and the setting DefProceduraMarzy receive.
  // Reordering these rows or inserting one in the middle would change the meaning of numbers
  // already stored.
  cmbProceduraMarzy->addItems({QStringLiteral("biuro podróży"), QStringLiteral("towary używane"),
                               QStringLiteral("dzieła sztuki"),
                               QStringLiteral("przedm. kolekcj. i antyki")});
  lblPodstawaZwoln = new QLabel(QStringLiteral("Zwolnienie z VAT na podstawie"), t);
  cmbPodstawaZwoln = Named(new QComboBox(t), "cmbPodstawaZwoln");
  // cmbPodstawaZwolnClick casts the number of the row to TRodzajPodstZwoln, so the rows must
  // follow that enum. Row 0 is the one that also clears the exemption text.
  cmbPodstawaZwoln->addItems(
      {QStringLiteral("(bez zwolnienia)"), QStringLiteral("przepisów krajowych"),
       QStringLiteral("przepisów wspólnotowych"), QStringLiteral("innych przepisów")});
  lblPodstawaZwolnSzcz = new QLabel(QStringLiteral("Szczegółowo podstawa zwolnienia (przepis)"), t);
  edtPodstawaZwoln = Named(new QLineEdit(t), "edtPodstawaZwoln");
  // The action holds the logic and the enabled state, the button only follows: its click triggers
  // the action, and each change of the action copies the state back to the button.
  actPodstZwolnienia = Named(new QAction(QStringLiteral("Dodaj..."), this), "actPodstZwolnienia");
  btnPodstZwolnienia = Named(new QPushButton(QStringLiteral("Dodaj..."), t), "btnPodstZwolnienia");
  connect(btnPodstZwolnienia, &QPushButton::clicked, actPodstZwolnienia, &QAction::trigger);
  connect(actPodstZwolnienia, &QAction::changed, btnPodstZwolnienia,
          [this] { btnPodstZwolnienia->setEnabled(actPodstZwolnienia->isEnabled()); });
  cbxOdCenBrutto = Box(t, "cbxOdCenBrutto", QStringLiteral("Wyliczenie od cen brutto"));
  cbxPodatekJakoSuma = Box(t, "cbxPodatekJakoSuma", QStringLiteral("Podatek sumowany"));
  cbxDwieWaluty = Box(t, "cbxDwieWaluty", QStringLiteral("Zapłata w dwóch walutach (VAT w PLN)"));
  cbxReverseCharge = Box(t, "cbxReverseCharge", QStringLiteral("Odwrotne obciążenie"));
  cbxSprzedazWysylkowa = Box(t, "cbxSprzedazWysylkowa", QStringLiteral("Sprzedaż wysyłkowa"));
  cbxSprzedazWysylkowa->setEnabled(false);
  cbxMechPodzielPlatn =
      Box(t, "cbxMechPodzielPlatn", QStringLiteral("Mechanizm podzielonej płatności"));
  cbxPowiazaniaNabSprz =
      Box(t, "cbxPowiazaniaNabSprz", QStringLiteral("Powiązania nabywcy ze sprzedawcą"));
  cbxVatInfo = Box(t, "cbxVatInfo", QStringLiteral("Uwagi do podatku VAT"));
  cbxUslugiElektroniczne = Box(t, "cbxUslugiElektroniczne", QStringLiteral("Usługi elektroniczne"));
  cbxUslugiElektroniczne->setEnabled(false);
  cbxUslugiElektroniczne->hide();

  auto *g = new QGridLayout(t);
  // r moves on only with the last widget of a row, which keeps a label and its field side by side.
  int r = 0;
  g->addWidget(lblProceduraMarzy, r, 0);
  g->addWidget(cmbProceduraMarzy, r++, 1, 1, 2);
  g->addWidget(lblPodstawaZwoln, r, 0);
  g->addWidget(cmbPodstawaZwoln, r++, 1, 1, 2);
  g->addWidget(lblPodstawaZwolnSzcz, r++, 0, 1, 3);
  g->addWidget(edtPodstawaZwoln, r, 0, 1, 2);
  g->addWidget(btnPodstZwolnienia, r++, 2);
  for (QCheckBox *b :
       {cbxOdCenBrutto, cbxPodatekJakoSuma, cbxDwieWaluty, cbxReverseCharge, cbxSprzedazWysylkowa,
        cbxMechPodzielPlatn, cbxPowiazaniaNabSprz, cbxVatInfo, cbxUslugiElektroniczne})
    g->addWidget(b, r++, 0, 1, 3);
  // By now r is 13: two combo rows, the label, the text field and nine boxes fill rows 0 to 12.
  // Stretching the empty row after them keeps the rest together at the top.
  g->setRowStretch(r, 1);
  g->setColumnStretch(1, 1);

  // The cast doubles as the test for a margin invoice; other documents are left alone. A kept
  // item, which shows a value the list does not offer, is not stored either, because its row index
  // is no valid procedure number. A real choice is also remembered in DefProceduraMarzy.
  connect(cmbProceduraMarzy, &QComboBox::activated, this, [this](int i) {
    Guard([&] {
      auto *m = dynamic_cast<TDokKSeFFakturaMarza *>(Dok);
      if (!m || IsKeptItem(cmbProceduraMarzy, i))
        return;
      m->SetProceduraMarzy(i);
      if (TVariableList *db = Db())
        db->SetInteger(QStringLiteral("DefProceduraMarzy"), i);
    });
  });
  connect(cmbPodstawaZwoln, &QComboBox::activated, this,
          [this] { Guard([this] { cmbPodstawaZwolnClick(); }); });
  // This also runs when code sets the text. The "Dodaj..." action below relies on it: its setText
  // reaches the document through this handler and nowhere else.
  connect(edtPodstawaZwoln, &QLineEdit::textChanged, this, [this](const QString &v) {
    Guard([&] {
      if (Dok)
        Dok->SetPodstawaZwoln(v);
    });
  });
  connect(actPodstZwolnienia, &QAction::triggered, this, [this] {
    Guard([this] {
      QString tekst, symbol;
      TModalScope modal(FModal);
      // With no chooser set, or when it returns false, the field keeps its text. The symbol handed
      // back is not used; only the text counts.
      if (!ChooseUwaga || !ChooseUwaga(5, tekst, symbol))
        return;
      edtPodstawaZwoln->setText(tekst);
      edtPodstawaZwoln->setFocus();
    });
  });
  connect(cbxOdCenBrutto, &QCheckBox::clicked, this, [this] {
    Guard([this] {
      if (!Dok)
        return;
      Dok->SetOdCenBrutto(cbxOdCenBrutto->isChecked());
      // The remembered default is read back from the document, not from the box, so it matches
      // what the document holds after the setter.
      if (TVariableList *db = Db())
        db->SetBoolean(QStringLiteral("NewDokOdCenBrutto"), Dok->OdCenBrutto());
      ReMake();
    });
  });
  connect(cbxPodatekJakoSuma, &QCheckBox::clicked, this, [this] {
    Guard([this] {
      if (!Dok)
        return;
      Dok->SetPodatekJakoSuma(cbxPodatekJakoSuma->isChecked());
      if (TVariableList *db = Db())
        db->SetBoolean(QStringLiteral("NewDokPodatekJakoSuma"), Dok->PodatekJakoSuma());
    });
  });
  connect(cbxDwieWaluty, &QCheckBox::clicked, this, [this] {
    Guard([this] {
      if (!Dok)
        return;
      Dok->SetDwieWaluty(cbxDwieWaluty->isChecked());
      UpdateZaplaconoControls();
    });
  });
  connect(cbxReverseCharge, &QCheckBox::clicked, this, [this] {
    Guard([this] {
      if (!Dok || !ReverseChargeKind(*Dok))
        return;
      Dok->SetReverseCharge(cbxReverseCharge->isChecked());
      // Lines at the reverse-charge rate keep the mark on.
      cbxReverseCharge->setChecked(Dok->ReverseCharge());
    });
  });
  connect(cbxSprzedazWysylkowa, &QCheckBox::clicked, this, [this] {
    Guard([this] {
      if (Dok && WysylkowaType(Dok->DokTyp()))
        Dok->SetSprzedazWysylkowa(cbxSprzedazWysylkowa->isChecked());
    });
  });
  connect(cbxMechPodzielPlatn, &QCheckBox::clicked, this, [this] {
    Guard([this] {
      // LoadVatTabs and UpdateVatControls apply the same IsKsefKrajowa test, so for other kinds
      // this box is shown empty, disabled and not written. The next box follows the same rule.
      if (Dok && Dok->IsKsefKrajowa())
        Dok->SetMechPodzielPlatn(cbxMechPodzielPlatn->isChecked());
    });
  });
  connect(cbxPowiazaniaNabSprz, &QCheckBox::clicked, this, [this] {
    Guard([this] {
      if (Dok && Dok->IsKsefKrajowa())
        Dok->SetPowiazaniaNabSprz(cbxPowiazaniaNabSprz->isChecked());
    });
  });
  connect(cbxVatInfo, &QCheckBox::clicked, this, [this] {
    Guard([this] {
      // The remarks must be set before ReMake so that it works with the new ones. ReMake is called
      // here and not inside cbxVatInfoClick, because ApplyVatLoadEffects runs that method as well
      // while a document is being loaded.
      cbxVatInfoClick();
      ReMake();
    });
  });
  return t;
}

QWidget *TfrmDokSet::MakeKorekta()
{
  auto *t = Named(new QWidget, "tshKorekta");
  cmbTypKorekty = Named(new QComboBox(t), "cmbTypKorekty");
  cmbTypKorekty->addItems(
      {QStringLiteral("(nie określono)"),
       QStringLiteral("1 - wystawienia faktury korygowanej (np. pomyłka)"),
       QStringLiteral("2 - wystawienia faktury korygującej (np. uwzględniono rabat)"),
       QStringLiteral("3 - inna data (np. różnie w zależności od pozycji na fakturze)")});
  auto *grp = Named(new QGroupBox(QStringLiteral("Przyczyna korekty"), t), "gbxPrzyczynaKorekty");
  mmoPrzyczynaKorekty = Named(new QPlainTextEdit(grp), "mmoPrzyczynaKorekty");
  auto *gl = new QVBoxLayout(grp);
  gl->addWidget(mmoPrzyczynaKorekty);
  auto *lay = new QVBoxLayout(t);
  lay->addWidget(new QLabel(QStringLiteral("Korekta skutkuje w dacie..."), t));
  lay->addWidget(cmbTypKorekty);
  lay->addWidget(grp, 1);

  // Rows 0 to 3 are cast straight to TTypKorekty, so their order must follow the enum. A kept item
  // is skipped, which leaves the unlisted value in the document as it was.
  connect(cmbTypKorekty, &QComboBox::activated, this, [this](int i) {
    Guard([&] {
      if (auto *k = dynamic_cast<TDokKSeFKorekta *>(Dok);
          k && i >= 0 && !IsKeptItem(cmbTypKorekty, i))
        k->SetTypKorekty(TTypKorekty(i));
    });
  });
  connect(mmoPrzyczynaKorekty, &QPlainTextEdit::textChanged, this, [this] {
    Guard([this] {
      // Besides typing, LoadVatTabs triggers this when it sets or clears the text. For a document
      // that is no correction the cast gives null, so that clearing changes nothing.
      auto *k = dynamic_cast<TDokKSeFKorekta *>(Dok);
      if (!k)
        return;
      k->SetPrzyczynaKorekty(mmoPrzyczynaKorekty->toPlainText());
      ReMake();
    });
  });
  return t;
}

// One tab serves two kinds. An advance invoice has its amount typed in edtWielkoscZaliczki; a
// settlement invoice fills lbxZaliczki through "Dodaj..." and merely shows the amount.
// UpdateVatControls enables the half that fits.
QWidget *TfrmDokSet::MakeZaliczka()
{
  auto *t = Named(new QWidget, "tshZalRozl");
  lblWielkoscZaliczki =
      Named(new QLabel(QStringLiteral("Wysokość zaliczki"), t), "lblWielkoscZaliczki");
  edtWielkoscZaliczki = Named(new QLineEdit(t), "edtWielkoscZaliczki");
  edtWielkoscZaliczki->setAlignment(Qt::AlignRight);
  edtLacznaKwotaZaliczek = Named(new QLineEdit(t), "edtLacznaKwotaZaliczek");
  // Not typed by hand: RefreshRozliczeniowaData fills it with the sum of the listed advances.
  edtLacznaKwotaZaliczek->setReadOnly(true);
  edtLacznaKwotaZaliczek->setAlignment(Qt::AlignRight);
  auto *grp = Named(
      new QGroupBox(QStringLiteral("Faktury zaliczkowe (w tym korygujące) do rozliczenia"), t),
      "gbxZaliczki");
  lbxZaliczki = Named(new QListWidget(grp), "lbxZaliczki");
  lbxZaliczki->setAlternatingRowColors(true);
  actDodajDok = Named(new QAction(QStringLiteral("&Dodaj..."), this), "actDodajDok");
  btnDodajDok = Named(new QPushButton(QStringLiteral("&Dodaj..."), grp), "btnDodajDok");
  connect(btnDodajDok, &QPushButton::clicked, actDodajDok, &QAction::trigger);
  connect(actDodajDok, &QAction::changed, btnDodajDok,
          [this] { btnDodajDok->setEnabled(actDodajDok->isEnabled()); });
  auto *gl = new QVBoxLayout(grp);
  gl->addWidget(lbxZaliczki, 1);
  gl->addWidget(btnDodajDok, 0, Qt::AlignRight);
  auto *g = new QGridLayout(t);
  g->addWidget(lblWielkoscZaliczki, 0, 0);
  g->addWidget(edtWielkoscZaliczki, 0, 1);
  g->addWidget(new QLabel(QStringLiteral("Łączna kwota zaliczek"), t), 1, 0);
  g->addWidget(edtLacznaKwotaZaliczek, 1, 1);
  g->addWidget(grp, 2, 0, 1, 3);
  g->setRowStretch(2, 1);
  g->setColumnStretch(2, 1);

  // An advance is never below 0 (the document keeps no less): a minus is
  // refused. An amount the document does not keep as typed is not kept: the
  // field shows again what the document holds, so the window never shows
  // another amount than it prints.
  NameFieldValue(edtWielkoscZaliczki, QStringLiteral("dokument:WielkoscZaliczki"), 0, KMaxAmount,
                 2);
  // The caption is passed as a function and not as a text, because LoadVatTabs renames the label
  // with the kind of document; read at call time, it gives the current wording.
  SetNumberFieldReadOnLeave(
      edtWielkoscZaliczki, 2, false, [this] { return lblWielkoscZaliczki->text(); },
      [this](std::optional<Currency> v) {
        Guard([&] {
          auto *k = dynamic_cast<TDokKSeFBase *>(Dok);
          // Only an advance invoice takes its amount from this field. For a settlement the number
          // shown comes from the document and must not be written back.
          if (!k || !k->IsKsefZaliczka())
            return;
          // An emptied field is zero, not the amount it showed before.
          k->SetWielkoscZaliczki(v.value_or(Currency()));
          // If 500 was typed and the document holds 300 after the setter, the field is rewritten
          // to 300. When both agree the text is left alone.
          if (v.value_or(Currency()) != k->WielkoscZaliczki())
            edtWielkoscZaliczki->setText(GroupedMoneyFieldText(k->WielkoscZaliczki()));
        });
      });
  connect(actDodajDok, &QAction::triggered, this,
          [this] { Guard([this] { actDodajDokExecute(); }); });
  return t;
}

// ---- loading -------------------------------------------------------------

void TfrmDokSet::LoadVatTabs()
{
  // Goes from the document to the widgets. What loading has to change in the document or in the
  // remembered defaults is kept apart in ApplyVatLoadEffects, which reads the widgets filled here
  // and so has to come later.
  TDokSprzedazy *s = Dok;
  if (!s)
    return;
  if (auto *k = dynamic_cast<TDokKSeFKorekta *>(s)) {
    // A value the lists do not offer (a body from elsewhere) is shown as
    // itself and stays until another is picked.
    SelectNumberKeeping(cmbTypKorekty, int(k->TypKorekty()));
    mmoPrzyczynaKorekty->setPlainText(k->PrzyczynaKorekty());
  } else {
    // No correction, so no type: -1 lies outside rows 0 to 3, and the reason left by the previous
    // document is cleared.
    SelectNumberKeeping(cmbTypKorekty, -1);
    mmoPrzyczynaKorekty->clear();
  }

  auto *e = dynamic_cast<TDokKSeFBase *>(s);
  // Decides the wording alone: a settlement reads "amount to settle", any other document "advance
  // amount". The result handler of the amount field picks this text up through its caption
  // function.
  const bool roz = e && e->IsKsefRozliczeniowa();
  lblWielkoscZaliczki->setText(roz ? QStringLiteral("Kwota do rozliczenia")
                                   : QStringLiteral("Kwota zaliczki"));
  edtWielkoscZaliczki->setText(e ? GroupedMoneyFieldText(e->WielkoscZaliczki()) : QString());
  RefreshRozliczeniowaData();

  // For other kinds the combo keeps the row it had. ApplyVatLoadEffects therefore tests the kind
  // again before it trusts the row.
  if (auto *m = dynamic_cast<TDokKSeFFakturaMarza *>(s))
    SelectNumberKeeping(cmbProceduraMarzy, m->ProceduraMarzy());
  SelectNumberKeeping(cmbPodstawaZwoln, int(s->RodzajPodstZwoln()));
  edtPodstawaZwoln->setText(s->PodstawaZwoln());
  cbxOdCenBrutto->setChecked(s->OdCenBrutto());
  cbxPodatekJakoSuma->setChecked(s->PodatekJakoSuma());
  cbxDwieWaluty->setChecked(s->DwieWaluty());
  cbxReverseCharge->setChecked(s->ReverseCharge());
  cbxSprzedazWysylkowa->setChecked(false);
  cbxMechPodzielPlatn->setChecked(s->IsKsefKrajowa() && s->MechPodzielPlatn());
  cbxPowiazaniaNabSprz->setChecked(s->IsKsefKrajowa() && s->PowiazaniaNabSprz());
  // The box means that a remark is present. The marker #old# does not count as one, so the box
  // stays empty, and cbxVatInfoClick, run by ApplyVatLoadEffects, then replaces the marker with an
  // empty text.
  cbxVatInfo->setChecked(!s->VatInfo().isEmpty() && s->VatInfo() != u"#old#");
}

void TfrmDokSet::ApplyVatLoadEffects(int ShownProcedura)
{
  // Carries over what the freshly loaded widgets imply, so it needs LoadVatTabs to have run for
  // the same document. Unlike that method it changes the document: the VAT remarks, the mail-order
  // mark and the exemption may all be rewritten.
  TDokSprzedazy *s = Dok;
  if (!s)
    return;
  if (TVariableList *db = Db()) {
    // Loading a document counts like clicking its boxes: its two calculation flags become the
    // remembered ones.
    db->SetBoolean(QStringLiteral("NewDokOdCenBrutto"), s->OdCenBrutto());
    db->SetBoolean(QStringLiteral("NewDokPodatekJakoSuma"), s->PodatekJakoSuma());
    // The procedure is stored only for a margin invoice, with a real row selected, and only when
    // that row differs from ShownProcedura. With ShownProcedura 1, a loaded row 2 stores 2, while
    // row 1 leaves the setting untouched.
    if (auto *m = dynamic_cast<TDokKSeFFakturaMarza *>(s);
        m && cmbProceduraMarzy->currentIndex() >= 0 &&
        !IsKeptItem(cmbProceduraMarzy, cmbProceduraMarzy->currentIndex()) &&
        cmbProceduraMarzy->currentIndex() != ShownProcedura)
      db->SetInteger(QStringLiteral("DefProceduraMarzy"), cmbProceduraMarzy->currentIndex());
  }
  // Runs the click logic without a click. A ticked box therefore replaces the remark stored in the
  // document with the wording from the current language texts.
  cbxVatInfoClick();
  // Brings the document in line with the box, which LoadVatTabs shows unticked for every document.
  if (WysylkowaType(s->DokTyp()))
    s->SetSprzedazWysylkowa(false);
  // An index of -1 means nothing is selected, and the exemption is then left as it is. With row 0
  // this call also empties a basis text still held by the document.
  if (cmbPodstawaZwoln->currentIndex() >= 0)
    cmbPodstawaZwolnClick();
}

void TfrmDokSet::UpdateVatControls()
{
  // Derives visibility and enabled states from the document and changes no value, so it can be
  // repeated whenever the kind, the currency or the settings have changed.
  TDokSprzedazy *s = Dok;
  if (!s)
    return;
  auto *e = dynamic_cast<TDokKSeFBase *>(s);
  const bool korekta = s->IsKsefKorekta();
  const bool zal = e && e->IsKsefZaliczka();
  const bool roz = e && e->IsKsefRozliczeniowa();
  // Pages are hidden, not removed, so their widgets live on and LoadVatTabs can fill them whatever
  // the kind is.
  pgcMain->setTabVisible(pgcMain->indexOf(tshKorekta), korekta);
  pgcMain->setTabVisible(pgcMain->indexOf(tshZalRozl), zal || roz);
  pgcMain->setTabVisible(pgcMain->indexOf(tshVAT), true);
  edtWielkoscZaliczki->setEnabled(zal);
  lbxZaliczki->setEnabled(roz);
  actDodajDok->setEnabled(roz);
  btnDodajDok->setEnabled(roz);

  const bool marza = dynamic_cast<TDokKSeFFakturaMarza *>(s) != nullptr;
  cmbProceduraMarzy->setEnabled(marza);
  lblProceduraMarzy->setEnabled(marza);
  cbxOdCenBrutto->setEnabled(!korekta);
  cbxPodatekJakoSuma->setEnabled(!korekta);
  // Paying in two currencies needs a foreign one: an invoice in EUR enables the box, one in PLN or
  // any correction disables it.
  cbxDwieWaluty->setEnabled(s->Waluta() != u"PLN" && !korekta);
  cbxReverseCharge->setEnabled(ReverseChargeKind(*s));
  cbxSprzedazWysylkowa->setEnabled(false);
  cbxMechPodzielPlatn->setEnabled(s->IsKsefKrajowa());
  cbxPowiazaniaNabSprz->setEnabled(s->IsKsefKrajowa());
  const QString vat = QStringLiteral("SprzedVAT");
  // The whole exemption group hangs on this one setting. Missing or empty counts as false, and
  // both are tested before GetBoolean is reached.
  const bool zwoln =
      s->Stngs().Exists(vat) && !s->Stngs().IsEmpty(vat) && s->Stngs().GetBoolean(vat);
  for (QWidget *w :
       std::initializer_list<QWidget *>{cmbPodstawaZwoln, lblPodstawaZwoln, edtPodstawaZwoln,
                                        lblPodstawaZwolnSzcz, btnPodstZwolnienia})
    w->setEnabled(zwoln);
  // The action needs its own call, since the button follows the action and not the other way
  // round. Setting only the button would leave the action enabled, and its next change would
  // overwrite the button's state.
  actPodstZwolnienia->setEnabled(zwoln);
}

// ---- edits ---------------------------------------------------------------

void TfrmDokSet::cmbPodstawaZwolnClick()
{
  if (!Dok)
    return;
  const int i = NumberKeeping(cmbPodstawaZwoln);
  // Choosing "no exemption" drops the basis text as well. The document is cleared directly and the
  // field follows with its signals blocked, so textChanged does not store the text a second time.
  if (i == 0) {
    Dok->SetPodstawaZwoln(QString());
    const QSignalBlocker b(edtPodstawaZwoln);
    edtPodstawaZwoln->clear();
  }
  // A negative number stands for no usable selection and must not be cast to the enum.
  if (i >= 0)
    Dok->SetRodzajPodstZwoln(TRodzajPodstZwoln(i));
}

void TfrmDokSet::cbxVatInfoClick()
{
  if (!Dok)
    return;
  // Both remarks are emptied before anything else. Unticking thus ends with none, and a document
  // with language 0 does not keep a second remark from an earlier language.
  Dok->SetVatInfo(QString());
  Dok->SetVatInfo2(QString());
  if (!cbxVatInfo->isChecked())
    return;
  // PrintTexts returns the texts of the language set last, so SetLangTexts has to precede each
  // read. With Jezyk 2, VatInfo gets the wording of language 0 and VatInfo2 that of language 2;
  // with Jezyk 0 only VatInfo is filled. The language set last stays in force after the return.
  SetLangTexts(0);
  Dok->SetVatInfo(PrintTexts().UwagaVATUE);
  if (Dok->Jezyk() > 0) {
    SetLangTexts(Dok->Jezyk());
    Dok->SetVatInfo2(PrintTexts().UwagaVATUE);
  }
}

void TfrmDokSet::RefreshRozliczeniowaData()
{
  // Clearing comes before the test of the kind, so that a document which is no settlement does not
  // show the rows and the total of the previous one.
  edtLacznaKwotaZaliczek->clear();
  lbxZaliczki->clear();
  auto *e = dynamic_cast<TDokKSeFBase *>(Dok);
  if (!e || !e->IsKsefRozliczeniowa())
    return;
  const TDaneFaZaliczkowychList &list = e->FakturyZaliczkowe();
  for (int i = 0; i < list.Count(); ++i) {
    const TDaneFaZaliczkowej &z = list.GetItem(i);
    lbxZaliczki->addItem(QStringLiteral("Numer faktury: ") + z.NrFaZaliczkowej +
                         QStringLiteral("\nKwota zaliczki: ") +
                         FormatAmount(z.KwotaZaliczki, true, false, false));
  }
  edtLacznaKwotaZaliczek->setText(FormatAmount(list.SumaZaliczek(), true, false, false));
  // The amount to settle can change with the list, so it is shown anew. The blocker keeps this
  // refill from being taken for an edit of the field.
  const QSignalBlocker b(edtWielkoscZaliczki);
  edtWielkoscZaliczki->setText(GroupedMoneyFieldText(e->WielkoscZaliczki()));
}

void TfrmDokSet::AddZaliczka(TDokument &Document)
{
  // Checks one chosen document and either adds it or throws with the reason. All checks stand
  // before AddFakturaZaliczkowa, so a refused document leaves the list unchanged.
  auto *roz = dynamic_cast<TDokKSeFBase *>(Dok);
  if (!roz)
    return;
  auto *zal = dynamic_cast<TDokKSeFBase *>(&Document);
  // zal may still be null here, hence the fallback to an empty KSeF number. A document already
  // listed is reported as a duplicate before its kind is looked at.
  if (roz->FakturyZaliczkowe().Zawiera(Document.Numer(), zal ? zal->NumerKSeF() : QString()))
    throw Exception(QStringLiteral("Dokument już istnieje na liście zaliczek."));
  // Past this test zal is not null, which the checks below count on when they use it directly. It
  // has to stay ahead of them.
  if (!zal || !zal->IsKsefZaliczka())
    throw Exception(QStringLiteral("Dokument nie jest fakturą zaliczkową."));
  // KsefKindType turns each family back into a document type, so the message can name both kinds
  // in words the user knows from the program.
  if (!roz->SameFamilyAs(*zal))
    throw Exception(
        QStringLiteral("Faktura zaliczkowa %1 jest rodzaju \"%2\", a ta faktura rozliczeniowa "
                       "rodzaju \"%3\". Rozliczyć można tylko zaliczkę tego samego rodzaju, bo "
                       "rozliczenie przejmuje jej stawki i procedurę VAT.")
            .arg(zal->Numer(), DokTypeName(KsefKindType(zal->KsefFamily(), TKsefKind::Zaliczkowa)),
                 DokTypeName(KsefKindType(roz->KsefFamily(), TKsefKind::Rozliczeniowa))));
  // The advances are added up into one total without conversion, which makes sense only within a
  // single currency.
  if (zal->Waluta() != roz->Waluta())
    throw Exception(QStringLiteral("Faktura zaliczkowa musi mieć taką samą walutę."));
  // Both must agree. The same buyer record with a tax number changed since the advance is refused,
  // and so is the same tax number under another record.
  if (zal->Nabywca().ID() != roz->Nabywca().ID() || zal->Nabywca().NIP() != roz->Nabywca().NIP())
    throw Exception(
        QStringLiteral("Faktura zaliczkowa musi być wystawiona dla tego samego nabywcy."));
  // Kept outside KSeF, never sent there, or accepted by it: settled alike.
  if (zal->IsFakturaKsef() && zal->NumerKSeF().isEmpty() && zal->StatusCode() != 200)
    throw Exception(QStringLiteral("Faktura zaliczkowa musi być wystawiona w KSeF lub oznaczona "
                                   "\"Poza KSeF\". Proces wystawiania tej faktury nie jest "
                                   "dokończony."));
  // The only step that changes the settlement. It may also bring along the exemption basis or the
  // reverse charge, which actDodajDokExecute shows afterwards.
  roz->AddFakturaZaliczkowa(*zal);
}

void TfrmDokSet::actDodajDokExecute()
{
  // The action is enabled for settlements alone, but the kind is tested again here, along with the
  // presence of a chooser, because both are needed for the call below.
  auto *roz = dynamic_cast<TDokKSeFBase *>(Dok);
  if (!roz || !roz->IsKsefRozliczeniowa() || !ChooseZaliczki)
    return;
  {
    // The inner braces end the modal scope as soon as the chooser returns, before the tab is
    // refreshed.
    TModalScope modal(FModal);
    // AddZaliczka runs from within the chooser, so an advance it has accepted is already in the
    // document when the refresh below reads the list. The buyer's ID is handed over, yet
    // AddZaliczka still compares the buyer itself.
    ChooseZaliczki(roz->Nabywca().ID(), [this](TDokument &d) { AddZaliczka(d); });
  }
  RefreshRozliczeniowaData();
  // An advance brings the exemption basis or the reverse charge it needs.
  const QSignalBlocker b(edtPodstawaZwoln);
  // The document already holds these values; they are only displayed. The blocker stops setText
  // from writing the basis back, and setting the combo and the box from code does not run their
  // handlers.
  SelectNumberKeeping(cmbPodstawaZwoln, int(roz->RodzajPodstZwoln()));
  edtPodstawaZwoln->setText(roz->PodstawaZwoln());
  cbxReverseCharge->setChecked(roz->ReverseCharge());
}

// The parties block of the printout: seller, buyer and recipient columns and,
// for an e-invoice correction, the parties as they were before it.

#include "documents/dokksefkorekta.h"
#include "documents/doksprzedazy.h"
#include "documents/langtexts.h"
#include "printing/printlayoutbuilder.h"

#include <vector>

namespace {

// One printed column. Seller travels with the data rather than with the label, so the remarks stay
// under the right party even when the labels are swapped.
struct TPartyColumn
{
  double X = 0;
  double W = 0;
  QString Label, Name, Address, Nip;
  bool Seller = false;
};

} // namespace

// Each kind of text (labels, names, addresses, tax numbers, remarks) gets one band across all the
// columns, so a long name in one column pushes the addresses down in all of them and the rows stay
// level.
void TPrintLayoutBuilder::AddParties()
{
  const TPrintTexts &pt = PrintTexts();
  const int typ = FDok.DokTyp();
  const double W = FReport.Width - FReport.Margin.lt - FReport.Margin.rt;
  const bool recipient = FDok.OdbiorcaActive();
  // The pitch of the columns, with a gap of 4 between the first two. For W = 180 without a
  // recipient they cover 0-88 and 92-180; with one the pitch is 60 and they cover 0-58, 62-120 and
  // 122-180.
  const double c = recipient ? W / 3 : W / 2;
  const bool right = FS.SellerOnRight;
  const bool noBuyer =
      (typ == 10 || typ == 11) && FDok.StngOn(QStringLiteral("DokParagonBezNabywcy"));

  QString sellerLabel = (typ == 50 ? pt.Nadawca : pt.Sprzedawca) + u':';
  QString buyerLabel = (typ == 50 ? pt.Adresat : pt.Nabywca) + u':';
  TPartyColumn seller{0,
                      0,
                      sellerLabel,
                      QStringLiteral("[SprzedNazwa]"),
                      QStringLiteral("[SprzedAdres]"),
                      QStringLiteral("[NIP_Sp_Label][SprzedNIP]"),
                      true};
  TPartyColumn buyer{0,
                     0,
                     buyerLabel,
                     QStringLiteral("[NabNazwa]"),
                     QStringLiteral("[NabAdres]"),
                     QStringLiteral("[NIP_Nab_Label][NabNIP]"),
                     false};
  TPartyColumn left = right ? buyer : seller;
  TPartyColumn other = right ? seller : buyer;
  // The own firm is labelled as the buyer on these kinds; the names stay.
  if (typ == 34 || typ == 60)
    std::swap(left.Label, other.Label);
  left.X = 0;
  left.W = c - 2;
  other.X = c + 2;
  other.W = c - 2;
  // For an envelope the right-hand address moves in or the left-hand one gets narrower. With W =
  // 180 the right column becomes 110-177, or the left one 0-67. Three columns leave no room for
  // this.
  if (FS.EnvelopePrint && !recipient) {
    if (right) {
      left.W -= 21;
    } else {
      other.X += 18;
      other.W -= 21;
    }
  }
  std::vector<TPartyColumn> cols{left};
  if (!noBuyer)
    cols.push_back(other);
  if (recipient)
    cols.push_back({2 * c + 2, c - 2, pt.Odbiorca + u':', QStringLiteral("[OdbNazwa]"),
                    QStringLiteral("[OdbAdres]"), QStringLiteral("[NIP_Odb_Label][OdbNIP]"),
                    false});

  auto &bands = FReport.Bands();
  TvrBand *labels = bands.NewBand(btReportTitle, 0, false);
  labels->MarginTop = E() + 0.3;
  labels->MarginBottom = 0.5;
  labels->StickWithNext = true;
  TvrBand *names = bands.NewBand(btReportTitle, 0, true);
  names->StickWithNext = true;
  TvrBand *addresses = bands.NewBand(btReportTitle, 0, true);
  addresses->StickWithNext = true;
  if (FS.EnvelopePrint) {
    names->MarginTop = 15;
    addresses->MarginBottom = 15;
  }
  TvrBand *nips = bands.NewBand(btReportTitle, 0, true);
  nips->MarginBottom = 1;
  TvrBand *remarks = bands.NewBand(btReportTitle, 0, true);
  remarks->MarginBottom = E() + 2;
  for (const TPartyColumn &col : cols) {
    TvrMemoView *l = Memo(labels, col.X, 0, col.W, 0, col.Label, -2);
    l->WordWrap = false;
    l->Font.Underline = Wzor2();
    Memo(names, col.X, 0, col.W, 0, col.Name)->Font.Bold = true;
    Memo(addresses, col.X, 0, col.W, 0, col.Address);
    Memo(nips, col.X, 0, col.W, 0, col.Nip);
    if (col.Seller) {
      TvrMemoView *u = Memo(remarks, col.X, 0, col.W, 0, QStringLiteral("[UwagiSp]"), -1);
      u->Font.Italic = true;
    }
  }

  if (!FDok.IsKsefKorekta())
    return;
  auto *k = dynamic_cast<TDokKSeFKorekta *>(&FDok);
  if (!k)
    return;
  // One party as it stood before the correction; Show tells whether the correction changed it.
  struct TBefore
  {
    bool Show;
    double X;
    QString Label, Name, Address, Nip;
  };
  const QString before = QStringLiteral(" - ") + pt.PrzedKorekta;
  const TBefore parts[] = {
      {k->CorrectedSprzedawca(), 0, pt.Sprzedawca + before, QStringLiteral("[SprzByloNazwa]"),
       QStringLiteral("[SprzByloAdres]"), QStringLiteral("[NIP_Sp_Label][SprzByloNIP]")},
      {k->CorrectedNabywca(), c + 2, pt.Nabywca + before, QStringLiteral("[NabByloNazwa]"),
       QStringLiteral("[NabByloAdres]"), QStringLiteral("[NIP_Nab_Label][NabByloNIP]")},
      {recipient && k->CorrectedOdbiorca(), 2 * c + 2, pt.Odbiorca + before,
       QStringLiteral("[OdbByloNazwa]"), QStringLiteral("[OdbByloAdres]"),
       QStringLiteral("[NIP_Odb_Label][OdbByloNIP]")},
  };
  // The band is made at the first changed party, so a correction that changes none adds no empty
  // band, and the changed ones share a single band.
  TvrBand *b = nullptr;
  for (const TBefore &p : parts) {
    if (!p.Show)
      continue;
    if (!b)
      b = bands.NewBand(btReportTitle, 0, true);
    const double w = p.X == 0 ? left.W : c - 2;
    TvrMemoView *l = Memo(b, p.X, 0, w, 0, p.Label, -2);
    l->AutoSize = true;
    l->WordWrap = false;
    l->Font.Underline = Wzor2();
    TvrMemoView *n = Memo(b, p.X, 0, w, 0, p.Name);
    n->AutoSize = true;
    n->Font.Bold = true;
    // All three memos are placed at 0 and size themselves, so their vertical order comes from this
    // chain: the name goes below the label, the address below the name. Without it they would
    // overprint.
    n->BelowView = l;
    TvrMemoView *a = Memo(b, p.X, 0, w, 0, p.Address + u'\n' + p.Nip);
    a->AutoSize = true;
    a->BelowView = n;
  }
}

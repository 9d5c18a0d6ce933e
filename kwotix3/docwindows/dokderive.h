#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class TAppDataModule;
class TDbConnection;
class TDokKSeFBase;
class TDokument;

// What a document window derives from its document: corrections,
// settlements and similar documents of other kinds.
namespace dokderive {

// The correction type of a source type; 0 when there is none here.
int32_t KorektaTyp(int32_t SourceTyp);
// The settlement type of a source (a corrected advance counts as the type
// it corrects); 0 when there is none.
int32_t RozliczenieTyp(const TDokument &Source);
// An e-invoice that goes to KSeF waits for its KSeF number first.
bool KorektaEnabled(const TDokument *Dok);
bool RozliczenieEnabled(const TDokument *Dok);
// The number of a stored settlement that already settles the advance that
// Source is or corrects; empty when none does. Both answer from the
// settled-advances table, reading no settlement's body.
QString SettledBy(const TDokument &Source, TDbConnection &Connection);
// The stored advances and advance corrections of the buyer (all buyers for
// KontrId <= 0) that a stored settlement already deducts, by dok_id.
QList<int> SettledZaliczkaIds(TDbConnection &Connection, int32_t KontrId);
// Settles in Roz the advance that Source is or corrects as it is stored,
// with each of its stored corrections, so that it deducts what was paid.
// Without the stored advance Roz keeps what it took over from Source.
void TakeOverStoredZaliczki(TDokKSeFBase &Roz, const TDokument &Source, TDbConnection &Connection,
                            TAppDataModule *App);

// The similar-document kinds of the preview's submenu after "Ten sam typ",
// in menu order; Typ names the kind (601 "Pro forma", 1 "Kosztorys").
struct TSimilarKind
{
  const char *Action;
  QString Caption;
  int32_t Typ;
  bool Hidden;
};
const std::vector<TSimilarKind> &SimilarKinds();
// The type a kind makes from a source; 0 when it makes nothing.
int32_t SimilarTyp(int32_t KindTyp, int32_t SourceTyp, bool SprzedVAT);
bool SimilarEnabled(int32_t KindTyp, int32_t SourceTyp, bool SprzedVAT);

// The VAT texts of a legacy document carry this marker.
bool HasOldVatMarker(const TDokument &Dok);

} // namespace dokderive

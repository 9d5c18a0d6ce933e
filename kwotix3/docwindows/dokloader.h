#pragma once

#include "documents/dokument.h"
#include "docwindows/dokremainder.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <functional>
#include <memory>

class QDateTime;
class QIODevice;
class TAppDataModule;
class TDokSprzedazy;

// Gives a document the provisional number that its scheme (or its type's
// first scheme) would give next on a date; nothing changes without one.
void ProposeTempNumer(TAppDataModule &App, TDokument &d, int32_t SchemeId, const QDateTime &When);

// Payment form 2 of a document in a second language, where it has none:
// the dictionary's translation of form 1 (empty without one or without a
// database), so it prints and is issued with the document.
void TakeFormaPl2(TDokSprzedazy &Dok);

// The envelope of a document: creates, reads and writes one document as a
// whole. Stored forms: a ".kw3" file (a ZIP archive with one deflated XML
// entry, the long prolog), a database blob (zlib stream of the XML with the
// short prolog) and the older generation's blob (6 bytes, then raw deflate).
class TDokLoader
{
public:
  using TDokFactory = std::function<std::unique_ptr<TDokument>(int32_t DokTyp)>;
  // Asked before a file other than the document's own is replaced; the
  // window shows the question. Without one nothing is replaced.
  using TConfirmEvent = std::function<bool(const QString &Question)>;

  // The largest document text accepted from a file or blob; a bigger one is
  // refused before it is held in memory.
  static constexpr qint64 MaxDokSize = 64 * 1024 * 1024;

  TDokLoader();
  ~TDokLoader();
  TDokLoader(const TDokLoader &) = delete;
  TDokLoader &operator=(const TDokLoader &) = delete;

  TDokument *Dok() const { return FDok.get(); }

  // A new document of a type with the program's defaults (AGrupID 0 or
  // more: a contractor-group template); the older kinds are refused.
  void OpenNew(int32_t DokTyp, int32_t AGrupID = -1);
  // A new document filled from another (DokTyp 0: derived from the source).
  void OpenSimilarTo(const TDokument &ADok, int32_t DokTyp = 0);
  void OpenFromFile(const QString &aFileName);
  void OpenFromStream(QIODevice &aStream);
  void OpenFromStream(const QByteArray &aBlob);
  // The document text of a blob, without creating a document.
  QString OpenXmlFromStream(QIODevice &aStream);
  void OpenFromDbfStyleStream(QIODevice &aStream);

  // The zlib blob of the document (or of aXml exactly, when given); the
  // stream is left at position 0.
  void SaveToStream(QIODevice &aStream, bool IncludeDTD = false, const QString &aXml = {});
  QByteArray SaveToBlob(bool IncludeDTD = false, const QString &aXml = {});
  // Writes the ".kw3" file (empty name: the document's own). False when the
  // user chose not to replace another existing file.
  bool SaveToFile(const QString &aFileName = {}, bool IncludeDTD = true);

  // The document text with its prolog (UTF-8), or aXml exactly.
  QByteArray WriteXml(bool IncludeDTD, const QString &aXml = {});

  // Builds the document object of a type code; by default the class the
  // type table names.
  TDokFactory DokFactory;
  TConfirmEvent OnConfirmOverwrite;

  // Asked after a file opened for the exchange rate of a document not yet
  // issued in a currency other than PLN; the window shows the rate dialog.
  using TKursEvent = std::function<void(TDokSprzedazy &Dok)>;
  TKursEvent OnAskKurs;
  // Makes the PNG picture of a QR code of a text (the KSeF console).
  using TQRCodeEvent = std::function<void(const QString &Text, const QString &FileName)>;
  TQRCodeEvent OnMakeQRCode;
  // Told, in Polish, that the QR picture of the document held could not be
  // made (once for the document); a window that prints it shows a box, the
  // store's reads of data leave it unset.
  using TMessageEvent = std::function<void(const QString &Message)>;
  TMessageEvent OnQRCodeMissing;
  // What every new loader starts with; the program sets them at start.
  static TKursEvent &DefaultAskKurs();
  static TQRCodeEvent &DefaultMakeQRCode();

  // The QR-code picture of a sent e-invoice (not a pro forma) that has a
  // verification link, in the folder "img" of the user's data: the file of
  // its link when there is one, else made by OnMakeQRCode. A picture that
  // was not made leaves the name empty and is told through OnQRCodeMissing.
  // Reading a document makes none: only what shows the code (a window, a
  // printout, a PDF, a mail) calls this.
  void PreparePictures();
  // The picture file of a link: named after its SHA-256, so each invoice's
  // picture is made once and taken by every later showing.
  static QString QRCodePictureName(const QString &Link);

  // The type of a document made similar to one of SourceTyp: DokTyp when not
  // 0, else the e-invoice kind that replaced an older invoice kind.
  static int32_t SimilarDokTyp(int32_t SourceTyp, int32_t DokTyp);
  // The dates of a similar document issued on Today: the sale date, the due
  // date and the end of a continuous sale keep their distance from the issue
  // date (a null due date stays null; without continuous sale the end is the
  // sale date).
  struct TSimilarDates
  {
    QDate DataWyst, DataSprz, Termin, DataSprzKonc;
  };
  static TSimilarDates SimilarDates(const QDate &Today, const QDate &SrcWyst, const QDate &SrcSprz,
                                    const QDate &SrcTermin, bool SprzedazCiagla,
                                    const QDate &SrcSprzKonc);
  // Raises "Typ dokumentu niedozwolony: ..." for the older kinds that can
  // still be opened but no longer made new.
  static void CheckNewDokTyp(int32_t DokTyp);

  static const QByteArray &ShortProlog(); // "KW2FILE_XML"
  static const QByteArray &LongProlog();  // "KW2FILE_XMLDTD"

  // zlib (RFC 1950) at the default level, and back; raw deflate (RFC 1951)
  // back. Inflation refuses more than MaxDokSize bytes.
  static QByteArray ZlibCompress(const QByteArray &data);
  static QByteArray ZlibInflate(const QByteArray &data);
  static QByteArray RawInflate(const QByteArray &data);
  // The single entry of a ".kw3" archive.
  static QByteArray ReadKw3(const QString &aFileName);
  static QByteArray MakeKw3(const QString &EntryName, const QByteArray &Content);

  // The stored body (the `dokblob` blob) this document was read from or last
  // stored as, by its identity; empty for one from elsewhere (new, a file).
  // Opening another document forgets it. A store of the document again is
  // refused when the row holds another body: another user stored it since.
  const QByteArray &StoredBody() const;
  void MarkStored(const QByteArray &Blob);
  static QByteArray BodyId(const QByteArray &Blob);
  // The user chose to store over the stored body Id, knowing it differs
  // from the one the window showed: stores are checked against it now.
  void AcceptStoredBody(const QByteArray &Id)
  {
    FStoredBody = Id;
    FStoredBlob.clear();
  }
  // An issued document read from a file: the file's document, as
  // ComparedText gives it, stands for what the window was shown (a store
  // over a stored body that differs from it is refused); empty otherwise.
  const QString &FileText() const { return FFileText; }
  // The document held now, when issued, counts as what the window was shown
  // (one read from a file, or from an older program's data).
  void CountAsShown();
  // What the window showed paid, per currency (B: the second): the
  // document's paid fields as it was read, or as it last took the stored
  // payments (NoteShownPaid). Storing it again records a payment only for
  // what was changed since.
  const dokremainder::TPaidFields &ShownPaid(bool B) const { return B ? FShownPaidB : FShownPaid; }
  void NoteShownPaid();
  // The document's text as two copies of it are compared: whether it was
  // printed and what was paid are no content.
  static QString ComparedText(TDokument &Dok);

private:
  std::unique_ptr<TDokument> CreateDok(int32_t DokTyp, int32_t AGrupID);
  void LoadFromXmlStream(const QByteArray &Xml, const QString &aFileName);

  std::unique_ptr<TDokument> FDok;
  // The identity is taken from the blob when first asked: an import or a
  // single issuing never asks it.
  mutable QByteArray FStoredBody, FStoredBlob;
  dokremainder::TPaidFields FShownPaid, FShownPaidB;
  QString FFileText;
  // The document PreparePictures last saw and the link whose picture it
  // could not make for it (told to the user).
  const TDokument *FQRCodeDok = nullptr;
  QString FQRCodeTold;
};

#pragma once

#include "core/variablelist.h"
#include "documents/documenterror.h"
#include "documents/xmlparser.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QIODevice;

// The base of every document held in memory: type code, database identity
// and issued state, number with its numbering data, GUID, print language,
// per-document print settings, titles, file name, state flags and the change
// notification the document windows listen to. It also owns the frame of the
// document's XML body; each subclass adds its elements through WriteData and
// ScanXml.
//
// A concrete kind adds a constructor without arguments that passes its own
// code to TDokument(ADokTyp); the container then calls Clear().
class TDokument
{
public:
  using TNotifyEvent = std::function<void(TDokument *Sender)>;

  // The body version new documents are written with, and the range read.
  static constexpr uint16_t CurrentWersja = 3002;
  static constexpr uint16_t MinWersja = 2000;

  explicit TDokument(int32_t ADokTyp);
  virtual ~TDokument();
  TDokument(const TDokument &) = delete;
  TDokument &operator=(const TDokument &) = delete;

  // Virtual operations; overrides call the inherited one first.
  // Marks the document changed and for redrawing, then fires OnChange.
  virtual void DoChange();
  // Sets the title texts from the print texts loaded at the moment.
  virtual void SetLangData();
  // Appends the class's elements of the body.
  virtual void WriteData(QString &Body);
  // Reads the class's elements of the body. The base reads from where the
  // parser stands to the end; a subclass calls the inherited one, then moves
  // the parser back to Start and reads the whole rest again.
  virtual void ScanXml(TXmlParser &Parser, qsizetype Start);
  // Resets to a new, empty document (fires no event).
  virtual void Clear();
  // What a body that failed to read leaves: Clear, and the kinds whose Clear
  // keeps parts (parties, texts) empty those too.
  virtual void ClearAfterFailedLoad() { Clear(); }
  // Copies the language and the per-document settings (only the names this
  // document holds); not the type, number, GUID or identity.
  virtual void Assign(const TDokument &Source);
  virtual bool ReadOnly() const;
  // A printable value by name; an unknown name gives an empty text.
  virtual QString GetValue(const QString &VarName);
  virtual QString GetValue2(const QString &VarName);

  // A per-document Boolean setting that exists, is set and is on.
  bool StngOn(const QString &Name) const;

  // The 20 per-document settings every document carries.
  static const QStringList &BaseSettingNames();

  void NewGUID();
  // Stores an id without the issued check.
  void SetIDHard(int32_t aID);
  // Loads the print texts of a language (negative: the document's own) and
  // sets the titles, without storing or notifying.
  void ChangeJezykTemp(int AJezyk);
  void ChangeFileName(const QString &AFileName);

  // The whole body as text; sets Modified off and fires OnChange.
  QString SaveToString();
  // The same body as UTF-16LE code units without a byte-order mark.
  void SaveToStream(QIODevice &Stream);
  // Reads a whole body into this document. On failure the document is left
  // cleared and the error passes on.
  void LoadFromXmlParser(TXmlParser &AParser);

  // Whether printouts are marked original/copy: the opposite of
  // DokOrigCopyOff for issue dates before 2013, of DokOrigCopyOff2013 after.
  bool DokShowOrigCopy(const QDate &DataWyst) const;

  // Captions ("issued" means ID >= 0).
  QString DokCaption() const;
  QString DokCaptionNumberFirst() const;
  QString DokTitleCaption() const;

  bool IsKorekta() const;
  bool IsKsefKorekta() const;
  bool IsKsefZaliczka() const;
  bool IsKsefRozliczeniowa() const;
  bool IsKsefKrajowa() const;
  bool IsKsefWDT() const;
  bool IsKsefEksport() const;
  bool IsKsefOSS() const;
  bool IsKsefMarza() const;
  bool IsKsefSUPTK() const;

  // Properties.
  uint16_t Wersja() const { return FWersja; }
  void SetWersja(uint16_t v) { FWersja = v; }
  int32_t DokTyp() const { return FDokTyp; }
  int32_t PrintMode() const { return FPrintMode; }
  void SetPrintMode(int32_t v) { FPrintMode = v; }
  int32_t ID() const { return FID; }
  // Throws when the document is issued and the new id would issue it again.
  void SetID(int32_t Value);
  const QString &GUID() const { return FGUID; }
  void SetGUID(const QString &v) { FGUID = v; }
  // Returns the flag and clears it.
  bool NeedRefresh();
  int32_t Jezyk() const { return FJezyk; }
  void SetJezyk(int32_t Value);
  const QString &Numer() const { return FNumer; }
  void SetNumer(const QString &Value);
  bool ManualNum() const { return FManualNum; }
  void SetManualNum(bool v) { FManualNum = v; }
  int32_t NumerId() const { return FNumerId; }
  void SetNumerId(int32_t v) { FNumerId = v; }
  int32_t Num_num() const { return FNum_num; }
  void SetNum_num(int32_t v) { FNum_num = v; }
  int32_t Num_size() const { return FNum_size; }
  void SetNum_size(int32_t v) { FNum_size = v; }
  const QString &Num_prefix() const { return FNum_prefix; }
  void SetNum_prefix(const QString &v) { FNum_prefix = v; }
  const QString &Num_sufix() const { return FNum_sufix; }
  void SetNum_sufix(const QString &v) { FNum_sufix = v; }
  const QString &Podtytul() const { return FPodtytul; }
  void SetPodtytul(const QString &v) { FPodtytul = v; }
  const QString &FileName() const { return FFileName; }
  bool Modified() const { return FModified; }
  // Fires OnChange when the value changes (not DoChange).
  void SetModified(bool Value);
  bool Printed() const { return FPrinted; }
  // Only off -> on has an effect.
  void SetPrinted(bool Value);
  bool Loaded() const { return FLoaded; }
  bool Wystawiony() const { return FID >= 0; }
  TMemorySettings &Stngs() { return *FStngs; }
  const TMemorySettings &Stngs() const { return *FStngs; }

  TNotifyEvent OnFileNameChange;
  TNotifyEvent OnChange;

  // The error a reader raises for a value it could not take: the message
  // names the place in the input, from the given byte offset on, and the
  // cause. The parts and lines of a document read their elements with it.
  static EDocumentError ElementError(const TXmlParser &Parser, qsizetype PartStart,
                                     const QString &Cause);
  // The same place without a cause (the parties report it so).
  static EDocumentError PlaceError(const TXmlParser &Parser, qsizetype PartStart);
  // Runs fn; any error it raises becomes ElementError at PartStart.
  template <class F> static void AtElement(const TXmlParser &Parser, qsizetype PartStart, F &&fn)
  {
    try {
      fn();
    } catch (const std::exception &e) {
      throw ElementError(Parser, PartStart, ErrorText(e));
    }
  }
  static QString ErrorText(const std::exception &e);
  // Whether an element of that name is a document's root (this
  // generation's or the older one's).
  static bool IsRoot(const QString &ElementName);

  // What a reader does at a start tag: go on (the element's text reaches
  // Take at its end tag), it read the element itself, or it stops reading.
  enum class TScanStep { Continue, Consumed, Stop };
  using TScanStart = std::function<TScanStep(TXmlParser &Parser)>;
  using TScanTake =
      std::function<void(const QString &Name, const TXmlAttrList &Attrs, const QString &Text)>;
  // Reads the body again from Start: OnStart (may be empty) sees every start
  // tag; every other element's name, attributes and text reach Take at its
  // end tag (an empty element with an empty text). An error Take raises
  // becomes ElementError at the element.
  static void ScanElements(TXmlParser &Parser, qsizetype Start, const TScanStart &OnStart,
                           const TScanTake &Take);
  // Reads the children of the element whose start tag the parser is on, up
  // to an end tag IsEnd accepts: each child's name and text reach Take at
  // its end tag (an empty child with an empty text). An error Take raises
  // becomes ElementError at the child, or PlaceError with PlaceOnly.
  static void
  ScanChildren(TXmlParser &Parser, const std::function<bool(const QString &)> &IsEnd,
               const std::function<void(const QString &Name, const QString &Text)> &Take,
               bool PlaceOnly = false);
  // The same for a level that only takes element texts.
  static void
  ScanElementTexts(TXmlParser &Parser, qsizetype Start,
                   const std::function<void(const QString &Name, const QString &Text)> &Take);

protected:
  void FireOnChange();
  // Sets the printed title; an empty text gives the kind name.
  void SetTytul(const QString &Title);

  int32_t FID = -1;
  uint16_t FWersja = CurrentWersja;
  QString FGUID;
  int32_t FDokTyp = 0;
  int32_t FJezyk = 0;
  QString FTytul;
  QString FPodtytul;
  QString FNumer;
  bool FManualNum = false;
  int32_t FNumerId = -1;
  int32_t FNum_num = -1;
  QString FNum_prefix;
  QString FNum_sufix;
  int32_t FNum_size = -1;
  bool FNeedRefresh = true;
  QString FFileName;
  bool FLoaded = false;
  bool FReadOnly = false;
  bool FPrinted = false;
  int32_t FPrintMode = 2;
  bool FModified = false;
  std::unique_ptr<TMemorySettings> FStngs;

private:
  void ScanBaseElement(const QString &name, const TXmlAttrList &attrs, const QString &text);
};

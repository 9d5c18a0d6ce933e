/*
 * Holds the state the document kinds share, announces its changes, and writes and reads the frame
 * of their XML body. Clear() has to run before a document is used, since it registers the setting
 * names that a read accepts. Writing goes from SaveToString through the virtual WriteData; reading
 * goes from LoadFromXmlParser through the virtual ScanXml, which gets its elements from
 * ScanElements. Titles come from print texts that SetLangTexts loads outside the object, so they
 * follow the language loaded last. DoChange marks a document changed and due for redrawing, while
 * the printed and modified flags only fire OnChange.
 */
#include "documents/dokument.h"

#include "core/helpers.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "documents/storefield.h"

#include <QFileInfo>
#include <QUuid>

// Names compared as strings of known length: values are asked for every cell.
using namespace Qt::Literals::StringLiterals;

namespace {

// Bodies are written with RootName; OlderRootName is only accepted when reading.
const QString RootName = QStringLiteral("KwotixDokument");
const QString OlderRootName = QStringLiteral("Kwotix2Dokument");
const QString Crlf = QStringLiteral("\r\n");

bool IsRootName(const QString &name)
{
  return name == RootName || name == OlderRootName;
}

// An optional numbering attribute: -1 when missing or empty.
int32_t OptionalInt(const TXmlAttrList &attrs, const QString &name)
{
  const QString v = attrs.Value(name);
  return v.isEmpty() ? -1 : kwconv::StrToInt(v);
}

QString FileNameOnly(const QString &path)
{
  return QFileInfo(path).fileName();
}

} // namespace

// Leaves the GUID, setting names and titles to Clear(). A virtual call made here would reach only
// the versions of TDokument itself, because the subclass part does not exist yet.
TDokument::TDokument(int32_t ADokTyp)
    : FDokTyp(ADokTyp), FReadOnly(IsReadOnlyType(ADokTyp)),
      FStngs(std::make_unique<TMemorySettings>())
{
  FStngs->SetValueMustExists(true);
  FJezyk = 0;
  FPrintMode = 2;
  FID = -1;
  SetLangTexts(0);
}

TDokument::~TDokument() = default;

// The list is built on the first call and then shared, so callers get a reference to the same
// object.
const QStringList &TDokument::BaseSettingNames()
{
  static const QStringList names = {
      QStringLiteral("DokCurrConvertForce2"),
      QStringLiteral("DokCurrEnableConvert"),
      QStringLiteral("DokCurrPLNOnlyVAT"),
      QStringLiteral("DokCurrencyInHeaders"),
      QStringLiteral("DokCurrConvertAll"),
      QStringLiteral("DokShowNettoBrutto"),
      QStringLiteral("DokDontShowEmptyPKWIU"),
      QStringLiteral("DokShowSymbol"),
      QStringLiteral("DokShowWZ"),
      QStringLiteral("DokShowKwotaSlownie"),
      QStringLiteral("DokShowUwagiWord"),
      QStringLiteral("DokOrigCopyOff"),
      QStringLiteral("DokOrigCopyOff2013"),
      QStringLiteral("DokDataZakDostSwitch"),
      QStringLiteral("DokDataZakDostAlwaysVisible"),
      QStringLiteral("DokHideCurrencyInfoIfPLN"),
      QStringLiteral("DokShowKorDwaPodsumowania"),
      QStringLiteral("DokAlwaysShowSignatures"),
      QStringLiteral("DokShowKwotixFooter"),
      QStringLiteral("DokKodKrajuWAdresie"),
  };
  return names;
}

bool TDokument::StngOn(const QString &Name) const
{
  // FindItem gives null for a name this document does not hold, so asking about such a setting
  // answers off.
  const TData *d = FStngs->FindItem(Name);
  return d && !d->IsEmpty() && d->GetAsBoolean();
}

void TDokument::FireOnChange()
{
  if (OnChange)
    OnChange(this);
}

void TDokument::DoChange()
{
  // Both flags are set before the event, so a listener that calls NeedRefresh() from OnChange
  // already gets true.
  FNeedRefresh = true;
  FModified = true;
  FireOnChange();
}

void TDokument::SetTytul(const QString &Title)
{
  FTytul = TitleOrKindName(Title, FDokTyp);
}

void TDokument::SetLangData()
{
  // Clear() and each language change come through here, so a subtitle set earlier with SetPodtytul
  // is dropped unless an override sets it again.
  FPodtytul.clear();
  SetTytul(DokTypeTitle(FDokTyp));
}

void TDokument::NewGUID()
{
  const QUuid id = QUuid::createUuid();
  if (id.isNull())
    throw EDocumentError(QStringLiteral("Nie można utworzyć unikalnego identyfikatora dokumentu"));
  // The stored form is 38 characters: upper-case hexadecimal digits and hyphens within braces.
  FGUID = id.toString(QUuid::WithBraces).toUpper();
}

void TDokument::Clear()
{
  NewGUID();
  FNumer = QStringLiteral("1");
  FNumerId = -1;
  FNum_num = -1;
  FFileName.clear();
  FNeedRefresh = true;
  FLoaded = false;
  FID = -1;
  FWersja = CurrentWersja;
  FPrinted = false;
  FModified = false;
  FStngs->Clear();
  // The names go in with empty values because ScanBaseElement takes a setting only when its name
  // already exists here. A name missing from the list would be skipped on reading.
  for (const QString &name : BaseSettingNames())
    FStngs->AddEmptyItem(name);
  // FJezyk is not reset, and the titles are taken from the print texts loaded at this moment.
  SetLangData();
}

void TDokument::Assign(const TDokument &Source)
{
  FJezyk = Source.FJezyk;
  FStngs->Assign(*Source.FStngs);
  // FJezyk was copied directly, so the print texts of the new language still have to be loaded and
  // the titles set again from them.
  ChangeJezykTemp(-1);
  DoChange();
}

bool TDokument::ReadOnly() const
{
  return IsReadOnlyType(FDokTyp);
}

void TDokument::SetID(int32_t Value)
{
  // An id of 0 already counts as issued. With FID 7, SetID(9) throws, but SetID(-1) passes and
  // SetID(9) is then accepted.
  if (FID >= 0 && Value >= 0)
    throw EDocumentError(
        QStringLiteral("Nie można wystawić dokumentu już wcześniej wystawionego."));
  FID = Value;
  DoChange();
}

void TDokument::SetIDHard(int32_t aID)
{
  FID = aID;
  DoChange();
}

void TDokument::SetNumer(const QString &Value)
{
  if (StoreField(FNumer, Value))
    DoChange();
}

void TDokument::SetJezyk(int32_t Value)
{
  if (Value == FJezyk)
    return;
  FJezyk = Value;
  // The texts must be loaded before SetLangData, which reads the titles from them; the other way
  // round the titles would stay in the previous language.
  SetLangTexts(FJezyk);
  SetLangData();
  DoChange();
}

void TDokument::ChangeJezykTemp(int AJezyk)
{
  // FJezyk stays as it is, so a later call with -1 brings back the document's own language after a
  // printout in another one.
  SetLangTexts(AJezyk < 0 ? FJezyk : AJezyk);
  SetLangData();
}

void TDokument::ChangeFileName(const QString &AFileName)
{
  if (AFileName == FFileName)
    return;
  FFileName = AFileName;
  // A new file name has its own event and leaves the modified and redraw flags alone.
  if (OnFileNameChange)
    OnFileNameChange(this);
}

void TDokument::SetModified(bool Value)
{
  if (Value == FModified)
    return;
  FModified = Value;
  FireOnChange();
}

void TDokument::SetPrinted(bool Value)
{
  // The flag goes one way here; only Clear() or a load sets it back.
  if (!Value || FPrinted)
    return;
  FPrinted = true;
  FireOnChange();
}

bool TDokument::NeedRefresh()
{
  const bool r = FNeedRefresh;
  // Reading uses the flag up: of two calls in a row the second gives false, so a second reader
  // would miss the redraw.
  FNeedRefresh = false;
  return r;
}

QString TDokument::GetValue(const QString &VarName)
{
  if (VarName == u"Numer"_s)
    return FNumer;
  if (VarName == u"Tytul"_s)
    return FTytul;
  if (VarName == u"Podtytul"_s)
    return FPodtytul;
  if (VarName == u"oryg_kopia"_s) {
    // The words come from the print texts loaded now, which after ChangeJezykTemp may be in
    // another language than FJezyk.
    const TPrintTexts &t = PrintTexts();
    switch (FPrintMode) {
    case 0:
      return t.Oryginal;
    case 1:
      return t.Kopia;
    case 2:
      return t.Oryginal + QStringLiteral(" / ") + t.Kopia;
    default:
      return {};
    }
  }
  return {};
}

QString TDokument::GetValue2(const QString &VarName)
{
  return GetValue(VarName);
}

bool TDokument::DokShowOrigCopy(const QDate &DataWyst) const
{
  // The limit itself belongs to the later setting: 2012-12-31 is judged by DokOrigCopyOff,
  // 2013-01-01 by DokOrigCopyOff2013.
  const bool before2013 = DataWyst < QDate(2013, 1, 1);
  return !FStngs->GetBoolean(before2013 ? QStringLiteral("DokOrigCopyOff")
                                        : QStringLiteral("DokOrigCopyOff2013"));
}

QString TDokument::DokCaption() const
{
  // The issued state wins over the file name, so an issued document opened from a file is still
  // captioned by kind and number.
  if (Wystawiony())
    return DokTypeName(FDokTyp) + u' ' + FNumer;
  if (!FFileName.isEmpty())
    return FileNameOnly(FFileName);
  return DokTypeNewCaption(FDokTyp);
}

QString TDokument::DokCaptionNumberFirst() const
{
  if (Wystawiony())
    return FNumer + QStringLiteral(" - ") + DokTypeName(FDokTyp);
  // Only issued documents differ from DokCaption(), as the others show no number.
  return DokCaption();
}

QString TDokument::DokTitleCaption() const
{
  if (Wystawiony())
    return DokTypeTitleOrName(FDokTyp) + u' ' + FNumer;
  if (!FFileName.isEmpty())
    return FileNameOnly(FFileName);
  return DokTypeTitleOrName(FDokTyp);
}

bool TDokument::IsKorekta() const
{
  // This and the tests below depend on the type code alone, not on what the document contains.
  return IsKorektaType(FDokTyp);
}
bool TDokument::IsKsefKorekta() const
{
  return IsKsefKorektaType(FDokTyp);
}
bool TDokument::IsKsefZaliczka() const
{
  return IsKsefZaliczkaType(FDokTyp);
}
bool TDokument::IsKsefRozliczeniowa() const
{
  return IsKsefRozliczeniowaType(FDokTyp);
}
bool TDokument::IsKsefKrajowa() const
{
  return IsKsefKrajowaType(FDokTyp);
}
bool TDokument::IsKsefWDT() const
{
  return IsKsefWDTType(FDokTyp);
}
bool TDokument::IsKsefEksport() const
{
  return IsKsefEksportType(FDokTyp);
}
bool TDokument::IsKsefOSS() const
{
  return IsKsefOSSType(FDokTyp);
}
bool TDokument::IsKsefMarza() const
{
  return IsKsefMarzaType(FDokTyp);
}
bool TDokument::IsKsefSUPTK() const
{
  return IsKsefSUPTKType(FDokTyp);
}

// ---- The XML body ----------------------------------------------------------

void TDokument::WriteData(QString &Body)
{
  // A GUID read from a damaged body may hold anything; escaping leaves a
  // well-formed one as it is.
  Body += QStringLiteral("  <GUID>") + EscapeXmlQuoted(FGUID) + QStringLiteral("</GUID>") + Crlf;
  // The name is there for people reading the body; on loading, the type is checked against the
  // root's typ attribute.
  Body +=
      QStringLiteral("  <DokTyp numer=\"%1\">%2</DokTyp>").arg(FDokTyp).arg(DokTypeName(FDokTyp)) +
      Crlf;
  Body +=
      QStringLiteral("  <DokJezyk numer=\"%1\">%2</DokJezyk>").arg(FJezyk).arg(LangCode(FJezyk)) +
      Crlf;
  // The three texts go into one arg() call, which fills %5 to %7 together. In chained calls a
  // prefix holding "%6" would itself be replaced by the suffix.
  Body +=
      QStringLiteral("  <Numer manual=\"%1\" numerid=\"%2\" num=\"%3\" size=\"%4\" "
                     "prefix=\"%5\" sufix=\"%6\">%7</Numer>")
          .arg(BoolToText(FManualNum))
          .arg(FNumerId)
          .arg(FNum_num)
          .arg(FNum_size)
          .arg(EscapeXmlQuoted(FNum_prefix), EscapeXmlQuoted(FNum_sufix), EscapeXmlQuoted(FNumer)) +
      Crlf;
  Body += QStringLiteral("  <Ustawienia>") + Crlf;
  Body += FStngs->FormatAsXml(QStringLiteral("    "));
  Body += QStringLiteral("  </Ustawienia>") + Crlf;
}

QString TDokument::SaveToString()
{
  QString body;
  body += QStringLiteral("<%1 wersja=\"%2\" typ=\"%3\" dokid=\"%4\" wydrukowany=\"%5\">")
              .arg(RootName)
              .arg(FWersja)
              .arg(FDokTyp)
              .arg(FID)
              .arg(FPrinted ? QStringLiteral("1") : QStringLiteral("0")) +
          Crlf;
  body += QStringLiteral("  <Wersja>%1</Wersja>").arg(FWersja) + Crlf;
  // WriteData is virtual, so the elements of the subclasses land before the closing root tag.
  WriteData(body);
  body += QStringLiteral("</%1>").arg(RootName) + Crlf;
  // Set directly and not with SetModified, which would stay silent if the flag were already off.
  FModified = false;
  FireOnChange();
  // A text read from an older body may still hold what XML cannot; the
  // markup itself never does.
  return XmlCharsOnly(body);
}

void TDokument::SaveToStream(QIODevice &Stream)
{
  WriteStringToStream(Stream, SaveToString());
}

QString TDokument::ErrorText(const std::exception &e)
{
  // The program's own Exception carries a QString message; the text of other exceptions is read as
  // UTF-8.
  if (const auto *ex = dynamic_cast<const Exception *>(&e))
    return ex->Message();
  return QString::fromUtf8(e.what());
}

EDocumentError TDokument::ElementError(const TXmlParser &Parser, qsizetype PartStart,
                                       const QString &Cause)
{
  return EDocumentError(PlaceError(Parser, PartStart).Message() + Crlf +
                        QStringLiteral("Treść błędu: ") + Crlf + Cause);
}

EDocumentError TDokument::PlaceError(const TXmlParser &Parser, qsizetype PartStart)
{
  return EDocumentError(QStringLiteral("Błąd w pliku w pobliżu:") + Crlf + u'"' +
                        QStringLiteral("(...) ") + Parser.Snippet(PartStart, 100) +
                        QStringLiteral(" (...)") + u'"' + u'.');
}

void TDokument::ScanBaseElement(const QString &name, const TXmlAttrList &attrs, const QString &text)
{
  if (name == u"GUID")
    FGUID = text;
  else if (name == u"Numer") {
    // The numbers are converted into locals first, so one that fails to convert throws before a
    // numbering field has changed.
    const bool manual = TextToBool(attrs.Value(QStringLiteral("manual")));
    const int32_t numerId = OptionalInt(attrs, QStringLiteral("numerid"));
    const int32_t num = OptionalInt(attrs, QStringLiteral("num"));
    const int32_t size = OptionalInt(attrs, QStringLiteral("size"));
    FNumer = text;
    FManualNum = manual;
    FNumerId = numerId;
    FNum_num = num;
    FNum_size = size;
    FNum_prefix = attrs.Value(QStringLiteral("prefix"));
    FNum_sufix = attrs.Value(QStringLiteral("sufix"));
  } else if (FStngs->Exists(name)) {
    const int type = kwconv::StrToInt(attrs.Value(QStringLiteral("type")));
    FStngs->GetItemByName(name).SetFromString(type, text);
  }
}

void TDokument::ScanXml(TXmlParser &Parser, qsizetype Start)
{
  ScanElements(
      Parser, Start,
      [this](TXmlParser &p) {
        if (p.CurName == u"DokJezyk") {
          // OnStart gets no error wrapping from ScanElements, so the conversion is wrapped here to
          // make a bad value name its place.
          AtElement(p, p.CurStart,
                    [&] { FJezyk = kwconv::StrToInt(p.CurAttr.Value(QStringLiteral("numer"))); });
          // Loads the texts of the language just read at once, so the titles match it before a
          // subclass starts its own pass.
          ChangeJezykTemp(-1);
        }
        return TScanStep::Continue;
      },
      [this](const QString &name, const TXmlAttrList &attrs, const QString &text) {
        ScanBaseElement(name, attrs, text);
      });
}

void TDokument::ScanElements(TXmlParser &Parser, qsizetype Start, const TScanStart &OnStart,
                             const TScanTake &Take)
{
  // An element's text is what stands between its start tag and the next
  // end tag, whatever that end tag is named.
  Parser.JumpTo(Start);
  QString name, text;
  TXmlAttrList attrs;
  qsizetype start = 0;
  while (Parser.Scan()) {
    switch (Parser.CurPartType) {
    case TXmlPartType::ptStartTag:
    case TXmlPartType::ptEmptyTag: {
      // Forgets the enclosing element before OnStart runs. Otherwise, after Consumed, the next end
      // tag would hand over that older element.
      name.clear();
      const TScanStep step = OnStart ? OnStart(Parser) : TScanStep::Continue;
      if (step == TScanStep::Stop)
        return;
      if (step == TScanStep::Consumed)
        break;
      if (Parser.CurPartType == TXmlPartType::ptEmptyTag) {
        // Copies, so the arguments stay the same even if Take moves the parser on.
        const QString n = Parser.CurName;
        const TXmlAttrList a = Parser.CurAttr;
        AtElement(Parser, Parser.CurStart, [&] { Take(n, a, QString()); });
        break;
      }
      name = Parser.CurName;
      attrs = Parser.CurAttr;
      start = Parser.CurStart;
      text.clear();
      break;
    }
    case TXmlPartType::ptContent:
    case TXmlPartType::ptCData:
      if (!name.isEmpty())
        text += Parser.CurContent;
      break;
    case TXmlPartType::ptEndTag:
      if (!name.isEmpty())
        AtElement(Parser, start, [&] { Take(name, attrs, text); });
      // Only innermost elements reach Take. In <A>x<B>y</B>z</A> the tag of B replaces A, Take
      // gets B with "y", and then "z" and the end of A find no name and are ignored.
      name.clear();
      break;
    default:
      break;
    }
  }
}

void TDokument::ScanChildren(
    TXmlParser &Parser, const std::function<bool(const QString &)> &IsEnd,
    const std::function<void(const QString &Name, const QString &Text)> &Take, bool PlaceOnly)
{
  // An empty element has no children and no end tag of its own; scanning on would swallow the
  // elements after it.
  if (Parser.CurPartType == TXmlPartType::ptEmptyTag)
    return;
  QString name, text;
  qsizetype start = 0;
  const auto take = [&](const QString &n, const QString &t, qsizetype at) {
    try {
      Take(n, t);
    } catch (const std::exception &e) {
      if (PlaceOnly)
        throw PlaceError(Parser, at);
      throw ElementError(Parser, at, ErrorText(e));
    }
  };
  while (Parser.Scan()) {
    switch (Parser.CurPartType) {
    case TXmlPartType::ptStartTag:
      name = Parser.CurName;
      start = Parser.CurStart;
      text.clear();
      break;
    case TXmlPartType::ptEmptyTag:
      take(Parser.CurName, QString(), Parser.CurStart);
      // Clears the name so that text after an empty child is not added to the element around it.
      name.clear();
      break;
    case TXmlPartType::ptContent:
    case TXmlPartType::ptCData:
      if (!name.isEmpty())
        text += Parser.CurContent;
      break;
    case TXmlPartType::ptEndTag:
      // Only the name is tested, not the depth, so IsEnd must not accept the name of a child. The
      // parser is left on the accepted end tag.
      if (IsEnd(Parser.CurName))
        return;
      if (!name.isEmpty())
        take(name, text, start);
      name.clear();
      break;
    default:
      break;
    }
  }
}

void TDokument::ScanElementTexts(
    TXmlParser &Parser, qsizetype Start,
    const std::function<void(const QString &Name, const QString &Text)> &Take)
{
  // With no OnStart each start tag counts as Continue, so nothing is consumed or stopped early.
  ScanElements(
      Parser, Start, {},
      [&](const QString &name, const TXmlAttrList &, const QString &text) { Take(name, text); });
}

bool TDokument::IsRoot(const QString &ElementName)
{
  return IsRootName(ElementName);
}

void TDokument::LoadFromXmlParser(TXmlParser &AParser)
{
  try {
    // Needed before reading: it registers the setting names and leaves defaults, such as a new
    // GUID and number "1", for elements the body lacks.
    Clear();
    AParser.Normalize = false;
    AParser.StartScan();
    bool found = false;
    while (AParser.Scan()) {
      if ((AParser.CurPartType == TXmlPartType::ptStartTag ||
           AParser.CurPartType == TXmlPartType::ptEmptyTag) &&
          IsRootName(AParser.CurName)) {
        found = true;
        break;
      }
    }
    if (!found)
      throw EDocumentError(
          QStringLiteral("Nieprawidłowy dokument lub nieokreślony typ dokumentu."));

    const TXmlAttrList root = AParser.CurAttr;
    const bool emptyRoot = AParser.CurPartType == TXmlPartType::ptEmptyTag;
    const qsizetype rootStart = AParser.CurStart;
    // The position just behind the root tag; the completeness check and ScanXml both start from
    // here.
    const qsizetype start = AParser.Position();

    const uint16_t wersja =
        static_cast<uint16_t>(kwconv::StrToInt(root.Value(QStringLiteral("wersja"))));
    if (wersja < MinWersja || wersja > CurrentWersja)
      throw EDocumentError(QStringLiteral("Nieprawidłowa wersja pliku: %1").arg(wersja));
    // The version read is kept, so a body of version 2500 is saved again as 2500 unless SetWersja
    // changes it.
    FWersja = wersja;
    // The object does not change its kind, so the caller must have created the class that fits the
    // typ of the body.
    if (kwconv::StrToInt(root.Value(QStringLiteral("typ"))) != FDokTyp)
      throw EDocumentError(QStringLiteral("Nieprawidłowy typ dokumentu"));
    // Assigned directly, because SetID would mark the document changed and fire OnChange in the
    // middle of the load.
    FID = kwconv::StrToInt(root.Value(QStringLiteral("dokid")));
    FPrinted = TextToBool(root.Value(QStringLiteral("wydrukowany")));

    // A body cut short (no end of the root, or markup that breaks off) is
    // refused before any class level reads a part of it.
    if (!emptyRoot) {
      bool closed = false;
      qsizetype last = start;
      try {
        // Runs to the end of the input even after the root has closed, so broken markup behind it
        // is refused too.
        while (AParser.Scan()) {
          // Remembers the last tag or other markup, so the message can point near the place where
          // the body ends. If nothing moved it, the root tag is shown.
          if (AParser.CurPartType != TXmlPartType::ptContent)
            last = AParser.CurStart;
          if (AParser.CurPartType == TXmlPartType::ptEndTag && IsRootName(AParser.CurName))
            closed = true;
        }
      } catch (const EXmlParseError &e) {
        throw ElementError(AParser, AParser.CurStart, e.Message());
      }
      if (!closed)
        throw ElementError(
            AParser, last == start ? rootStart : last,
            QStringLiteral("Niekompletny dokument: brak zakończenia elementu %1.").arg(RootName));
    }

    // The check has used up the input, so the parser goes back before the elements are read.
    AParser.JumpTo(start);
    ScanXml(AParser, start);
  } catch (...) {
    // An error from the clean-up is swallowed so that the closing throw passes on the one that
    // made the load fail.
    try {
      ClearAfterFailedLoad();
    } catch (...) {
    }
    FNeedRefresh = true;
    SetModified(false);
    throw;
  }
  FNeedRefresh = true;
  // Reading may have marked the document modified. SetModified can fire while Loaded() is still
  // false, so the last FireOnChange is the one that shows listeners the finished state.
  SetModified(false);
  FLoaded = true;
  FireOnChange();
}

/*
 * Loads and saves the settings record through one table, in which each row ties a registry value
 * name to a member of the class. Loading sets the defaults, overlays what the key holds, then
 * deals with an older switch and the clear-text mail password. Saving walks the same table but
 * writes only the rows marked for it. The constructor loads and the destructor saves, so changes
 * made in between reach the registry at the end unless SaveToRegistry is called earlier.
 */
#include "core/settings.h"

#include "core/datetimeconv.h"

#include <QUuid>
#include <QtEndian>

#include <cstring>
#include <variant>

const QString TSettings::RegistryKey = QStringLiteral("Software\\TERVANE\\Kwotix3\\Settings");
// Must be set before the settings object is constructed to have an effect on that load; while it
// is empty, a clear-text password is kept.
std::function<bool()> TSettings::HasProtectedSMTPPass;

namespace {

using Margins = std::array<double, 4>;
using Member = std::variant<QString TSettings::*, int32_t TSettings::*, bool TSettings::*,
                            double TSettings::*, Margins TSettings::*>;

// One row of the table that drives both ReadField and WriteField.
struct Field
{
  // The registry value name. It is the member's own spelling, so renaming a member also renames
  // its stored value and loses sight of the old one.
  const char *Name;
  // The member's C++ type selects the registry form: text for QString, a dword for int32_t and
  // bool, 8 binary bytes for double, 32 for the margins.
  Member Ptr;
  // When false the field is still loaded, but changes made to it in memory are not written back.
  bool Saved;
};

// One argument gives both the text and the member pointer, so they cannot drift apart:
// F(LogoWidth, true) becomes {"LogoWidth", &TSettings::LogoWidth, true}.
#define F(name, saved)                                                                             \
  Field                                                                                            \
  {                                                                                                \
#name, &TSettings::name, saved                                                                 \
  }
// In the order the key is read and written.
const Field Fields[] = {
    F(SellerName, false),
    F(SellerAddr, false),
    F(SellerNIP, false),
    F(LogoFileName, true),
    F(LogoWidth, true),
    F(BGFileName, true),
    F(SignFileName, true),
    F(InfoText, false),
    F(PrintInfo, false),
    F(VatSeller, false),
    F(VatMP, false),
    F(VatMargin, false),
    F(Wystawil, false),
    F(FormaPlatnosci, false),
    F(ZaplaconoCalosc, false),
    F(TerminPlatnosci, false),
    F(StalaUwaga, false),
    F(DefEuStawka, false),
    F(UserEuStawka, false),
    F(EnableCurrencyConvert, false),
    F(PLNOnlyVAT, false),
    F(CurrencyInHeaders, false),
    F(CurrencyConvertAll, false),
    F(CurrencyConvertForce2, false),
    F(ShowNettoBrutto, false),
    F(DontShowEmptyPKWIU, false),
    F(ShowSymbol, false),
    F(ShowWZ, false),
    F(ShowKwotaSlownie, false),
    F(ShowUwagiWord, false),
    F(ShowKwotixFooter, false),
    F(DataZakDostawySwitch, false),
    F(DataZakDostawyAlwaysVisible, false),
    F(HideCurrencyInfoIfPLN, false),
    F(AlwaysShowSignatures, false),
    F(OrigCopyOff, false),
    F(OrigCopyOff2013, false),
    F(ParagonBezNabywcy, false),
    F(ShowKorDwaPodsumowania, false),
    F(DocDblClick, false),
    F(AutoCreateNewDok, false),
    F(AutoCloseMadeDok, false),
    F(AllowForeignCurrency, false),
    F(AllowForeignLanguage, false),
    F(ShowClock, false),
    F(ShowDokTypeColors, false),
    F(AutoAddTowar, true),
    F(AutoAddKontrahent, true),
    F(AutoAddOther, true),
    F(DbfRestructureDate, true),
    F(DbfRestrInterval, true),
    F(DoNotAskForDbfRestructure, true),
    F(AutoCreateDB, true),
    F(NotifyIncorrectDBPath, true),
    F(DocTemplate, true),
    F(ElementsDist, true),
    F(EnvelopePrint, true),
    F(TranslationLayout, true),
    F(PageNumbering, true),
    F(PageHeaderOnFirst, true),
    F(LinesColor, true),
    F(HdrFillColor, true),
    F(HdrTextColor, true),
    F(ShowShadows, true),
    F(ShadowColor, true),
    F(FontName, true),
    F(FontCharset, true),
    F(FontSize, true),
    F(PageMargin, true),
    F(FrameOverLogo, true),
    F(RowAlignment, true),
    F(SellerOnRight, true),
    F(SMTPHost, false),
    F(SMTPPort, false),
    F(SMTPUseTLS, false),
    F(SMTPUser, false),
    F(SMTPPass, false),
    F(MailFromName, false),
    F(MailFromAddr, false),
    F(MiejsceWyst, false),
    F(ReverseCharge, true),
    F(ProceduraMarzy, true),
    F(IloscUruchomien, true),
    F(PierwszeUruchomienie, true),
    F(SprzedawcaGUID, true),
    F(ColumnWWWName, false),
    F(DefaultDokPath, true),
    F(DefaultHtmlPath, true),
    F(DefaultPdfPath, true),
    F(MainBGColor, true),
    F(ZamowDoZaplCenaBrutto, true),
    F(LastNumerId, true),
    F(DisableReports, true),
    F(DisableDokDelete, true),
    F(DisableFullDokList, true),
    F(EnableKZBV_VDZI_XML_Export, true),
    F(ReplaceVATUEwithZaliczkowa, true),
    F(DisableCurrencyConvertOneSheet, true),
};
#undef F

// Packs n doubles at 8 bytes each, lowest byte first, so the stored form does not depend on the
// machine's byte order. The four margins give the 32 bytes that ReadField insists on.
QByteArray DoublesLE(const double *v, int n)
{
  QByteArray b(8 * n, Qt::Uninitialized);
  for (int i = 0; i < n; ++i) {
    uint64_t bits;
    // Copying the bits avoids reading a double through an integer pointer, which the language does
    // not allow.
    std::memcpy(&bits, &v[i], 8);
    qToLittleEndian(bits, b.data() + 8 * i);
  }
  return b;
}

// The reverse of DoublesLE. It does not check the length: b must hold at least 8 * n bytes, which
// ReadField makes sure of before calling.
void DoublesFromLE(const QByteArray &b, double *v, int n)
{
  for (int i = 0; i < n; ++i) {
    const uint64_t bits = qFromLittleEndian<uint64_t>(b.constData() + 8 * i);
    std::memcpy(&v[i], &bits, 8);
  }
}

// Reads one field; a value of another registry type keeps the default and
// is logged, so one altered value does not stop the start.
void ReadField(TRegistry &reg, TSettings &s, const Field &f)
{
  const QString name = QString::fromLatin1(f.Name);
  // An absent value is normal, for instance on a first start, so the default stays and nothing is
  // logged.
  if (!reg.ValueExists(name))
    return;
  const TRegDataType type = reg.GetDataType(name);
  const bool text = type == TRegDataType::rdString || type == TRegDataType::rdExpandString;
  bool ok = true;
  // The lambda is compiled once for each member type in the variant, and only the branch for that
  // type is kept. Each branch checks the registry type before reading and reports a mismatch
  // through ok.
  std::visit(
      [&](auto ptr) {
        using T = std::remove_reference_t<decltype(s.*ptr)>;
        if constexpr (std::is_same_v<T, QString>) {
          ok = text;
          if (ok)
            s.*ptr = reg.ReadString(name);
        } else if constexpr (std::is_same_v<T, int32_t>) {
          ok = type == TRegDataType::rdInteger;
          if (ok)
            s.*ptr = reg.ReadInteger(name);
        } else if constexpr (std::is_same_v<T, bool>) {
          // Booleans are stored as dwords; any nonzero number reads as true.
          ok = type == TRegDataType::rdInteger;
          if (ok)
            s.*ptr = reg.ReadInteger(name) != 0;
        } else if constexpr (std::is_same_v<T, double>) {
          ok = type == TRegDataType::rdBinary && reg.GetDataSize(name) == 8;
          if (ok)
            s.*ptr = reg.ReadFloat(name);
        } else {
          // A value that is not binary becomes an empty array, so the single size test below
          // rejects both a wrong type and a wrong length.
          const QByteArray b =
              type == TRegDataType::rdBinary ? reg.ReadBinaryData(name) : QByteArray();
          ok = b.size() == 32;
          if (ok)
            DoublesFromLE(b, (s.*ptr).data(), 4);
        }
      },
      f.Ptr);
  if (!ok)
    qWarning("Setting %s in %s has an unexpected type; its default is used", f.Name,
             qPrintable(TSettings::RegistryKey));
}

// Must mirror ReadField: a form written here that the reader does not accept would fall back to
// the default at the next start.
void WriteField(TRegistry &reg, const TSettings &s, const Field &f)
{
  const QString name = QString::fromLatin1(f.Name);
  // The settings are const here, so the const must be stripped from T as well as the reference, or
  // none of the type comparisons would match.
  std::visit(
      [&](auto ptr) {
        using T = std::remove_cvref_t<decltype(s.*ptr)>;
        if constexpr (std::is_same_v<T, QString>)
          reg.WriteString(name, s.*ptr);
        else if constexpr (std::is_same_v<T, int32_t>)
          reg.WriteInteger(name, s.*ptr);
        else if constexpr (std::is_same_v<T, bool>)
          reg.WriteInteger(name, s.*ptr ? 1 : 0);
        else if constexpr (std::is_same_v<T, double>)
          reg.WriteFloat(name, s.*ptr);
        else
          reg.WriteBinaryData(name, DoublesLE((s.*ptr).data(), 4));
      },
      f.Ptr);
}

} // namespace

TSettings::TSettings(TRegistryStore *store) : FStore(store)
{
  LoadFromRegistry();
  // Counted after loading, which would overwrite it. With no stored value the default 0 becomes 1,
  // the number IsFirstStart looks for.
  ++IloscUruchomien;
}

TSettings::TSettings(TDefaultsOnly) : FStore(nullptr), FDefaultsOnly(true)
{
  // The start counter stays 0 here, so IsFirstStart is false for such an object.
  ApplyDefaults();
}

TSettings::~TSettings()
{
  // Without this, an object holding bare defaults would overwrite the user's stored settings.
  if (FDefaultsOnly)
    return;
  // An exception leaving a destructor ends the program, so a failed save is only logged.
  try {
    SaveToRegistry();
  } catch (const std::exception &e) {
    qWarning("Saving %s failed: %s", qPrintable(RegistryKey), e.what());
  }
  // Another instance may have been registered meanwhile; only a pointer to this object is cleared.
  if (ProgramSettings() == this)
    SetProgramSettings(nullptr);
}

// Gives every field in the table a value, discarding whatever was there. A new table row needs its
// default here too, as loading leaves a field alone when its value is absent or unusable.
void TSettings::ApplyDefaults()
{
  // Read once so that both date fields set below get the same moment.
  const double now = kwdt::Now();
  SellerName.clear();
  SellerAddr.clear();
  SellerNIP.clear();
  LogoFileName.clear();
  LogoWidth = 50;
  BGFileName.clear();
  SignFileName.clear();
  InfoText = QString::fromUtf8(
      "W tym miejscu możesz zamieścić dowolną informację o swojej firmie.\r\n"
      "Wejdź na ustawienia programu aby zmienić ten tekst na inny lub całkiem go wyłączyć.");
  PrintInfo = true;
  VatSeller = true;
  VatMP = false;
  VatMargin = false;
  Wystawil.clear();
  FormaPlatnosci.clear();
  ZaplaconoCalosc = true;
  TerminPlatnosci = 14;
  StalaUwaga = QString::fromUtf8("Dziękujemy i zapraszamy ponownie");
  DefEuStawka = 0;
  UserEuStawka = false;
  EnableCurrencyConvert = true;
  PLNOnlyVAT = false;
  CurrencyInHeaders = false;
  CurrencyConvertAll = false;
  CurrencyConvertForce2 = false;
  ShowNettoBrutto = false;
  DontShowEmptyPKWIU = true;
  ShowSymbol = false;
  ShowWZ = false;
  ShowKwotaSlownie = true;
  ShowUwagiWord = true;
  ShowKwotixFooter = true;
  DataZakDostawySwitch = true;
  DataZakDostawyAlwaysVisible = false;
  HideCurrencyInfoIfPLN = false;
  AlwaysShowSignatures = false;
  OrigCopyOff = false;
  OrigCopyOff2013 = true;
  ParagonBezNabywcy = true;
  ShowKorDwaPodsumowania = true;
  DocDblClick = 0;
  AutoCreateNewDok = true;
  AutoCloseMadeDok = true;
  AllowForeignCurrency = true;
  AllowForeignLanguage = true;
  ShowClock = false;
  ShowDokTypeColors = true;
  AutoAddTowar = true;
  AutoAddKontrahent = true;
  AutoAddOther = true;
  DbfRestructureDate = now;
  DbfRestrInterval = 3;
  DoNotAskForDbfRestructure = false;
  AutoCreateDB = true;
  NotifyIncorrectDBPath = true;
  DocTemplate = 0;
  ElementsDist = 0;
  EnvelopePrint = false;
  TranslationLayout = 0;
  PageNumbering = 0;
  PageHeaderOnFirst = true;
  LinesColor = 0;
  HdrFillColor = 12511194;
  HdrTextColor = 0;
  ShowShadows = false;
  ShadowColor = 10461087;
  FontName = QStringLiteral("Arial");
  FontCharset = 1;
  FontSize = 10;
  PageMargin = {15.0, 15.0, 15.0, 15.0};
  FrameOverLogo = true;
  RowAlignment = 2;
  SellerOnRight = false;
  SMTPHost.clear();
  SMTPPort = 587;
  SMTPUseTLS = false;
  SMTPUser.clear();
  SMTPPass.clear();
  MailFromName.clear();
  MailFromAddr.clear();
  MiejsceWyst.clear();
  ReverseCharge = false;
  ProceduraMarzy = 0;
  IloscUruchomien = 0;
  PierwszeUruchomienie = now;
  // A new identifier is made at each call. LoadFromRegistry then replaces it with the stored one
  // if present, and since the field is saved, the one from the first start persists. The constant
  // serves only if creation yields a null identifier.
  const QUuid guid = QUuid::createUuid();
  SprzedawcaGUID = guid.isNull() ? QStringLiteral("{59E54D7D-1752-42B8-8A89-1ACEFEF95563}")
                                 : guid.toString(QUuid::WithBraces).toUpper();
  ColumnWWWName = QStringLiteral("Strona WWW");
  DefaultDokPath.clear();
  DefaultHtmlPath.clear();
  DefaultPdfPath.clear();
  MainBGColor = 6931544;
  ZamowDoZaplCenaBrutto = false;
  // Differs from the 0 in the class declaration, so a record with no stored value starts at -1.
  LastNumerId = -1;
  DisableReports = false;
  DisableDokDelete = false;
  DisableFullDokList = false;
  EnableKZBV_VDZI_XML_Export = false;
  ReplaceVATUEwithZaliczkowa = false;
  DisableCurrencyConvertOneSheet = false;
}

void TSettings::LoadFromRegistry()
{
  // Defaults first, so that a key that cannot be opened still gives them.
  ApplyDefaults();
  TRegistry reg(FStore);
  // Creates the key when missing; if even that fails, the defaults set above remain in force.
  if (!reg.OpenKey(RegistryKey, true))
    return;
  for (const Field &f : Fields)
    ReadField(reg, *this, f);
  // The older integer switch stands in when only it exists.
  if (!reg.ValueExists(QStringLiteral("EnableCurrencyConvert")) &&
      reg.GetDataType(QStringLiteral("CurrencyConvert")) == TRegDataType::rdInteger)
    EnableCurrencyConvert = reg.ReadInteger(QStringLiteral("CurrencyConvert")) != 0;
  // The callback is tested before the call because calling an empty std::function throws. The
  // stored value and the field are both removed; SMTPPass is not a saved field, so SaveToRegistry
  // does not bring it back.
  if (!SMTPPass.isEmpty() && HasProtectedSMTPPass && HasProtectedSMTPPass()) {
    reg.DeleteValue(QStringLiteral("SMTPPass"));
    SMTPPass.clear();
  }
}

void TSettings::SaveToRegistry()
{
  TRegistry reg(FStore);
  if (!reg.OpenKey(RegistryKey, true))
    return;
  // Values of unsaved fields already in the key are left untouched.
  for (const Field &f : Fields)
    if (f.Saved)
      WriteField(reg, *this, f);
  if (!reg.Flush())
    qWarning("Settings %s could not be written to disk", qPrintable(RegistryKey));
}

void TSettings::DropClearTextSMTPPass()
{
  TRegistry reg(FStore);
  // Opened without creating: if there is no key there is nothing to delete. The field is emptied
  // in either case.
  if (reg.OpenKey(RegistryKey, false))
    reg.DeleteValue(QStringLiteral("SMTPPass"));
  SMTPPass.clear();
}

namespace {
// Returns a reference so the setter can assign through it. The local static is ready at first use,
// whatever order other static objects are initialised in.
TSettings *&GlobalSettings()
{
  static TSettings *s = nullptr;
  return s;
}
} // namespace

TSettings *ProgramSettings()
{
  return GlobalSettings();
}
// Only the pointer is stored: the caller still owns the object, and null is allowed.
void SetProgramSettings(TSettings *settings)
{
  GlobalSettings() = settings;
}

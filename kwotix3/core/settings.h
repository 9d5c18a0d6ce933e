#pragma once

#include "platform/registry.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

// The program's older settings record, kept in its own registry key. Fields
// are read and written directly; loading starts from the defaults (also when
// the key cannot be opened), and only the fields marked "saved" below are
// written back. Date-times are days since 1899-12-30 (core/datetimeconv.h).
class TSettings
{
public:
  static const QString RegistryKey; // "Software\TERVANE\Kwotix3\Settings"

  // Loads the key and counts this start (written when the object is freed).
  explicit TSettings(TRegistryStore *store = nullptr);
  // The defaults alone: no registry is read or written.
  enum TDefaultsOnly { DefaultsOnly };
  explicit TSettings(TDefaultsOnly);
  // Writes the saved fields.
  ~TSettings();
  TSettings(const TSettings &) = delete;
  TSettings &operator=(const TSettings &) = delete;

  void ApplyDefaults();
  void LoadFromRegistry();
  void SaveToRegistry();

  // Set by the shell: whether a protected copy of the SMTP password exists.
  // When it does, a clear-text "SMTPPass" found while loading is removed.
  static std::function<bool()> HasProtectedSMTPPass;
  // Removes the clear-text "SMTPPass" from the key (once the protected copy
  // is stored) and empties the field.
  void DropClearTextSMTPPass();

  // Read only.
  QString SellerName, SellerAddr, SellerNIP;
  // Saved.
  QString LogoFileName;
  int32_t LogoWidth = 0;
  QString BGFileName, SignFileName;
  // Read only.
  QString InfoText;
  bool PrintInfo = false, VatSeller = false, VatMP = false, VatMargin = false;
  QString Wystawil, FormaPlatnosci;
  bool ZaplaconoCalosc = false;
  int32_t TerminPlatnosci = 0;
  QString StalaUwaga;
  double DefEuStawka = 0;
  bool UserEuStawka = false, EnableCurrencyConvert = false, PLNOnlyVAT = false,
       CurrencyInHeaders = false, CurrencyConvertAll = false, CurrencyConvertForce2 = false,
       ShowNettoBrutto = false, DontShowEmptyPKWIU = false, ShowSymbol = false, ShowWZ = false,
       ShowKwotaSlownie = false, ShowUwagiWord = false, ShowKwotixFooter = false,
       DataZakDostawySwitch = false, DataZakDostawyAlwaysVisible = false,
       HideCurrencyInfoIfPLN = false, AlwaysShowSignatures = false, OrigCopyOff = false,
       OrigCopyOff2013 = false, ParagonBezNabywcy = false, ShowKorDwaPodsumowania = false;
  int32_t DocDblClick = 0;
  bool AutoCreateNewDok = false, AutoCloseMadeDok = false, AllowForeignCurrency = false,
       AllowForeignLanguage = false, ShowClock = false, ShowDokTypeColors = false;
  // Saved.
  bool AutoAddTowar = false, AutoAddKontrahent = false, AutoAddOther = false;
  double DbfRestructureDate = 0;
  int32_t DbfRestrInterval = 0;
  bool DoNotAskForDbfRestructure = false, AutoCreateDB = false, NotifyIncorrectDBPath = false;
  int32_t DocTemplate = 0, ElementsDist = 0;
  bool EnvelopePrint = false;
  int32_t TranslationLayout = 0, PageNumbering = 0;
  bool PageHeaderOnFirst = false;
  int32_t LinesColor = 0, HdrFillColor = 0, HdrTextColor = 0;
  bool ShowShadows = false;
  int32_t ShadowColor = 0;
  QString FontName;
  int32_t FontCharset = 0, FontSize = 0;
  std::array<double, 4> PageMargin{};
  bool FrameOverLogo = false;
  int32_t RowAlignment = 0;
  bool SellerOnRight = false;
  // Read only.
  QString SMTPHost;
  int32_t SMTPPort = 0;
  bool SMTPUseTLS = false;
  QString SMTPUser, SMTPPass, MailFromName, MailFromAddr, MiejsceWyst;
  // Saved.
  bool ReverseCharge = false;
  int32_t ProceduraMarzy = 0;
  int32_t IloscUruchomien = 0;
  double PierwszeUruchomienie = 0;
  QString SprzedawcaGUID;
  // Read only.
  QString ColumnWWWName;
  // Saved.
  QString DefaultDokPath, DefaultHtmlPath, DefaultPdfPath;
  int32_t MainBGColor = 0;
  bool ZamowDoZaplCenaBrutto = false;
  int32_t LastNumerId = 0;
  bool DisableReports = false, DisableDokDelete = false, DisableFullDokList = false,
       EnableKZBV_VDZI_XML_Export = false, ReplaceVATUEwithZaliczkowa = false,
       DisableCurrencyConvertOneSheet = false;

  // Whether this is the first start (the counter is 1 after creation).
  bool IsFirstStart() const { return IloscUruchomien == 1; }

private:
  TRegistryStore *FStore;
  bool FDefaultsOnly = false;
};

// The program's instance, owned by the start-up code.
TSettings *ProgramSettings();
void SetProgramSettings(TSettings *settings);

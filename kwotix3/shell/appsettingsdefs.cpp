/*
 * Fills the settings lists with the application's keys, the type of each and its default.
 * DefineRegSettings gives fixed values. DefineDbSettings gathers what the database keys depend on
 * (the settings object, start count, program version and today's date) and hands it to
 * DeclareAppDbKeys, which works from those arguments alone. Many database keys copy fields of the
 * older settings object, so that object has to be installed before the lists are defined if its
 * values are to count.
 */
#include "shell/appsettingsdefs.h"

#include "core/datetimeconv.h"
#include "core/dbsettingsmanager.h"
#include "core/exception.h"
#include "core/settings.h"
#include "shell/protectedsettings.h"
#include "shell/versioninfo.h"

#include <memory>

// The values are plain constants: the manager is not asked for anything, and the two certificate
// texts start empty.
void DefineRegSettings(TSettingsManager &, TRegSettings &m)
{
  m.SetBoolean(QStringLiteral("KsefAUthAtStart"), false);
  m.SetInteger(QStringLiteral("KsefAuthType"), 0);
  m.SetBoolean(QStringLiteral("KsefAutoCertAuth"), false);
  m.SetString(QStringLiteral("KsefLastCertTP"), QString());
  m.SetString(QStringLiteral("KsefCertFolder"), QString());
  m.SetBoolean(QStringLiteral("KsefLogoutAtEnd"), false);
}

void DeclareAppDbKeys(TVariableList &l, const TSettings *Seed, int StartsCount,
                      int ShortVersionInfo, double Today)
{
  // Without the program's settings object the fields' own defaults stand in.
  std::unique_ptr<TSettings> own;
  if (!Seed) {
    own = std::make_unique<TSettings>(TSettings::DefaultsOnly);
    Seed = own.get();
  }
  const TSettings &s = *Seed;

  // A value already in the list wins over this default. The start count decides only for a missing
  // key: 2999 gives true, 3000 gives false.
  if (!l.Exists(QStringLiteral("ShowToolTips")))
    l.SetBoolean(QStringLiteral("ShowToolTips"), StartsCount < 3000);
  // Guarded like ShowToolTips, so a tip name already in the list is not put back to TipSettings.
  if (!l.Exists(QStringLiteral("NextTipName")))
    l.SetString(QStringLiteral("NextTipName"), QStringLiteral("TipSettings"));
  l.AddEmptyItems(QStringLiteral("TipNewDok TipSettings"));
  // Not guarded by Exists: the number passed in is set on each call, even when the list holds one
  // already.
  l.SetInteger(QStringLiteral("AppVersion"), ShortVersionInfo);

  l.SetInteger(QStringLiteral("NewDokTyp"), 501);
  l.SetString(QStringLiteral("NewDokWaluta"), QStringLiteral("PLN"));
  l.SetInteger(QStringLiteral("NewDokJezyk"), 0);
  l.SetBoolean(QStringLiteral("NewDokOdCenBrutto"), true);
  l.SetBoolean(QStringLiteral("NewDokPodatekJakoSuma"), false);
  l.SetInteger(QStringLiteral("NewDokRodzaj"), 0);

  l.SetInteger(QStringLiteral("SprzedStatus"), 0);
  // These keys share one default, the empty text, so another such key needs only its name here.
  // The names go through QLatin1String and have to stay within Latin-1.
  for (const char *n : {"SprzedRegon", "SprzedKodKraju", "SprzedWojewodztwo", "SprzedPowiat",
                        "SprzedGmina", "SprzedUlica", "SprzedNrDomu", "SprzedNrLokalu",
                        "SprzedMiejscowosc", "SprzedKodPocztowy", "SprzedPoczta"})
    l.SetString(QLatin1String(n), QString());
  l.SetInteger(QStringLiteral("SprzedUrzadSkarbowy"), 0);

  l.SetString(QStringLiteral("KsefEnvironment"), QString());
  l.SetDateTime(QStringLiteral("KsefProdStartDate"), 0);
  l.SetBoolean(QStringLiteral("KsefDoNotSendNoId"), false);
  l.SetBoolean(QStringLiteral("KsefDoNotSendOutUE"), false);
  l.SetBoolean(QStringLiteral("KsefDoNotSendOutCountry"), false);
  l.SetBoolean(QStringLiteral("KsefEnable"), true);

  l.SetString(QStringLiteral("SprzedLogoFileName"), QString());
  l.SetInteger(QStringLiteral("SprzedLogoWidth"), 50);
  l.SetString(QStringLiteral("SprzedBGFileName"), QString());
  l.SetBoolean(QStringLiteral("WyglWystawilZPrawej"), false);

  // The default is the day passed in, not zero as for KsefProdStartDate, so it changes with the
  // day on which the list is defined.
  l.SetDateTime(QStringLiteral("LastDbBackupDate"), Today);
  l.SetInteger(QStringLiteral("DbBackupInterval"), 1);
  l.SetBoolean(QStringLiteral("DbEnableStorage"), false);
  l.SetBoolean(QStringLiteral("DokKodKrajuWAdresie"), true);
  l.SetDouble(QStringLiteral("DefDokScale"), 1.0);

  l.SetString(QStringLiteral("SprzedNazwa"), s.SellerName);
  l.SetString(QStringLiteral("SprzedAdres"), s.SellerAddr);
  l.SetString(QStringLiteral("SprzedNIP"), s.SellerNIP);
  l.SetString(QStringLiteral("SprzedInfo"), s.InfoText);
  l.SetBoolean(QStringLiteral("SprzedPrintInfo"), s.PrintInfo);
  l.SetBoolean(QStringLiteral("SprzedVAT"), s.VatSeller);
  l.SetBoolean(QStringLiteral("SprzedVATMP"), s.VatMP);
  l.SetString(QStringLiteral("SprzedWystawil"), s.Wystawil);

  l.SetString(QStringLiteral("DokMiejsceWyst"), s.MiejsceWyst);
  l.SetString(QStringLiteral("DokFormaPlatnosci"), s.FormaPlatnosci);
  l.SetBoolean(QStringLiteral("DokZaplaconoCalosc"), s.ZaplaconoCalosc);
  l.SetInteger(QStringLiteral("DokTerminPlatnosci"), s.TerminPlatnosci);
  l.SetString(QStringLiteral("DokStalaUwaga"), s.StalaUwaga);
  // Key texts and field names differ in places (DokDataZakDostSwitch takes DataZakDostawySwitch),
  // so renaming a field must leave the text alone, as the list knows the key by it. Only flags
  // belong in this table, because the loop declares each row with SetBoolean.
  const std::pair<const char *, bool> dokFlags[] = {
      {"DokCurrEnableConvert", s.EnableCurrencyConvert},
      {"DokCurrPLNOnlyVAT", s.PLNOnlyVAT},
      {"DokCurrencyInHeaders", s.CurrencyInHeaders},
      {"DokCurrConvertAll", s.CurrencyConvertAll},
      {"DokCurrConvertForce2", s.CurrencyConvertForce2},
      {"DokShowNettoBrutto", s.ShowNettoBrutto},
      {"DokDontShowEmptyPKWIU", s.DontShowEmptyPKWIU},
      {"DokShowSymbol", s.ShowSymbol},
      {"DokShowWZ", s.ShowWZ},
      {"DokShowKwotaSlownie", s.ShowKwotaSlownie},
      {"DokShowUwagiWord", s.ShowUwagiWord},
      {"DokOrigCopyOff", s.OrigCopyOff},
      {"DokOrigCopyOff2013", s.OrigCopyOff2013},
      {"DokDataZakDostSwitch", s.DataZakDostawySwitch},
      {"DokDataZakDostAlwaysVisible", s.DataZakDostawyAlwaysVisible},
      {"DokHideCurrencyInfoIfPLN", s.HideCurrencyInfoIfPLN},
      {"DokShowKorDwaPodsumowania", s.ShowKorDwaPodsumowania},
      {"DokAlwaysShowSignatures", s.AlwaysShowSignatures},
      {"DokShowKwotixFooter", s.ShowKwotixFooter},
      {"DokParagonBezNabywcy", s.ParagonBezNabywcy},
  };
  for (const auto &[name, value] : dokFlags)
    l.SetBoolean(QLatin1String(name), value);
  l.SetInteger(QStringLiteral("ItfDocDblClick"), s.DocDblClick);
  l.SetBoolean(QStringLiteral("ItfAutoCreateNewDok"), s.AutoCreateNewDok);
  l.SetBoolean(QStringLiteral("ItfAutoCloseMadeDok"), s.AutoCloseMadeDok);
  l.SetBoolean(QStringLiteral("ItfAllowForeignCurrency"), s.AllowForeignCurrency);
  l.SetBoolean(QStringLiteral("ItfAllowForeignLanguage"), s.AllowForeignLanguage);
  l.SetBoolean(QStringLiteral("ItfShowDokTypeColors"), s.ShowDokTypeColors);
  l.SetString(QStringLiteral("MailSMTPHost"), s.SMTPHost);
  l.SetInteger(QStringLiteral("MailSMTPPort"), s.SMTPPort);
  l.SetBoolean(QStringLiteral("MailSMTPUseTLS"), s.SMTPUseTLS);
  l.SetString(QStringLiteral("MailSMTPUser"), s.SMTPUser);
  // The older store kept the password in clear; here only a protected form
  // may ever be stored.
  DeclareProtectedDefault(l, QStringLiteral("MailSMTPPass"), s.SMTPPass);
  l.SetString(QStringLiteral("MailFromName"), s.MailFromName);
  l.SetString(QStringLiteral("MailFromAddr"), s.MailFromAddr);

  l.SetString(QStringLiteral("DefaultCSVTowPath"), QString());
}

// Reads the start count from RegMain, so that list has to be usable by the time the database lists
// are defined.
void DefineDbSettings(TDbSettingsManager &SettingsManager, TDBSettings &List)
{
  if (!SettingsManager.IsMainList(List))
    return;
  int starts = 0;
  try {
    starts = SettingsManager.RegMain().GetInteger(QStringLiteral("StartsCount"));
  } catch (const Exception &) {
    // A count that cannot be read is taken as 0. That is below 3000, so a missing ShowToolTips
    // becomes true and the definition of the other keys goes on.
    starts = 0;
  }
  DeclareAppDbKeys(List, ProgramSettings(), starts, ProgramVersion().ShortVersionInfo,
                   kwdt::Today());
}

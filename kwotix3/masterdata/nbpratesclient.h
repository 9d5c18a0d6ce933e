#pragma once

#include "core/currency.h"

#include <QDate>
#include <QString>

#include <functional>

// Where the national bank's exchange-rate service and its two web pages are.
// The shell fills it from the settings; tests point it at a stand-in. TLS is
// always verified; CaFile adds a trusted CA file (empty: the system's).
struct TNbpSettings
{
  QString BaseUrl = QStringLiteral("https://api.nbp.pl");
  QString TodayRatesPage = QStringLiteral("https://www.nbp.pl/home.aspx?f=/kursy/kursya.html");
  QString ArchivePage = QStringLiteral("https://www.nbp.pl/home.aspx?f=/kursy/kursy_archiwum.html");
  int TimeoutMs = 15000;
  // All attempts of one download together end after this.
  int TotalTimeoutMs = 45000;
  QString CaFile;
};
TNbpSettings &NbpSettings();

// The average rate of table A for one currency from the national bank, for
// the last working day before a date, stepping back over days without a
// table. Every answer is kept in the folder "kursy/<code>" of the per-user
// data folder.
class TNbpRatesClient
{
public:
  static constexpr int MaxAttempts = 7;

  // aData (days since 1899-12-30, 0 = today) becomes the table's effective
  // date and aTabela its number. Raises with the Polish messages: a code that
  // is not three letters A-Z (or is PLN), an answer without a rate above 0,
  // no answer 200 within the attempts or the total time, or a cancel. Runs on
  // any thread when OnBusy and OnLog are safe there and Address is set.
  Currency PobierzKurs2(const QString &aWaluta, double &aData, QString &aTabela);
  Currency PobierzKurs(const QString &aWaluta, double &aData, QString &aTabela)
  {
    return PobierzKurs2(aWaluta, aData, aTabela);
  }

  // The code as the service is asked for it (trimmed, upper case), or raises.
  static QString CheckedCode(const QString &aWaluta);
  // The working day before the date: one day back, then over Saturday and Sunday.
  static QDate PreviousWorkingDay(const QDate &date);
  // The service's address: the registry setting "NbpApiUrl" (list "Main")
  // when it is an https address, else NbpSettings().BaseUrl.
  static QString ServiceAddress();
  // The folder of a currency's answers, with a closing "/".
  static QString CacheFolder(const QString &code);

  // Log lines (source, text); the program log when not set.
  std::function<void(const QString &source, const QString &text)> OnLog;
  // Before the request and after it, e.g. for the wait cursor and the button.
  std::function<void(bool busy)> OnBusy;
  // Asked during the requests; true ends the download with a message.
  std::function<bool()> Cancelled;
  // The service's address; empty: ServiceAddress().
  QString Address;

private:
  void Log(const QString &text) const;
};

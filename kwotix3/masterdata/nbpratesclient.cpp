/*
 * Downloads one currency's rate from the national bank and returns it with the table's number and
 * effective date. PobierzKurs2 checks its input, then asks for one day at a time, moving to an
 * earlier working day when a day has no table. A successful reply is saved to the currency's
 * folder and then searched for the needed pairs. All attempts share one time budget, and failures
 * are reported as exceptions, with the details in the log.
 */
#include "masterdata/nbpratesclient.h"

#include "core/datetimeconv.h"
#include "core/exception.h"
#include "core/helpers.h"
#include "core/jsondocument.h"
#include "core/pathtool.h"
#include "core/settingsmanager.h"
#include "core/userfile.h"
#include "platform/httpclient.h"
#include "shell/applog.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>

#include <cmath>

namespace {

const char kSource[] = "PobierzKurs2";

// What Walk collects from the reply; HasMid tells a missing rate from one that was sent as 0.
struct TAnswer
{
  QString No;
  QString EffectiveDate;
  bool HasMid = false;
  double Mid = 0;
};

// The pairs read wherever they stand in the answer; a later pair of the same
// name replaces an earlier one.
void Walk(const TJSONValue *v, TAnswer &a)
{
  if (!v)
    return;
  if (v->GetKind() == TJSONValue::Kind::Array) {
    for (int i = 0; i < v->Count(); ++i)
      Walk(v->Item(i), a);
    return;
  }
  if (v->GetKind() != TJSONValue::Kind::Object)
    return;
  for (int i = 0; i < v->Count(); ++i) {
    const QString &name = v->PairName(i);
    const TJSONValue *value = v->PairValue(i);
    // A pair counts only when its value has the expected type. Anything else goes back to Walk,
    // which descends into arrays and objects and ignores plain values.
    if (name == QLatin1String("no") && value->GetKind() == TJSONValue::Kind::String)
      a.No = value->AsString();
    else if (name == QLatin1String("effectiveDate") && value->GetKind() == TJSONValue::Kind::String)
      a.EffectiveDate = value->AsString();
    else if (name == QLatin1String("mid") && value->GetKind() == TJSONValue::Kind::Number) {
      a.Mid = value->AsNumber();
      a.HasMid = true;
    } else
      Walk(value, a);
  }
}

bool IsWeekend(const QDate &d)
{
  return d.dayOfWeek() == Qt::Saturday || d.dayOfWeek() == Qt::Sunday;
}

} // namespace

QString TNbpRatesClient::ServiceAddress()
{
  return HttpsAddressSetting(QStringLiteral("NbpApiUrl"), NbpSettings().BaseUrl);
}

TNbpSettings &NbpSettings()
{
  static TNbpSettings settings;
  return settings;
}

QString TNbpRatesClient::CheckedCode(const QString &aWaluta)
{
  const QString code = aWaluta.trimmed().toUpper();
  // The code goes into the request's path and a folder name: three letters only.
  bool letters = code.size() == 3;
  // Tested after trimming and upper-casing, so " eur" passes as "EUR", while digits, slashes, dots
  // and accented letters are refused.
  for (QChar c : code)
    letters = letters && c >= u'A' && c <= u'Z';
  if (!letters || code == QLatin1String("PLN"))
    throw Exception(QString::fromUtf8("Nie mogę pobrać kursu waluty o podanym oznaczeniu."));
  return code;
}

QDate TNbpRatesClient::PreviousWorkingDay(const QDate &date)
{
  QDate d = date.addDays(-1);
  // From a Monday this goes through Sunday and Saturday to Friday. Public holidays are not known
  // here; the download loop steps over them when the server answers 404.
  while (IsWeekend(d))
    d = d.addDays(-1);
  return d;
}

QString TNbpRatesClient::CacheFolder(const QString &code)
{
  return PathTool().LocalAppData() + QStringLiteral("kursy/") + code + QLatin1Char('/');
}

void TNbpRatesClient::Log(const QString &text) const
{
  if (OnLog)
    OnLog(QLatin1String(kSource), text);
  else
    LogInfo(QLatin1String(kSource), text);
}

Currency TNbpRatesClient::PobierzKurs2(const QString &aWaluta, double &aData, QString &aTabela)
{
  QDate date = aData == 0 ? QDate::currentDate() : kwdt::ToQDate(aData);
  const QString code = CheckedCode(aWaluta);
  if (!date.isValid())
    throw Exception(QString::fromUtf8("Nieprawidłowa data kursu waluty."));

  // The destructor reports the end of the work, so OnBusy(false) is called also when an exception
  // leaves the method. It is created after the input checks, so a refused code or date never
  // signals busy.
  struct TBusy
  {
    const TNbpRatesClient &Client;
    explicit TBusy(const TNbpRatesClient &c) : Client(c)
    {
      if (Client.OnBusy)
        Client.OnBusy(true);
    }
    ~TBusy()
    {
      if (Client.OnBusy)
        Client.OnBusy(false);
    }
  } busy(*this);

  const QString folder = CacheFolder(code);
  QDir().mkpath(folder);

  const TNbpSettings &settings = NbpSettings();
  QString base = Address.isEmpty() ? ServiceAddress() : Address;
  // The path added below begins with a slash, so closing ones are removed to avoid a double slash.
  while (base.endsWith(QLatin1Char('/')))
    base.chop(1);

  // The day before is taken even when the given date is itself a working day: for a Wednesday the
  // first request asks for Tuesday.
  date = PreviousWorkingDay(date);
  long lastCode = 0;
  QString url;
  QStringList messages;
  bool answered = false;
  THttpReply reply;
  QElapsedTimer clock;
  clock.start();
  for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
    // The budget covers all attempts together. With 45000 ms in total and 40000 ms used, the next
    // request gets 5000 ms instead of the usual 15000.
    const qint64 left = settings.TotalTimeoutMs - clock.elapsed();
    if (left <= 0) {
      messages << QStringLiteral("przekroczono łączny czas oczekiwania na serwer (%1 s)")
                      .arg(settings.TotalTimeoutMs / 1000.0);
      break;
    }
    url = base + QStringLiteral("/api/exchangerates/rates/a/") + code + QLatin1Char('/') +
          date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("/?format=json");
    Log(QStringLiteral("Get: ") + url);
    THttpRequest request;
    request.Url = url;
    request.Headers = {"Accept: text/html, */*",
                       "User-Agent: Mozilla/3.0 (compatible; Indy Library)"};
    request.TimeoutMs = int(qMin<qint64>(settings.TimeoutMs, left));
    request.CaFile = settings.CaFile;
    request.MaxReply = 1024 * 1024;
    request.Cancelled = Cancelled;
    reply = HttpPerform(request);
    if (reply.Aborted) {
      Log(QStringLiteral("Response: przerwano"));
      throw Exception(
          QString::fromUtf8("Pobieranie kursu waluty z serwera NBP zostało przerwane."));
    }
    // Set to 0 without an answer, so a status from an earlier attempt cannot be taken for this
    // one's.
    lastCode = reply.Answered ? reply.Status : 0;
    answered |= reply.Answered;
    if (!reply.Answered) {
      // The library's own text goes to the log only.
      const QString reason = reply.Reason.isEmpty() ? reply.ErrorText() : reply.Reason;
      // Repeated attempts often fail for the same reason, so each reason is listed once.
      if (!messages.contains(reason))
        messages << reason;
    } else if (lastCode != 200)
      messages << QStringLiteral("HTTP/1.1 %1 %2").arg(lastCode).arg(reply.StatusText);
    Log(QStringLiteral("Response: (%1) %2")
            .arg(lastCode)
            .arg(reply.Answered ? reply.StatusText : reply.Error));
    // 200 is success, and 400 means the request itself was refused, so repeating it would not
    // help. A 404 moves to the previous working day; other failures try the same date again. Both
    // kinds use up the same MaxAttempts.
    if (lastCode == 200 || lastCode == 400)
      break;
    if (lastCode == 404)
      date = PreviousWorkingDay(date);
  }

  if (lastCode != 200) {
    Log(QStringLiteral("IdHTTP1.Get exception: ") + messages.join(QLatin1Char('\n')));
    // No answer at all (no network, no server): the reason once.
    if (!answered)
      throw Exception(QString::fromUtf8("Nie można pobrać kursu waluty z serwera NBP: ") +
                      messages.join(QStringLiteral("; ")) + u'.');
    QString text =
        QString::fromUtf8("Nie można pobrać kursu waluty z serwera NBP. Odpowiedź serwera: kod ") +
        QString::number(lastCode);
    for (const QString &m : messages)
      text += QLatin1Char('\n') + m;
    text += QStringLiteral(". URL: ") + url;
    throw Exception(text);
  }

  Log(QString::fromUtf8("Pobrano kurs z dnia ") + date.toString(QStringLiteral("yyyy-MM-dd")));
  try {
    // The raw reply is stored before it is parsed, under the date asked for, so a reply without a
    // usable rate is kept too.
    SaveUserFile(folder + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt"),
                 reply.Body);
  } catch (const Exception &) {
    // A cache that cannot be written does not stop the rate.
  }

  TAnswer answer;
  Walk(ParseJsonValue(QString::fromUtf8(reply.Body)).get(), answer);
  // Only a number above 0 is a rate; a rate of 0 or below would change the
  // document's sums into nonsense.
  Currency rate;
  // A rate outside these limits leaves the default value, which the check below refuses together
  // with a missing or unreadable date.
  if (answer.HasMid && std::isfinite(answer.Mid) && answer.Mid > 0 && answer.Mid < 1e12)
    rate = Currency::FromDouble(answer.Mid);
  const std::optional<QDate> effective = TryStrToDateFixed(answer.EffectiveDate);
  if (rate <= Currency() || !effective)
    throw Exception(QString::fromUtf8("Nie mogę pobrać kursu waluty ") + code);
  // The caller's variables are written only here, after every check, so a failed call leaves them
  // as they were.
  aData = kwdt::FromQDate(*effective);
  aTabela = answer.No;
  return rate;
}

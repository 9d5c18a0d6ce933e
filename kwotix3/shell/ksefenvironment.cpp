/*
 * Asks the user for the KSeF environment and the first issue date, stores both in the database's
 * settings and hands the environment to the console client. Moving to production backs the
 * database up, empties it and then runs the same choice again on the fresh settings. A message box
 * or Pump can let the main window close, so the settings list is fetched through Db() again
 * instead of being kept. The database and console work is done through callbacks; an unset one is
 * skipped, or raises where the move can't do without it.
 */
#include "shell/ksefenvironment.h"

#include "core/appschema.h"
#include "core/datetimeconv.h"
#include "core/dbsettings.h"
#include "core/exception.h"
#include "core/regsettings.h"
#include "shell/messagedlg.h"

#include <exception>

const QString TKsefEnvironment::KTitleEnv = QStringLiteral("Wybór środowiska KSeF");
const QString TKsefEnvironment::KTitleDate = QStringLiteral("Data startu KSeF");
const QString TKsefEnvironment::KTitleSwitch =
    QStringLiteral("Przejście na środowisko produkcyjne KSeF");

namespace {

const QString KEnvQuestion = QStringLiteral(
    "Nie wybrano środowiska KSeF. Proszę zapoznać się z poniższymi informacjami i podjąć "
    "decyzję.\r\nCo oznacza ten wybór? \r\n\r\n  - [Produkcyjne] - Będę wystawiać faktury "
    "dokumentujące rzeczywiste transakcje.\r\n  - [Przeprodukcyjne] - Będę wystawiać faktury "
    "fikcyjne w celu zapoznania się i przetestowania systemu.\r\n  - [Anuluj] - Wyłącz "
    "komunikację z KSeF, ponieważ nie mam obowiązku z niego korzystać.\r\n\r\nUwagi: \r\n1. "
    "Wybranie środowiska Produkcyjnego oznacza że program rozpocznie przesyłanie do KSeF faktur "
    "z datą wystawienia od 1 lutego lub 1 kwietnia zależnie od decyzji Użytkownika. \r\n2. Nie "
    "jest możliwa zmiana środowiska po rozpoczęciu pracy w inny sposób niż założenie nowej bazy "
    "danych lub wyczyszczenie bazy danych.\r\n3. Wybranie środowiska Przedprodukcyjnego jest "
    "tymczasowe. Program będzie pytał do skutku o przejście na środowisko Produkcyjne. Gdy "
    "nastąpi to przejście, baza danych zostanie wyczyszczona.\r\n\r\nCzy chcesz rozpocząć pracę "
    "ze środowiskiem Produkcyjnym czy Przedprodukcyjnym?\r\n");

const QString KDateQuestion = QStringLiteral(
    "Nie określono daty, od której przystąpisz do wystawiania faktur w KSeF.\r\nCo oznacza ta "
    "data?\r\n\r\nJest to graniczna data wystawienia faktury. Przed tą datą wszystkie faktury "
    "będą traktowane jako wystawione tradycyjnie, w formie papierowej lub elektronicznej. "
    "Natomiast każda faktura wystawiona z tą datą lub późniejszą jest traktowana jako faktura "
    "KSeF i wymaga przesłania do KSeF.\r\n\r\nOd jakiej daty chcesz rozpocząć wystawianie faktur "
    "w KSeF?");

const QString KSwitchQuestion = QStringLiteral(
    "Aktualnie program jest ustawiony do pracy ze środowiskiem przedprodukcyjnym Krajowego "
    "Systemu e-Faktur.\r\n\r\nCzy chcesz przełączyć program na środowisko produkcyjne "
    "KSeF?\r\n\r\nWybranie [Tak] spowoduje wyczyszczenie bazy danych i ewentualnie ponowne "
    "zaimportowanie danych z programu Kwotix2");

const QDate KFeb1(2026, 2, 1);
const QDate KApr1(2026, 4, 1);

// A null list and a flag without a value both read as false, so callers may pass Db() or RegMain()
// without a check.
bool Flag(TVariableList *l, const QString &name)
{
  return l && l->FindBoolean(name).value_or(false);
}

// A null list, an absent or empty entry and a failed read all give an empty text, which the
// callers treat as "no environment chosen".
QString Text(TVariableList *l, const QString &name)
{
  if (!l || !l->Exists(name) || l->IsEmpty(name))
    return QString();
  try {
    return l->GetString(name);
  } catch (const std::exception &) {
    return QString();
  }
}

// Clears a flag again however the block it guards is left.
struct TFlagGuard
{
  // Held by reference, so the owner's flag itself changes. The destructor sets it to false rather
  // than to its earlier value, so guards on one flag must not be nested.
  bool &Flag;
  explicit TFlagGuard(bool &f) : Flag(f) { Flag = true; }
  ~TFlagGuard() { Flag = false; }
};

} // namespace

void TKsefEnvironment::Pump()
{
  if (ProcessMessages)
    ProcessMessages();
}

TDBSettings *TKsefEnvironment::Db() const
{
  return DbMain ? DbMain() : nullptr;
}

// Works in three steps, each relying on the one before: the environment, the start date for
// production, then the console's init and login.
void TKsefEnvironment::ChooseKsefEnvironment()
{
  // The settings are read anew after every question: the main window may
  // have been closed while it was open, and the database's settings with it.
  // Closed, the program is ending, and the question counts as unanswered.
  if (!Db() || DoNotCheckKsefEnvironment)
    return;
  const QString kEnable = QStringLiteral("KsefEnable");
  const QString kEnv = QStringLiteral("KsefEnvironment");
  const QString kStart = QStringLiteral("KsefProdStartDate");
  if (Flag(Db(), kEnable)) {
    if (Text(Db(), kEnv).isEmpty()) {
      const int r = MessageDlgs().bsMessageDlgBtn(
          KEnvQuestion, TMsgDlgType::mtWarning, KTitleEnv,
          {QStringLiteral("Produkcyjne"), QStringLiteral("Przedprodukcyjne"),
           QStringLiteral("Anuluj (wyłącza KSeF)")},
          {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel},
          // "Anuluj" switches KSeF off: closing the box must not.
          false);
      Pump();
      TDBSettings *db = Db();
      if (!db)
        return;
      if (r == mrYes || r == mrNo) {
        db->SetString(kEnv, r == mrYes ? QStringLiteral("PROD") : QStringLiteral("DEMO"));
        db->SetBoolean(kEnable, true);
      } else if (r == mrCancel) {
        // The environment is cleared along with the switch, so turning KSeF on later brings the
        // question back.
        db->SetString(kEnv, QString());
        db->SetBoolean(kEnable, false);
      }
      db->Save();
      if (SettingsChanged)
        SettingsChanged();
    }
    TDBSettings *db = Db();
    // An absent or empty date becomes 0, which counts as earlier than 1 February and so leads to
    // the date question.
    const double start = db->Exists(kStart) && !db->IsEmpty(kStart) ? db->GetDateTime(kStart) : 0;
    if (Text(db, kEnv) == QLatin1String("PROD") && start < kwdt::FromQDate(KFeb1)) {
      // 1 April goes in before the question: it stays unless the first button is pressed, and
      // after 1 April 2026 it is stored without asking.
      db->SetDateTime(kStart, kwdt::FromQDate(KApr1));
      const QDate today = Today();
      if (today <= KApr1) {
        // On 1 February the first button still names that date and stores it; on 2 February it
        // reads "Dzisiaj" and stores 2 February.
        const bool afterFeb1 = today > KFeb1;
        const int r = MessageDlgs().bsMessageDlgBtn(
            KDateQuestion, TMsgDlgType::mtWarning, KTitleDate,
            {afterFeb1 ? QStringLiteral("Dzisiaj") : QStringLiteral("1 lutego 2026"),
             QStringLiteral("1 kwietnia 2026")},
            {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo});
        Pump();
        db = Db();
        if (!db)
          return;
        // "Dzisiaj" means the day it is pressed.
        if (r == mrYes)
          db->SetDateTime(kStart, kwdt::FromQDate(afterFeb1 ? today : KFeb1));
      }
      db->Save();
    }
  }
  // Read again because the answer above may have switched KSeF off, in which case the console is
  // left alone.
  if (Flag(Db(), kEnable)) {
    const QString env = Text(Db(), kEnv);
    // Without a chosen environment there is nothing to initialise.
    if (!env.isEmpty() && TaskInit) {
      TaskInit(env.toLower());
      // The login follows the init, and Db() is checked between them because the database may have
      // been closed during the init.
      if (Db() && Flag(RegMain ? RegMain() : nullptr, QStringLiteral("KsefAUthAtStart")) &&
          TaskLogin)
        TaskLogin();
    }
    Pump();
  }
}

void TKsefEnvironment::SwitchToKsefProduction()
{
  TDBSettings *db = Db();
  // Only "PROD" is turned away here, so a database with KSeF on but no environment chosen yet is
  // offered the move too.
  if (!db || !Flag(db, QStringLiteral("KsefEnable")) ||
      Text(db, QStringLiteral("KsefEnvironment")) == QLatin1String("PROD") ||
      Today() < QDate(2026, 1, 1))
    return;
  // Emptying the database must never be one Enter away.
  const int r = MessageDlgs().bsMessageDlg(KSwitchQuestion, TMsgDlgType::mtWarning,
                                           {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, KTitleSwitch,
                                           TMsgDlgBtn::mbNo);
  Pump();
  // A database closed meanwhile (the program is ending) is left as it is.
  if (r != mrYes || !Db())
    return;
  // Nothing is dropped without a backup to go back to.
  QString backup;
  // An unset callback and a failed backup both end in the catch below, so the user gets one
  // message with the cause while the database is still untouched.
  try {
    if (!MakeBackup)
      throw Exception(QStringLiteral("Kopia zapasowa nie jest dostępna w tej wersji programu."));
    backup = MakeBackup();
  } catch (const std::exception &e) {
    throw Exception(QStringLiteral("Nie udało się utworzyć kopii zapasowej bazy danych, więc "
                                   "przejście na środowisko produkcyjne zostało przerwane. Baza "
                                   "danych nie została zmieniona. Treść błędu:\r\n%1")
                        .arg(DbErrorText(e)));
  }
  MessageDlgs().bsMessageDlg(
      QStringLiteral("Przed wyczyszczeniem bazy danych utworzono jej kopię zapasową:\r\n%1")
          .arg(backup),
      TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, KTitleSwitch);
  Pump();
  // The notice was one more chance to close the window; the backup then stays on disk and the
  // tables are not dropped.
  if (!Db())
    return;
  if (TRegSettings *reg = RegMain ? RegMain() : nullptr) {
    // Both import dates are reset and saved before the tables go, so the import further down
    // already finds them at 0.
    reg->SetDateTime(QStringLiteral("ImportedKW2AnyDacBase"), 0);
    reg->SetDateTime(QStringLiteral("ImportedKW2DbfBase"), 0);
    reg->Save();
  }
  {
    // Dropping opens the database again, and the open handler calls ChooseKsefEnvironment. The
    // raised flag makes that call return at once, so no question appears over a half-prepared
    // database, and the guard lowers it even when a callback throws.
    TFlagGuard guard(DoNotCheckKsefEnvironment);
    if (!DropAllTablesFromMain)
      throw Exception(
          QStringLiteral("Czyszczenie bazy danych nie jest dostępne w tej wersji programu."));
    DropAllTablesFromMain();
    Pump();
    if (ImportOlderGeneration)
      ImportOlderGeneration();
    Pump();
  }
  // Must stay outside the guarded block: with the flag still raised this call would do nothing.
  ChooseKsefEnvironment();
  const QString env = Text(Db(), QStringLiteral("KsefEnvironment"));
  if (TaskInit && !env.isEmpty())
    TaskInit(env.toLower());
}

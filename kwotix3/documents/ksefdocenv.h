#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// What the e-invoice documents read outside themselves: the database
// settings of KSeF and of the seller, and the environments' verification
// addresses. The built-in source reads the main database settings and knows
// the addresses the service publishes; the e-invoicing subsystem puts its
// own in place (its addresses can be configured), tests put a fake.
class TKsefDocEnv
{
public:
  virtual ~TKsefDocEnv() = default;
  // "KsefEnable": KSeF is switched on.
  virtual bool KsefEnable() const;
  // "KsefEnvironment": "TEST", "DEMO" or "PROD".
  virtual QString KsefEnvironment() const;
  // "KsefProdStartDate": from when production invoices go to KSeF.
  virtual std::optional<QDateTime> KsefProdStartDate() const;
  // "DefProceduraMarzy", when set.
  virtual std::optional<int> DefProceduraMarzy() const;
  // "SprzedVAT": the firm is a VAT payer (true when not set).
  virtual bool SprzedVAT() const;
  // The QR verification base address of an environment, ending in "/";
  // throws EDocumentError for an unknown environment.
  virtual QString QrBaseUrl(const QString &Env) const;
};

// The source in force; never null.
const TKsefDocEnv &KsefDocEnv();
// Puts a source in force (null: the built-in one). Not owned.
void SetKsefDocEnv(const TKsefDocEnv *env);

// Asks the user a yes/no question (the shell sets the message box; without
// one the answer is no).
using TDocQuestion = std::function<bool(const QString &Question)>;
void SetDocQuestion(TDocQuestion ask);
bool AskDocQuestion(const QString &Question);

// Notes a reader leaves of what it did to a document it still loads (the
// shell writes them to the program's log; without it they go to the debug
// output).
using TDocLog = std::function<void(const QString &Text)>;
void SetDocLog(TDocLog log);
void LogDocNote(const QString &Text);

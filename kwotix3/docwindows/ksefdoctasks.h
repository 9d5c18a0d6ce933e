#pragma once

#include <QString>

#include <functional>

class QIODevice;
class TDokument;
class TDokKSeFBase;

// What the service said of one sent invoice.
struct TKsefInvoiceState
{
  bool Ok = false;         // the question was answered ("ok")
  bool Answered = false;   // "ok" or "error": the service said something of it
  bool HasInvoice = false; // the answer held an invoice record
  QString Error;
  QString KsefNumber; // empty while the service has given none
  QString InvoiceHashURLB64;
  double InvoicingDate = 0; // days since 1899-12-30, local time
  int StatusCode = 0;
  QString StatusDescription, StatusDetails;
};

// The KSeF console's tasks that the document windows need. The console lies
// above the document windows, so the program hands it in at start.
class IKsefDocTasks
{
public:
  virtual ~IKsefDocTasks() = default;
  // Sends the document's FA(3) file. True when the service took it; the
  // document then holds both reference numbers, else it keeps its own.
  virtual bool TaskSend(TDokKSeFBase &ADok, const QString &InvFile) = 0;
  // Logs in to KSeF when access is not valid, with the console's windows
  // over the caller's (a modal dialog cannot reach the console's "Zaloguj");
  // true when access is valid afterwards.
  virtual bool TaskEnsureLogin() = 0;
  // Asks for the state of a sent invoice by its reference numbers.
  virtual TKsefInvoiceState TaskInvStatus(const QString &SessRefNum, const QString &InvRefNum) = 0;
  // Checks a file against the FA(3) schema and tells the user; true when it conforms.
  virtual bool TaskVerify(const QString &InvFile) = 0;
  // The status ("ok", "error", ...) and error text of the last run.
  virtual QString LastStatus() const = 0;
  virtual QString LastError() const = 0;
};

// None until the program sets the console.
IKsefDocTasks *KsefDocTasks();
void SetKsefDocTasks(IKsefDocTasks *Tasks);

// Writes a document's FA(3) XML at the stream's position, raising on
// failure (the exporter lies above the document windows too). Empty until
// the program sets it.
using TKsefDocExport = std::function<void(QIODevice &Stream, TDokument &Dok)>;
TKsefDocExport &KsefDocExporter();

// Why KSeF would refuse a document's FA(3) invoice, in words for the user;
// empty when it would be taken. Issuing asks it before the number is taken.
// Empty until the program sets it.
using TKsefDocCheck = std::function<QString(TDokument &Dok)>;
TKsefDocCheck &KsefDocChecker();

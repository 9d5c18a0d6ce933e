#pragma once

#include <QString>

class TDokument;

// A refusal of the FA(3) exporter as the user reads it: without the
// exporter's name, and saying what to do where the exporter's own text does
// not.
QString KsefExportUserMessage(const QString &Message);

// Why KSeF would refuse the document's FA(3) invoice, as the user mends
// it: the invoice is built in memory as sending builds it and checked
// against the FA(3) schema. Empty when it would be taken. The document's
// own checks (PrepareForKSeF) pass on as they are raised.
QString KsefIssueRefusal(TDokument &Dok);

#pragma once

#include <QString>
#include <QStringList>

class TDokSprzedazy;

// A sales document as one self-contained HTML 4.0 page with inline styles:
// the header block, title, parties, goods tables with the VAT summary, the
// amount due and payment, contract texts, signatures, remarks and the
// seller's information. Rendered in APrintMode (the document's own mode and
// the złoty format come back afterwards, however it ends). Callers join the
// lines with CR LF and write them as UTF-8 with a byte-order mark.
QStringList MakeHtmlDocument(TDokSprzedazy &ADok, int APrintMode);

// Writes the lines as the page's file: UTF-8 with a byte-order mark, each
// line ended by CR LF; a file is replaced whole or not at all.
void SaveHtmlLines(const QString &FileName, const QStringList &Lines);

// A multi-line text: each line escaped (EscapeXmlQuoted), all but the last ended by "<br />",
// joined by CR LF with one after the last.
QString TextToHtml(const QString &Text);

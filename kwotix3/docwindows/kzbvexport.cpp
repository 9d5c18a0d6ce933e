/*
 * Builds one invoice's billing XML in memory and saves it as a file. Preset proposes the
 * parameters from the document's own fields and remarks; after the user's corrections they go to
 * Content, which turns them and the document's totals, rate groups and lines into text, and Write
 * stores that text. Copy makes a separate document, so that ForceRate, which changes lines in
 * place, can leave the original alone. Money is stated in the file as whole hundredths, without a
 * decimal separator.
 */
#include "docwindows/kzbvexport.h"

#include "core/exception.h"
#include "core/helpers.h"
#include "core/numbertext.h"
#include "core/userfile.h"
#include "documents/doksprzedazy.h"
#include "docwindows/dokloader.h"

#include <QDir>

#include <cmath>

namespace {

const QString Crlf = QStringLiteral("\r\n");

// Whole hundredths, half away from zero.
qint64 Hundredths(Currency c)
{
  // Raw counts ten-thousandths, so 12.345 is 123450 and gives (123450 + 50) / 100 = 1235. Integer
  // division cuts towards zero, so a negative amount is rounded as its magnitude and then negated:
  // -12.345 gives -1235.
  const int64_t r = c.Raw();
  return r >= 0 ? (r + 50) / 100 : -((-r + 50) / 100);
}

QString Attr(const char *Name, const QString &Value)
{
  // The leading blank lets attributes be chained straight after an element's name. The value is
  // escaped here, so callers pass plain text and must not escape it themselves.
  return u' ' + QLatin1String(Name) + QStringLiteral("=\"") + EscapeXmlQuoted(Value) + u'"';
}

QString Attr(const char *Name, qint64 Value)
{
  return Attr(Name, QString::number(Value));
}

qint64 NemHundredths(const QString &Text)
{
  // An emptied field bills nothing, as in every number field; the file states
  // hundredths, so a third decimal is refused (the dialog refuses it first).
  const TFieldNumber v = ReadNumberText(Text, 2);
  // Unreadable text raises, which ends Content before there is any text to write. Text read as
  // empty has no value and counts as 0, while 12.5 has the raw value 125000 and gives 1250.
  if (!v.Read)
    throw EConvertError(QStringLiteral("'%1' nie jest poprawną liczbą").arg(Text.trimmed()));
  // Hundredths, half away from zero.
  const int64_t raw = v.Value.value_or(Currency()).Raw();
  return raw >= 0 ? (raw + 50) / 100 : -((-raw + 50) / 100);
}

} // namespace

const QStringList &TKzbvExport::Regions()
{
  // The code must stay within the first three characters of an entry, because Content cuts it out
  // with left(3) and trims it: "BE  = Berlin" gives "BE", "SAA = Saarland" gives "SAA".
  static const QStringList r = {QStringLiteral("BE  = Berlin"),
                                QStringLiteral("BBG = Land Brandenburg"),
                                QStringLiteral("BW  = Baden-Württemberg"),
                                QStringLiteral("BY  = Bayern"),
                                QStringLiteral("HB  = Land Bremen"),
                                QStringLiteral("HH  = Hamburg"),
                                QStringLiteral("HS  = Hessen"),
                                QStringLiteral("MVO = Mecklenburg-Vorpommern"),
                                QStringLiteral("NR  = Nordrhein"),
                                QStringLiteral("NS  = Niedersachsen"),
                                QStringLiteral("RP  = Rheinland-Pfalz"),
                                QStringLiteral("SAA = Saarland"),
                                QStringLiteral("SA  = Sachsen"),
                                QStringLiteral("SAN = Sachsen-Anhalt"),
                                QStringLiteral("SH  = Schleswig-Holstein"),
                                QStringLiteral("TH  = Thüringen"),
                                QStringLiteral("WL  = Westfalen-Lippe")};
  return r;
}

QString TKzbvExport::TextAfter(const QString &Text, const QString &Phrase)
{
  const qsizetype at = Text.indexOf(Phrase, 0, Qt::CaseInsensitive);
  if (at < 0)
    return QString();
  // The extra 1 skips a separator such as a colon: after "auftragsnummer", the text
  // "Auftragsnummer: 4711" gives "4711". Whatever that one character is, it is lost, so a value
  // written directly behind the phrase loses its first character.
  return Text.mid(at + Phrase.size() + 1).trimmed();
}

QString TKzbvExport::NumberAfter(const QString &Text, const QString &Phrase)
{
  const qsizetype at = Text.indexOf(Phrase, 0, Qt::CaseInsensitive);
  if (at < 0)
    return QString();
  QString n;
  for (qsizetype i = at + Phrase.size() + 1; i < Text.size(); ++i) {
    const QChar c = Text[i];
    // Blanks and commas are kept so that a decimal comma survives: "NEM Einzelpreis: 12,50 EUR"
    // gives "12,50", the scan stopping at the "E". The outer blanks go at the end.
    if (c != u' ' && c != u',' && !c.isDigit())
      break;
    n += c;
  }
  return n.trimmed();
}

TKzbvExport::TParams TKzbvExport::Preset(const TDokSprzedazy &Dok)
{
  TParams p;
  p.FileName = SafeFileName(Dok.DokTitleCaption()) + QStringLiteral(".xml");
  p.LaborID = Dok.Sprzedawca().NIP();
  p.NumerZlecenia = Dok.NumerZamow();
  // The order field is taken whole unless it holds the keyword; then only the text behind the
  // keyword counts, even if that is empty.
  if (Dok.NumerZamow().contains(QLatin1String("auftragsnummer"), Qt::CaseInsensitive))
    p.NumerZlecenia = TextAfter(Dok.NumerZamow(), QStringLiteral("auftragsnummer"));
  p.CenaNEM = NumberAfter(Dok.Uwagi(), QStringLiteral("nem einzelpreis"));
  p.WartoscNEM = NumberAfter(Dok.Uwagi(), QStringLiteral("nem abrechnungseinheiten"));
  for (QString *v : {&p.CenaNEM, &p.WartoscNEM})
    if (v->isEmpty())
      *v = QStringLiteral("0");
  p.Region = Regions().first();
  return p;
}

std::unique_ptr<TDokLoader> TKzbvExport::Copy(TDokument &Dok)
{
  auto l = std::make_unique<TDokLoader>();
  // Both callbacks are cleared before the body is opened, so loading the copy cannot call them.
  l->OnAskKurs = nullptr;
  l->OnMakeQRCode = nullptr;
  // Writing the body clears the flag; the original keeps its own.
  const bool modified = Dok.Modified();
  // The copy is made by writing the document out and reading it back, so it shares no lines with
  // the original. The ID is set separately afterwards, and only when the loader holds a document.
  const QByteArray body = TDokLoader::ShortProlog() + Dok.SaveToString().toUtf8();
  Dok.SetModified(modified);
  l->OpenFromStream(TDokLoader::ZlibCompress(body));
  if (l->Dok())
    l->Dok()->SetIDHard(Dok.ID());
  return l;
}

void TKzbvExport::ForceRate(TDokSprzedazy &Dok, Currency Stawka)
{
  TTowary &t = Dok.Towary();
  for (int i = 0; i < t.Count(); ++i) {
    TTowar *line = t[i];
    // The net price is fixed while the old rate still applies. If the rate were changed first, a
    // gross-priced line would work out a different net price from its unchanged gross one.
    if (line->IsCenaBrutto())
      line->SetCenaNetto(line->GetCenaNetto());
    line->SetStawkaVat(Stawka);
  }
}

QByteArray TKzbvExport::Content(TDokSprzedazy &Dok, const TParams &P)
{
  QString s;
  s += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + Crlf;
  s += QStringLiteral("<!--XML-datei von Kwotix3 generiert (https://kwotix.tervane.example)-->") +
       Crlf;
  s += QStringLiteral("<Laborabrechnung") +
       Attr("xsi:noNamespaceSchemaLocation",
            QStringLiteral("Laborabrechnungsdaten_(KZBV-VDZI)_2011-06-27.xsd")) +
       Attr("xmlns:xsi", QStringLiteral("http://www.w3.org/2001/XMLSchema-instance")) + u'>' + Crlf;
  s += QStringLiteral("  <Rechnung") + Attr("Laborname", Dok.Sprzedawca().Name()) +
       Attr("Labor-ID", P.LaborID.trimmed()) + Attr("Herstellungsort", Dok.MiejsceWyst()) +
       Attr("Abrechnungsbereich", P.Region.left(3).trimmed()) +
       Attr("NEM_Einzelpreis", NemHundredths(P.CenaNEM)) +
       Attr("NEM_Abrechnungseinheiten", NemHundredths(P.WartoscNEM)) +
       Attr("Laborlieferdatum", Dok.DataWyst().toString(QStringLiteral("yyyy-MM-dd"))) +
       Attr("Laborrechnungsnummer", Dok.Numer()) +
       Attr("Auftragsnummer", P.NumerZlecenia.trimmed()) +
       Attr("Gesamtbetrag_netto", Hundredths(Dok.ObrotNetto(StawkaWszystkie, false))) +
       Attr("Mehrwertsteuer_gesamt", Hundredths(Dok.KwotaVat(StawkaWszystkie))) +
       Attr("Gesamtbetrag_brutto", Hundredths(Dok.ObrotBrutto(StawkaWszystkie))) + u'>' + Crlf;
  const TTowary &lines = Dok.Towary();
  // The document itself keeps the position in its rate summary, so this loop moves it, and nothing
  // inside may restart the walk. The entry for all rates is skipped because its totals already
  // stand in the Rechnung attributes.
  for (Dok.FirstStawka(); !Dok.EndOfSummary(); Dok.NextStawka()) {
    const Currency rate = Dok.CurrentStawka();
    if (rate == StawkaWszystkie)
      continue;
    // A negative code (0 % kinds, exempt, not subject, margin, reverse
    // charge) is no rate: such a group carries no VAT, so its rate is 0.
    const int64_t r = rate.Raw();
    // The raw rate is rounded to whole thousandths: 0.19 is raw 1900 and gives (1900 + 5) / 10 =
    // 190.
    const qint64 promille = r >= 0 ? (r + 5) / 10 : 0;
    s += QStringLiteral("    <MWST-Gruppe") +
         Attr("Zwischensumme_netto", Hundredths(Dok.ObrotNetto(rate, false))) +
         Attr("Mehrwertsteuersatz", promille) +
         Attr("Mehrwertsteuerbetrag", Hundredths(Dok.KwotaVat(rate))) + u'>' + Crlf;
    for (int i = 0; i < lines.Count(); ++i) {
      const TTowar *t = lines[i];
      if (t->StawkaVat() != rate)
        continue;
      // The second name is preferred, and the first stands in when the second is blank. The chosen
      // name is cut to 50 characters before escaping, so no escape sequence is split.
      const QString name =
          t->GetNazwa(2).trimmed().isEmpty() ? t->GetNazwa(1).trimmed() : t->GetNazwa(2).trimmed();
      s += QStringLiteral("      <Position") + Attr("Art", QString()) +
           Attr("Beschreibung", name.left(50)) +
           Attr("Einzelpreis", Hundredths(t->GetCenaNetto())) +
           Attr("Menge", FloatToStrGeneral(t->Ilosc())) + QStringLiteral("/>") + Crlf;
    }
    s += QStringLiteral("    </MWST-Gruppe>") + Crlf;
  }
  s += QStringLiteral("  </Rechnung>") + Crlf;
  s += QStringLiteral("</Laborabrechnung>") + Crlf;
  return s.toUtf8();
}

QString TKzbvExport::Write(const QString &Folder, const QString &FileName, const QByteArray &Text)
{
  // The returned path is the one really used, with the blanks around the file name removed.
  const QString file = AddBackslash(Folder) + FileName.trimmed();
  QDir().mkpath(Folder);
  SaveUserFile(file, Text);
  return file;
}

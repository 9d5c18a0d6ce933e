/*
 * Renders a sales document as one HTML page, built as a list of text pieces that can be saved as a
 * UTF-8 file. MakeHtmlDocument sets the print mode and locale, runs THtmlWriter and puts both back
 * afterwards. The writer fetches field values by name from the document, and those of goods lines
 * and VAT rates depend on where the document's cursors stand, so the loops move a cursor first and
 * read afterwards. Goods columns come from the shared column set, which is prepared anew for each
 * table.
 */
#include "printing/htmldocument.h"

#include "core/exception.h"
#include "core/formatsettings.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "core/userfile.h"
#include "documents/dokkorekta.h"
#include "documents/dokksefkorekta.h"
#include "documents/doksprzedazy.h"
#include "documents/dokzwrot.h"
#include "documents/langtexts.h"
#include "documents/towary.h"
#include "printing/goodscolumns.h"
#include "shell/shelllinks.h"

#include <algorithm>

namespace {

const QString KPLN = QStringLiteral("PLN");

bool OneOf(int typ, std::initializer_list<int> types)
{
  return std::find(types.begin(), types.end(), typ) != types.end();
}

// A label: the language text and one colon, whether or not the text has one.
QString Label(const QString &text)
{
  // Trimming comes first because a trailing space would hide a colon from endsWith: "Kurs: " must
  // lose its colon here to end up with just one.
  QString t = text.trimmed();
  while (t.endsWith(u':'))
    t.chop(1);
  return EscapeXmlQuoted(t) + u':';
}

// Meant for one page: Out only grows, so a second Render on the same writer would return the page
// twice over.
class THtmlWriter
{
public:
  THtmlWriter(TDokSprzedazy &Dok) : D(Dok), Pt(PrintTexts())
  {
    // Program settings may be absent; the fallbacks are then size 10, a white header fill, black
    // header text and black lines.
    const TSettings *s = ProgramSettings();
    F = s && s->FontSize > 0 ? s->FontSize : 10;
    H = ColorToHex(s ? uint32_t(s->HdrFillColor) : 0xffffffu);
    T = ColorToHex(s ? uint32_t(s->HdrTextColor) : 0);
    L = ColorToHex(s ? uint32_t(s->LinesColor) : 0);
    SellerOnRight = s && s->SellerOnRight;
    TranslationLayout = s ? s->TranslationLayout : 0;
    ZamowBrutto = s && s->ZamowDoZaplCenaBrutto;
    Typ = D.DokTyp();
    // The issue date, not today's date, picks between the two sets of rules for the sale date and
    // currency rows.
    Old = D.DataWyst() < QDate(2013, 1, 1);
  }

  // The order of the calls is the order on the page. Head opens the outer table, cell and division
  // that the last piece closes, so nothing may be written before the one or after the other.
  QStringList Render()
  {
    Head();
    HeaderBlock();
    TitleBlock();
    Parties();
    GoodsSections();
    ClosingParts();
    Out << QStringLiteral("</div></td></tr></table></body></html>");
    return Out;
  }

private:
  QString V(const QString &name) { return D.GetValue(name); }
  // Sizes are relative to the base font: with F at 10, Px(6) gives 16 and Px(-2) gives 8.
  QString Px(int delta) const { return QString::number(F + delta); }
  QString Border() const { return QStringLiteral("1px solid ") + L; }
  bool Correction() const { return D.IsKorekta() || D.IsKsefKorekta(); }

  void Head()
  {
    // One arg call fills all six markers: base size, header fill, header text colour, border,
    // title size and subtitle size. Keep the argument order in step with the numbers when changing
    // a rule.
    const QString css =
        QStringLiteral("body, td {font-family:Verdana,Arial,Helvetica,sans-serif; font-size:%1; "
                       "color:black; background:white}\r\n"
                       "body {margin:15}\r\n"
                       "th {background:%2; font-weight:bold; font-size:%1; color:%3; padding:2; "
                       "border-bottom:%4; border-right:%4}\r\n"
                       ".title {background:%2; font-weight:bold; font-size:%5; color:%3}\r\n"
                       ".subtitle {background:%2; font-weight:bold; font-size:%6; color:%3; "
                       "border-top:%4}\r\n"
                       "td.data {padding:2; text-align:right; vertical-align:bottom; "
                       "border-bottom:%4; border-right:%4}")
            .arg(Px(0), H, T, Border(), Px(6), Px(2));
    Out << QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">"
                          "<html><head><title>") +
               EscapeXmlQuoted(D.DokTitleCaption()) +
               QStringLiteral("</title><meta http-equiv=\"Content-Type\" content=\"text/html; "
                              "charset=utf-8\"><meta name=\"copyright\" content=\"") +
               EscapeXmlQuoted(HomePageUrl()) +
               QStringLiteral("\"><meta name=\"description\" content=\"Dokument wygenerowany "
                              "programem Kwotix 3\"></head><style><!--\r\n") +
               css +
               QStringLiteral("\r\n--></style><body><table border=0 width=\"100%\"><tr>"
                              "<td align=\"left\" valign=\"top\">"
                              "<div align=\"left\" style=\"padding-right:0\">");
  }

  // The empty first cell takes 55% of the width and pushes label and value to the right. Both are
  // escaped here, so callers pass plain text.
  void HeaderRow(const QString &label, const QString &value)
  {
    Out << QStringLiteral("<tr><td width=\"55%\"></td><td>") + Label(label) +
               QStringLiteral("</td><td align=\"right\">") + TextToHtml(value) +
               QStringLiteral("</td></tr>");
  }

  // A foreign currency is always shown. PLN is shown only on documents issued from 2013 on, and
  // only while the hiding setting is off.
  bool CurrencyInfoShown() const
  {
    if (D.Waluta() != KPLN)
      return true;
    return !Old && !D.StngOn(QStringLiteral("DokHideCurrencyInfoIfPLN"));
  }

  void HeaderBlock()
  {
    Out << QStringLiteral("<table style=\"border:%1\" width=\"100%\">").arg(Border());
    HeaderRow(Pt.Miejsce, V(QStringLiteral("MiejsceWyst")));
    HeaderRow(Pt.DataWyst, V(QStringLiteral("DataWyst")));
    // For the remaining kinds, documents from before 2013 always show the sale date. Later ones
    // show it when it differs from the issue date or a setting demands it; otherwise the label
    // stays empty and no row is written.
    if (!OneOf(Typ, {1, 2, 3, 40, 41, 42, 50, 60})) {
      QString label;
      if (Old)
        label = Pt.DataSprz;
      else if (D.DataSprz() != D.DataWyst() ||
               D.StngOn(QStringLiteral("DokDataZakDostAlwaysVisible")))
        label = D.StngOn(QStringLiteral("DokDataZakDostSwitch"))
                    ? QString(Pt.DataZakDostawy).replace(QStringLiteral("\\n"), QStringLiteral(" "))
                    : Pt.DataSprz;
      if (!label.isEmpty())
        HeaderRow(label, V(QStringLiteral("DataSprz")));
    }
    if (CurrencyInfoShown()) {
      const bool foreign = D.Waluta() != KPLN;
      const bool rate = D.Kurs() > Currency();
      // Older documents show the bare currency, with the rate in a row of its own; later ones get
      // a single WalutaKurs value instead.
      HeaderRow(Pt.Waluta, Old ? D.Waluta() : V(QStringLiteral("WalutaKurs")));
      if (foreign && Old && rate)
        HeaderRow(Pt.Kurs, V(QStringLiteral("Kurs")));
      // The table name needs a foreign currency, a rate, a document version above 2006 and a name
      // that is not empty.
      if (foreign && rate && D.Wersja() > 2006 && !D.TabelaWalut().isEmpty())
        HeaderRow(Pt.TabelaWalut, V(QStringLiteral("TabelaWalut")));
    }
    if (const QString z = V(QStringLiteral("NumerZamow")); !z.trimmed().isEmpty())
      HeaderRow(Pt.NumerZamow, z);
    Out << QStringLiteral("</table>");
  }

  void TitleBlock()
  {
    // Title and number are joined and escaped here, while Label escapes its own text, so the
    // correction line must not be escaped again as a whole.
    QString first = EscapeXmlQuoted(V(QStringLiteral("Tytul")) + u' ' + V(QStringLiteral("Numer")));
    if (Correction())
      first += QStringLiteral("<br />") + Label(Pt.Dotyczy) + u' ' +
               EscapeXmlQuoted(V(QStringLiteral("Dotyczy")));
    QString row = QStringLiteral("<tr class=\"title\"><td>") + first + QStringLiteral("</td>");
    // The original or copy mark adds a second cell to the title row, and the subtitle below then
    // has to span two columns.
    const bool mark = D.DokShowOrigCopy(D.DataWyst());
    if (mark)
      row += QStringLiteral("<td align=\"right\">") +
             EscapeXmlQuoted(V(QStringLiteral("oryg_kopia"))) + QStringLiteral("</td>");
    Out << QStringLiteral("<table width=\"100%\" cellspacing=0>") << row + QStringLiteral("</tr>");
    // arg works on the template before the subtitle is joined on, so a percent sign in the
    // subtitle is left alone.
    if (const QString sub = V(QStringLiteral("Podtytul")); !sub.isEmpty())
      Out << QStringLiteral("<tr><td class=\"subtitle\"%1>").arg(mark ? " colspan=2" : "") +
                 TextToHtml(sub) + QStringLiteral("</td></tr>");
    Out << QStringLiteral("</table>");
  }

  // Both cells share the same opening tag. The contents are inserted as they stand, so callers
  // must pass finished HTML.
  void PartyRow(const QString &left, const QString &right, const QString &style = {})
  {
    const QString open = style.isEmpty() ? QStringLiteral("<td width=\"50%\" valign=\"top\">")
                                         : QStringLiteral("<td width=\"50%\" valign=\"top\" "
                                                          "style=\"") +
                                               style + QStringLiteral("\">");
    Out << QStringLiteral("<tr>") + open + left + QStringLiteral("</td>") + open + right +
               QStringLiteral("</td></tr>");
  }

  void Parties()
  {
    QString first = Typ == 50 ? Pt.Nadawca : Pt.Sprzedawca;
    QString second = Typ == 50 ? Pt.Adresat : Pt.Nabywca;
    const bool swapped = Typ == 34 || Typ == 60;
    // The captions trade places when exactly one of the two conditions holds. For kind 34 with the
    // seller on the left, the left caption is the buyer's; with the seller on the right, the two
    // swaps cancel out and the left caption is the seller's.
    if (swapped != SellerOnRight)
      std::swap(first, second);
    Out << QStringLiteral("<table width=\"100%\">");
    PartyRow(QStringLiteral("<u>") + Label(first) + QStringLiteral("</u>"),
             QStringLiteral("<u>") + Label(second) + QStringLiteral("</u>"));
    // Data follow only the SellerOnRight setting, not the kind, so for kinds 34 and 60 the
    // captions move relative to the data. Names, addresses and tax numbers all go through here to
    // stay in the same column.
    auto pair = [this](const QString &seller, const QString &buyer) {
      return SellerOnRight ? std::pair(buyer, seller) : std::pair(seller, buyer);
    };
    auto [n1, n2] = pair(V(QStringLiteral("SprzedNazwa")), V(QStringLiteral("NabNazwa")));
    PartyRow(QStringLiteral("<b>") + TextToHtml(n1) + QStringLiteral("</b>"),
             QStringLiteral("<b>") + TextToHtml(n2) + QStringLiteral("</b>"));
    auto [a1, a2] = pair(V(QStringLiteral("SprzedAdres")), V(QStringLiteral("NabAdres")));
    PartyRow(TextToHtml(a1), TextToHtml(a2));
    auto [p1, p2] = pair(V(QStringLiteral("NIP_Sp_Label")) + V(QStringLiteral("SprzedNIP")),
                         V(QStringLiteral("NIP_Nab_Label")) + V(QStringLiteral("NabNIP")));
    PartyRow(TextToHtml(p1), TextToHtml(p2));
    // The seller's remark goes in the seller's column, and the other cell stays empty to keep it
    // there.
    if (const QString u = V(QStringLiteral("UwagiSp")); !u.trimmed().isEmpty()) {
      const QString cell = QStringLiteral("<i>") + TextToHtml(u) + QStringLiteral("</i>");
      PartyRow(SellerOnRight ? QString() : cell, SellerOnRight ? cell : QString(),
               QStringLiteral("font-size:") + Px(-1));
    }
    Out << QStringLiteral("</table>");
  }

  // A bilingual document gets two full passes with the translation heading between them; layout 1
  // puts the foreign pass first. A bilingual correction thus has four sections: before and after
  // in one language, then before and after in the other.
  void GoodsSections()
  {
    const auto pass = [this](bool foreign) {
      if (Correction()) {
        GoodsSection(1, foreign);
        GoodsSection(2, foreign);
      } else {
        GoodsSection(0, foreign);
      }
    };
    if (IsBilingualLang(D.Jezyk())) {
      const bool foreignFirst = TranslationLayout == 1;
      pass(foreignFirst);
      Out << QStringLiteral("<p align=\"center\" style=\"font-style:italic; font-size:12; "
                            "padding:8\">") +
                 EscapeXmlQuoted(PrintTexts().Tlumaczenie) + QStringLiteral("</p>");
      pass(!foreignFirst);
    } else {
      // With one language there is one pass, foreign for any language code other than 0.
      pass(D.Jezyk() != 0);
    }
  }

  // The two correction classes each hold their own earlier lines, hence the two casts. Kinds 0 and
  // 2, or a document of neither class, use the current lines.
  TTowary *LinesOf(int kind)
  {
    if (kind == 1) {
      if (auto *k = dynamic_cast<TDokKorekta *>(&D))
        return &k->TowaryBylo();
      if (auto *k = dynamic_cast<TDokKSeFKorekta *>(&D))
        return &k->TowaryBylo();
    }
    return &D.Towary();
  }

  // A pass that is not foreign runs with the document temporarily in language 0. The call with -1
  // must follow on both paths, since an exception in the body would otherwise leave the document
  // in that temporary state.
  void GoodsSection(int kind, bool foreign)
  {
    if (!foreign)
      D.ChangeJezykTemp(0);
    try {
      GoodsSectionBody(kind, foreign);
    } catch (...) {
      if (!foreign)
        D.ChangeJezykTemp(-1);
      throw;
    }
    if (!foreign)
      D.ChangeJezykTemp(-1);
  }

  // Kind 0 is an ordinary table, 1 the lines before a correction and 2 those after it. The goods
  // table comes first, then the VAT summary, the amount due and the payment box, with early
  // returns cutting off the later parts.
  void GoodsSectionBody(int kind, bool foreign)
  {
    // Asked for after GoodsSection has switched the language, so the titles are taken with that
    // switch in force.
    const TPrintTexts &pt = PrintTexts();
    const bool vat = GoodsTablesShowVat(D);
    // A KSeF correction without corrected line data loses its goods tables and their captions, but
    // kind 2 still prints the summary and the amounts.
    bool skipGoods = false;
    if (auto *k = dynamic_cast<TDokKSeFKorekta *>(&D))
      skipGoods = !k->CorrectedTowData();
    if (!skipGoods) {
      // Must run for each section, as it refills the shared set with the titles of this pass; cols
      // is a reference to that set, not a copy.
      PrepareGoodsColumns(D, vat, D.OdCenBrutto());
      const TGoodsColumns &cols = GoodsColumns();
      const QString title = kind == 1 ? pt.Bylo : kind == 2 ? pt.PowinnoByc : pt.TabelaTowarow;
      Out << QStringLiteral("<table style=\"border:%1; margin-top:6\"><tr><td><b>").arg(Border()) +
                 EscapeXmlQuoted(title) + QStringLiteral("</b></td></tr></table>");
      Out << QStringLiteral("<table width=\"100%\" cellspacing=0 style=\"border-top:%1; "
                            "border-left:%1\">")
                 .arg(Border());
      // With VAT the header has two rows. The group cell spans two columns in the first row, rate
      // and amount go into the second, and the other titles span both rows.
      QString head = QStringLiteral("<tr>"), under;
      for (int i = 0; i < cols.Count; ++i) {
        const TGoodsColumn &c = cols[i];
        const QString t = TextToHtml(c.Title);
        if (c.Kind == gcVatRate || c.Kind == gcVatAmount)
          under += QStringLiteral("<th>") + t + QStringLiteral("</th>");
        else if (c.Kind == gcVatGroup)
          head += QStringLiteral("<th colspan=2>") + t + QStringLiteral("</th>");
        else
          head += (vat ? QStringLiteral("<th rowspan=2>") : QStringLiteral("<th>")) + t +
                  QStringLiteral("</th>");
      }
      Out << head + QStringLiteral("</tr>");
      if (vat && !under.isEmpty())
        Out << QStringLiteral("<tr>") + under + QStringLiteral("</tr>");
      const QString prefix = kind == 1 ? QStringLiteral("TB") : QStringLiteral("T");
      TTowary *lines = LinesOf(kind);
      // Lines are numbered by this counter, so column 0 never asks the document for a field.
      int n = 0;
      for (lines->First(); !lines->Eof(); lines->Next()) {
        ++n;
        QString row = QStringLiteral("<tr>");
        for (int i = 0; i < cols.Count; ++i) {
          const int k = cols[i].Kind;
          // The group is only a heading: its two columns carry the cells, and a cell here would
          // shift the rest of the row.
          if (k == gcVatGroup)
            continue;
          QString value;
          if (k == 0) {
            value = QString::number(n);
          } else {
            // The shared suffix ends in a bracket that GetValue names do not have: "_Nazwa1]"
            // becomes "_Nazwa1", and the field asked for is "T_Nazwa1", or "TB_Nazwa1" for the
            // lines before a correction.
            QString suffix = GoodsColumnSuffix(k, foreign);
            suffix.chop(1); // the closing bracket of the placeholder
            value = V(prefix + suffix);
          }
          // Columns without an entry here keep the right alignment of the data class, which suits
          // amounts.
          const QString align = k == 0 || k == 3 || k == 4
                                    ? QStringLiteral(" style=\"text-align:center;\"")
                                : k == 1 || k == 2 ? QStringLiteral(" style=\"text-align:left;\"")
                                                   : QString();
          row += QStringLiteral("<td class=\"data\"") + align + u'>' + TextToHtml(value) +
                 QStringLiteral("</td>");
        }
        Out << row + QStringLiteral("</tr>");
      }
      Out << QStringLiteral("</table>");
    }
    // Summary and amounts belong to the corrected state, so they are left to the kind 2 section
    // that follows.
    if (kind == 1)
      return;

    if (vat) {
      Out << QStringLiteral("<table align=\"right\" width=\"60%\" cellspacing=0 "
                            "style=\"border-top:%1; border-left:%1; margin-top:6\">")
                 .arg(Border());
      Out << QStringLiteral("<tr><th>") + EscapeXmlQuoted(pt.WedlugStawki) +
                 QStringLiteral("</th><th>") + EscapeXmlQuoted(pt.ObrotNetto) +
                 QStringLiteral("</th><th>") + EscapeXmlQuoted(pt.KwotaVat) +
                 QStringLiteral("</th><th>") + EscapeXmlQuoted(pt.ObrotBrutto) +
                 QStringLiteral("</th></tr>");
      // The S_ fields are read for the rate the summary cursor stands on, so each row must be
      // built before NextStawka moves it.
      for (D.FirstStawka(); !D.EndOfSummary(); D.NextStawka())
        Out << QStringLiteral(
                   "<tr><td class=\"data\" width=\"31%\" style=\"text-align:center;\">") +
                   TextToHtml(V(foreign ? QStringLiteral("S_StawkaVat2")
                                        : QStringLiteral("S_StawkaVat1"))) +
                   QStringLiteral("</td><td class=\"data\" width=\"23%\">") +
                   TextToHtml(V(QStringLiteral("S_ObrotNetto"))) +
                   QStringLiteral("</td><td class=\"data\" width=\"23%\">") +
                   TextToHtml(V(QStringLiteral("S_KwotaVat"))) +
                   QStringLiteral("</td><td class=\"data\" width=\"23%\">") +
                   TextToHtml(V(QStringLiteral("S_ObrotBrutto"))) + QStringLiteral("</td></tr>");
      if (Typ == 31)
        Out << QStringLiteral("<tr><td class=\"data\" colspan=4 style=\"text-align:left;\">") +
                   TextToHtml(pt.UwagaVATUE) + QStringLiteral("</td></tr>");
      // The summary is aligned right and text would flow beside it; the clearing break moves what
      // follows below it.
      Out << QStringLiteral("</table><br clear=\"all\">");
    }
    if (Typ == 199)
      return;
    // Named as the printout names it: an advance by its own label, a refund
    // "Do zwrotu" with the amount unsigned.
    const bool grossOrder = Typ == 2 && ZamowBrutto;
    // An order totalled by gross prices keeps its own label and amount even where IsZwrot would
    // report a refund.
    const bool refund = !grossOrder && IsZwrot(D);
    const QString due = grossOrder           ? pt.DoZaplCenyBrutto
                        : D.IsKsefZaliczka() ? pt.KwotaZaliczki
                        : refund             ? pt.DoZwrotu
                                             : pt.DoZaplaty;
    // A refund changes the field name as well: "Slownie1" becomes "Slownie1DoZwrotu", so the words
    // match the amount printed above them.
    const QString suffix = refund ? QStringLiteral("DoZwrotu") : QString();
    Out << QStringLiteral("<p style=\"font-weight:bold; font-size:16\">") + Label(due) + u' ' +
               TextToHtml(V(refund ? QStringLiteral("DoZwrotu") : QStringLiteral("DoZaplaty"))) +
               QStringLiteral("</p>");
    if (D.StngOn(QStringLiteral("DokShowKwotaSlownie")))
      Out << QStringLiteral("<p>") + Label(pt.Slownie) + u' ' +
                 TextToHtml(V((foreign ? QStringLiteral("Slownie2") : QStringLiteral("Slownie1")) +
                              suffix)) +
                 QStringLiteral("</p>");
    // These kinds end with the amount due and have no payment box or bank account.
    if (OneOf(Typ, {1, 2, 3, 10, 11, 34, 50, 199}))
      return;
    // The digit picks the language variant of a field, for example FormaPl1 in the base pass and
    // FormaPl2 in the foreign one.
    const QString n = foreign ? QStringLiteral("2") : QStringLiteral("1");
    Out << QStringLiteral("<table width=\"100%\" style=\"border:%1\">").arg(Border());
    Out << QStringLiteral("<tr><td>") + Label(pt.FormaPl) + QStringLiteral("&nbsp; ") +
               TextToHtml(V(QStringLiteral("FormaPl") + n)) + QStringLiteral("</td><td>") +
               Label(pt.Zaplacono) + QStringLiteral("</td><td align=\"right\">") +
               TextToHtml(V(QStringLiteral("Zaplacono"))) + QStringLiteral("</td></tr>");
    Out << QStringLiteral("<tr><td>") + TextToHtml(V(QStringLiteral("TerminPl") + n)) +
               QStringLiteral("</td><td>") + Label(pt.PozDoZapl) +
               QStringLiteral("</td><td align=\"right\">") +
               TextToHtml(V(QStringLiteral("PozDoZapl"))) + QStringLiteral("</td></tr>");
    Out << QStringLiteral("</table>");
    if (const QString konto = V(QStringLiteral("KontoBankowe") + n); !konto.trimmed().isEmpty())
      Out << QStringLiteral("<table width=\"100%\" style=\"border:%1\"><tr><td>").arg(Border()) +
                 TextToHtml(konto) + QStringLiteral("</td></tr></table>");
  }

  // Runs once after all goods passes, so these parts are not repeated for a bilingual document.
  // Each is left out when its text is empty, apart from the signatures, which a setting can force.
  void ClosingParts()
  {
    if (const QString h = V(QStringLiteral("NaglUmowy")); !h.isEmpty())
      Out << QStringLiteral("<p align=\"center\" style=\"font-weight:bold; font-size:%1\">")
                     .arg(Px(2)) +
                 EscapeXmlQuoted(h) + QStringLiteral("</p>");
    if (const QString t = V(QStringLiteral("TekstUmowy")); !t.isEmpty())
      Out << QStringLiteral("<p align=\"justify\" style=\"font-size:%1\">").arg(Px(-1)) +
                 EscapeXmlQuoted(t) + QStringLiteral("</p>");
    if (Typ != 199)
      if (const QString s = V(QStringLiteral("StalaUwaga")); !s.isEmpty())
        Out << QStringLiteral("<p align=\"center\" style=\"font-style:italic; font-weight:bold; "
                              "font-size:%1\">")
                       .arg(Px(1)) +
                   EscapeXmlQuoted(s) + QStringLiteral("</p>");

    const bool always = D.StngOn(QStringLiteral("DokAlwaysShowSignatures"));
    const QString wyst = V(QStringLiteral("Wystawil")), odebr = V(QStringLiteral("Odebral"));
    // One name is enough to print the block, but a party without a name then gets no caption. With
    // the setting on, both captions appear even over empty names.
    if (always || !wyst.trimmed().isEmpty() || !odebr.trimmed().isEmpty()) {
      const TPrintTexts &pt = PrintTexts();
      auto label = [&](const QString &text, const QString &name) {
        return always || !name.trimmed().isEmpty()
                   ? QStringLiteral("<u>") + Label(text) + QStringLiteral("</u>")
                   : QString();
      };
      const QString bold = QStringLiteral("font-weight:bold; font-size:") + Px(1);
      // The bottom margin keeps 30 mm free under the names before the remarks begin.
      Out << QStringLiteral("<table width=\"100%\" style=\"margin-bottom:30mm\">");
      PartyRow(label(pt.Wystawil, wyst), label(pt.Odebral, odebr));
      PartyRow(TextToHtml(wyst) + QStringLiteral("<br />"),
               TextToHtml(odebr) + QStringLiteral("<br />"), bold);
      Out << QStringLiteral("</table>");
    }
    if (const QString u = V(QStringLiteral("Uwagi")); !u.trimmed().isEmpty()) {
      QString p = QStringLiteral("<p align=\"justify\">");
      // The setting governs only the heading word; the remarks themselves are printed either way.
      if (D.StngOn(QStringLiteral("DokShowUwagiWord")))
        p += QStringLiteral("<b>") + Label(PrintTexts().Uwagi) + QStringLiteral("</b><br />");
      Out << p + TextToHtml(u) + QStringLiteral("</p>");
    }
    if (const QString info = V(QStringLiteral("Info")); !info.trimmed().isEmpty())
      Out << QStringLiteral("<p align=\"center\" style=\"font-size:%1\">").arg(Px(-2)) +
                 TextToHtml(info) + QStringLiteral("</p>");
  }

  // Held by reference like the texts below, so the document must outlive the writer. Rendering
  // also moves its line and rate cursors.
  TDokSprzedazy &D;
  const TPrintTexts &Pt;
  // Pieces in page order; SaveHtmlLines later ends each one with a line break.
  QStringList Out;
  int F = 10;
  // Header fill, header text and line colours, already in the hex form the styles use.
  QString H, T, L;
  bool SellerOnRight = false, ZamowBrutto = false, Old = false;
  int TranslationLayout = 0, Typ = 0;
};

} // namespace

// The file starts with the UTF-8 byte order mark, and every line ends in CR LF whatever the
// platform. The bytes are collected first and handed to SaveUserFile in one call.
void SaveHtmlLines(const QString &FileName, const QStringList &Lines)
{
  QByteArray bytes("\xEF\xBB\xBF");
  for (const QString &line : Lines)
    bytes += line.toUtf8() + "\r\n";
  SaveUserFile(FileName, bytes);
}

// Escapes plain text and turns its line breaks into break tags, placed between lines but not after
// the last. Each line also ends in CR LF in the source, so even an empty text returns one CR LF.
QString TextToHtml(const QString &Text)
{
  QString t = Text;
  // CR LF pairs must go before lone CRs; in the other order each pair would turn into two line
  // breaks.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(u'\r', u'\n');
  const QStringList lines = t.split(u'\n');
  QString r;
  for (int i = 0; i < lines.size(); ++i) {
    // Escaping is done per line, before the break tag is added, so the tag itself is not escaped.
    r += EscapeXmlQuoted(lines[i]);
    if (i + 1 < lines.size())
      r += QStringLiteral("<br />");
    r += QStringLiteral("\r\n");
  }
  return r;
}

QStringList MakeHtmlDocument(TDokSprzedazy &ADok, int APrintMode)
{
  // The guard takes the old print mode before it is changed below, and its destructor sets it back
  // on a normal return and on an exception alike.
  struct TRestore
  {
    TDokSprzedazy &Dok;
    int Mode;
    ~TRestore()
    {
      Dok.SetPrintMode(Mode);
      ChangeLocales(QString());
    }
  } restore{ADok, ADok.PrintMode()};
  ADok.SetPrintMode(APrintMode);
  ChangeLocales(ADok.Waluta());
  // Render finishes and the result is formed before the guard is destroyed, so all values are read
  // under the requested mode and the document's currency.
  return THtmlWriter(ADok).Render();
}

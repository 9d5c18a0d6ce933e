// The document path's e-mail step: a new invoice sent from its document
// window through the wired main window to the SMTP stand-in, with the
// attachment rendered by the real page-picture PDF.
#include "core/appdatamodule.h"
#include "docpathfixture.h"
#include "printing/ui/frmsendmail.h"

#include <QButtonGroup>
#include <QCheckBox>

namespace {

using namespace docpath;

// The mail settings pointed at the SMTP stand-in, as the "Poczta" page
// stores them.
void MailThrough(TDBSettings &Db, TfrmSendMail &Send, const kwtest::StandIn &Server)
{
  Db.SetString("MailSMTPHost", "127.0.0.1");
  Db.SetInteger("MailSMTPPort", Server.Port());
  Db.SetBoolean("MailSMTPUseTLS", false);
  Db.SetString("MailSMTPUser", "");
  Db.SetString("MailFromName", KSellerName);
  Db.SetString("MailFromAddr", "biuro@dab.example");
  // The certificate file is set on the window object and not in the settings, so Send must be the
  // very instance the e-mail action later opens.
  Send.CaFile = QString::fromStdString(Server.CaFile());
}

TEST_F(DocPathTest, InvoiceMailedFromItsWindowWithItsPdf)
{
  kwtest::StandIn server("smtp.py", {.Tls = true});
  auto *send = W->findChild<TfrmSendMail *>();
  ASSERT_NE(send, nullptr) << "the window is made with the main window";
  MailThrough(Db(), *send, server);

  TVrReportDokForm *f = NewDocument(501);
  ASSERT_NE(f, nullptr);
  FindBuyer(*f, "Zielony");
  AddLine(*f, "BLAT", "Blat dębowy", 2, "100", "0.23");
  // AddLine changes the model directly, so one timer tick is run by hand and the window takes the
  // line in without the test waiting for it.
  Refresh(*f);

  // A failed ASSERT inside the step only leaves the lambda, so this flag carries the result out:
  // it stays false if another kind of window opened, and the test then stops after the trigger.
  bool shown = false;
  OnModal([&](QWidget *m) {
    auto *d = qobject_cast<TfrmSendMail *>(m);
    ASSERT_NE(d, nullptr) << m->metaObject()->className();
    shown = true;
    EXPECT_EQ(d->windowTitle(), "Wyślij dokument");
    EXPECT_EQ(d->edtToName->text(), KBuyerName);
    EXPECT_TRUE(d->edtTo->text().isEmpty()) << "no address stored yet";
    d->edtTo->setText("zakupy@zielony.example");
    d->btnOK->click();
  });
  f->actEmail->trigger();
  ASSERT_TRUE(shown);
  // The question about storing the address is answered by the fixture's default of mrYes. The
  // address lands under BuyerId only because FindBuyer picked the seeded contractor.
  EXPECT_EQ(AppDataModule()->GetKontrahentEmail(BuyerId), "zakupy@zielony.example")
      << "stored for the contractor after the question";

  const auto journal = server.Journal();
  ASSERT_EQ(journal.size(), 1u);
  // The closing bracket is part of the match, so a second recipient would fail it too.
  EXPECT_NE(journal[0].find("\"rcpt_tos\": [\"zakupy@zielony.example\"]"), std::string::npos);
  // The attachment as Python's email package takes it out, then poppler.
  const std::string got = (server.StateDir() / "messages" / "1.eml").string();
  const std::string pdf = (Tmp.path() / "attachment.pdf").string();
  // A message without an attachment makes the [0] raise, which shows as a non-zero exit code. The
  // decoded bytes go to the file and only the attachment's name is printed.
  const auto x = kwtest::RunProcess(
      {"/usr/bin/python3", "-c",
       "import sys, email, email.policy\n"
       "m = email.message_from_binary_file(open(sys.argv[1],'rb'), policy=email.policy.default)\n"
       "a = [p for p in m.iter_parts() if p.get_content_disposition() == 'attachment'][0]\n"
       "open(sys.argv[2],'wb').write(a.get_payload(decode=True))\n"
       "print(a.get_filename())\n",
       got, pdf});
  ASSERT_EQ(x.ExitCode, 0) << x.Output;
  EXPECT_EQ(x.Output, "Faktura.pdf\n") << "the caption of a document not issued";
  const auto info = kwtest::RunProcess({"pdfinfo", pdf});
  EXPECT_NE(info.Output.find("Pages:           1"), std::string::npos) << info.Output;
  const auto images = kwtest::RunProcess({"pdfimages", "-list", pdf});
  // The size is that of an A4 page at 400 dpi: 210 / 25.4 * 400 gives 3307 and 297 / 25.4 * 400
  // gives 4677.
  EXPECT_NE(images.Output.find("3307  4677  rgb     3   8  jpeg"), std::string::npos)
      << images.Output;
  // Other boxes, such as the question about the address, are recorded too, so the whole list is
  // searched and no position is assumed.
  bool told = false;
  for (const auto &b : Boxes.Shown)
    told = told || b.Msg == "Dokument został wysłany.";
  EXPECT_TRUE(told);
}

// The HTML attachment of an e-invoice without VAT (a margin invoice, or one
// of a seller who is no VAT payer) has, like its printout, no VAT columns and
// no VAT summary.
TEST_F(DocPathTest, HtmlAttachmentOfAnInvoiceWithoutVatShowsNoVat)
{
  kwtest::StandIn server("smtp.py", {.Tls = true});
  auto *send = W->findChild<TfrmSendMail *>();
  ASSERT_NE(send, nullptr);
  MailThrough(Db(), *send, server);

  struct Case
  {
    const char *Name;
    int DokTyp;
    bool SellerVat;
    const char *Rate;
  };
  // One server takes the mail of both cases and its journal keeps growing, so the count runs on:
  // 1, then 2, which is also the number in the message's file name.
  int sent = 0;
  for (const Case c :
       {Case{"margin invoice", 505, true, "-3"}, Case{"seller without VAT", 501, false, "-1"}}) {
    SCOPED_TRACE(c.Name);
    // Set before NewDocument, so that the document is created under this case's seller status.
    Db().SetBoolean("SprzedVAT", c.SellerVat);
    TVrReportDokForm *f = NewDocument(c.DokTyp);
    ASSERT_NE(f, nullptr);
    FindBuyer(*f, "Zielony");
    AddLine(*f, "BLAT", "Blat dębowy", 2, "100", c.Rate);
    Refresh(*f);
    const QString printout = PagesText(*f);
    EXPECT_FALSE(printout.contains("Stawka VAT")) << printout.toStdString();

    OnModal([](QWidget *m) {
      auto *d = qobject_cast<TfrmSendMail *>(m);
      ASSERT_NE(d, nullptr);
      d->edtTo->setText("zakupy@zielony.example");
      // QButtonGroup::button looks up by id, not by position in the group.
      d->FileFormats->button(1)->setChecked(true); // HTML
      d->btnOK->click();
    });
    f->actEmail->trigger();
    ASSERT_EQ(server.Journal().size(), size_t(++sent));
    const std::string got =
        (server.StateDir() / "messages" / (std::to_string(sent) + ".eml")).string();
    // The utf-8-sig codec drops a leading byte order mark if there is one, and bytes that are not
    // UTF-8 end the script with an error.
    const auto x = kwtest::RunProcess(
        {"/usr/bin/python3", "-c",
         "import sys, email, email.policy\n"
         "m = email.message_from_binary_file(open(sys.argv[1],'rb'), "
         "policy=email.policy.default)\n"
         "a = [p for p in m.iter_parts() if p.get_content_disposition() == 'attachment'][0]\n"
         "sys.stdout.write(a.get_payload(decode=True).decode('utf-8-sig'))\n",
         got});
    ASSERT_EQ(x.ExitCode, 0) << x.Output;
    const QString html = QString::fromStdString(x.Output);
    // These two texts must be present, or the checks for missing VAT texts below would also pass
    // on an empty attachment.
    EXPECT_TRUE(html.contains("Blat dębowy")) << "the goods table is there";
    EXPECT_TRUE(html.contains("Do zapłaty:"));
    EXPECT_FALSE(html.contains("Stawka VAT")) << x.Output;
    EXPECT_FALSE(html.contains("Kwota VAT")) << x.Output;
    EXPECT_FALSE(html.contains("Według stawki VAT")) << x.Output;
    f->close();
  }
}

} // namespace

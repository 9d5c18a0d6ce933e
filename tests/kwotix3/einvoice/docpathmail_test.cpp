// The document path's e-mail step: a new invoice sent from its document
// window through the wired main window to the SMTP stand-in, with the
// attachment rendered by the real page-picture PDF.
#include "core/appdatamodule.h"
#include "docpathfixture.h"
#include "printing/ui/frmsendmail.h"

#include <QCheckBox>

namespace {

using namespace docpath;

TEST_F(DocPathTest, InvoiceMailedFromItsWindowWithItsPdf)
{
  kwtest::StandIn server("smtp.py", {.Tls = true});
  Db().SetString("MailSMTPHost", "127.0.0.1");
  Db().SetInteger("MailSMTPPort", server.Port());
  Db().SetBoolean("MailSMTPUseTLS", false);
  Db().SetString("MailSMTPUser", "");
  Db().SetString("MailFromName", KSellerName);
  Db().SetString("MailFromAddr", "biuro@dab.example");
  auto *send = W->findChild<TfrmSendMail *>();
  ASSERT_NE(send, nullptr) << "the window is made with the main window";
  send->CaFile = QString::fromStdString(server.CaFile());

  TVrReportDokForm *f = NewDocument(501);
  ASSERT_NE(f, nullptr);
  FindBuyer(*f, "Zielony");
  AddLine(*f, "BLAT", "Blat dębowy", 2, "100", "0.23");
  Refresh(*f);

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
  EXPECT_EQ(AppDataModule()->GetKontrahentEmail(BuyerId), "zakupy@zielony.example")
      << "stored for the contractor after the question";

  const auto journal = server.Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_NE(journal[0].find("\"rcpt_tos\": [\"zakupy@zielony.example\"]"), std::string::npos);
  // The attachment as Python's email package takes it out, then poppler.
  const std::string got = (server.StateDir() / "messages" / "1.eml").string();
  const std::string pdf = (Tmp.path() / "attachment.pdf").string();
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
  EXPECT_NE(images.Output.find("3307  4677  rgb     3   8  jpeg"), std::string::npos)
      << images.Output;
  bool told = false;
  for (const auto &b : Boxes.Shown)
    told = told || b.Msg == "Dokument został wysłany.";
  EXPECT_TRUE(told);
}

} // namespace

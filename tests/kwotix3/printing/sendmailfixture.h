#pragma once

// Shared by the SQLite and MariaDB tests of "Wyślij dokument": a document
// window whose PDF is a small fixed file, the exchange run as the user runs
// it, and the typed address remembered for the contractor by its length.
#include "core/appdatamodule.h"
#include "documents/doksprzedazy.h"
#include "printing/ui/frmsendmail.h"
#include "shell/ui/customfrmdok.h"
#include "support/scriptedmessages.h"
#include "support/standin.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace sendmailtest {

inline const char *const KPdf = "%PDF-1.4\n% stand-in page\n%%EOF\n";

// A document window whose PDF is KPdf; the modes it was asked for are kept.
class TMailFrmDok : public TCustomFrmDok
{
public:
  explicit TMailFrmDok(std::unique_ptr<TDokSprzedazy> d) : FDok(std::move(d)) {}
  TDokument *Dok() const override { return FDok.get(); }
  void SaveToFile(const QString &) override {}
  void MakePdfDocument(const QString &FileName, int PrintMode) override
  {
    Modes.push_back(PrintMode);
    QFile f(FileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(KPdf);
  }
  std::vector<int> Modes;
  std::unique_ptr<TDokSprzedazy> FDok;
};

// Runs the exchange; Edit changes the form before "&Wyślij" is pressed.
// The error text when it raised, else empty; Sent tells what it returned.
inline QString RunSendMail(TfrmSendMail &Dlg, TCustomFrmDok &Win, bool &Sent,
                           const std::function<void(TfrmSendMail &)> &Edit = {})
{
  Sent = false;
  QTimer::singleShot(0, &Dlg, [&Dlg, Edit] {
    if (Edit)
      Edit(Dlg);
    if (Dlg.isVisible())
      Dlg.btnOK->click();
    if (Dlg.isVisible())
      Dlg.reject();
  });
  try {
    Sent = Dlg.SendMessage(Win);
  } catch (const std::exception &e) {
    return TDokument::ErrorText(e);
  }
  return {};
}

// An address of Length characters: "biuro.zakupow@", a label, ".debowa.example".
inline QString AddressOfLength(int Length)
{
  return QStringLiteral("biuro.zakupow@") + QString(Length - 29, QLatin1Char('d')) +
         QStringLiteral(".debowa.example");
}

// The contractor's e-mail column holds 70 characters: an address of 70 is
// remembered after the question, a longer one is not and the user is told
// so instead of being asked; the mail goes to the server every time.
inline void ExpectAddressesRememberedByLength(TfrmSendMail &Dlg, TMailFrmDok &Win,
                                              kwtest::ScriptedMessages &Boxes,
                                              kwtest::StandIn &Server)
{
  TAppDataModule &app = *AppDataModule();
  TAppKontrahent k{-1, "Hurtownia Dębowa S.A.", "ul. Dębowa 9", "PL", "7740001454", Currency()};
  const qint64 id = app.AddKontrahent(k);
  ASSERT_GT(id, 0);
  auto &doc = *static_cast<TDokSprzedazy *>(Win.Dok());
  doc.Nabywca().SetID(int(id));
  const QString old = AddressOfLength(40);
  const struct
  {
    QString Stored;
    int Length;
    bool Asked;
    const char *Told; // the notice instead of the question
  } cases[] = {
      {"", 70, true, nullptr},
      {"", 71, false, "może mieć najwyżej 70 znaków, a ma 71 znaków"},
      {"", 82, false, "może mieć najwyżej 70 znaków, a ma 82 znaki"},
      {old, 70, true, nullptr},
      {old, 71, false, "może mieć najwyżej 70 znaków, a ma 71 znaków"},
  };
  size_t delivered = Server.Journal().size();
  for (const auto &c : cases) {
    SCOPED_TRACE(QString("%1 characters over \"%2\"").arg(c.Length).arg(c.Stored).toStdString());
    app.SetKontrahentEmail(id, c.Stored);
    const QString typed = AddressOfLength(c.Length);
    ASSERT_EQ(typed.size(), c.Length);
    Boxes.Shown.clear();
    Boxes.Push(mrYes, true); // "Tak" to remembering, were it asked
    bool sent = false;
    EXPECT_EQ(RunSendMail(Dlg, Win, sent, [&](TfrmSendMail &d) { d.edtTo->setText(typed); }), "");
    EXPECT_TRUE(sent);
    ASSERT_FALSE(Boxes.Shown.empty());
    const QString first = Boxes.Shown.front().Msg;
    EXPECT_EQ(first.startsWith("Czy "), c.Asked) << first.toStdString();
    if (c.Told) {
      EXPECT_TRUE(first.contains(QString::fromUtf8(c.Told))) << first.toStdString();
      EXPECT_TRUE(first.contains("nie zostanie zapamiętany")) << first.toStdString();
    }
    EXPECT_EQ(Boxes.Shown.back().Msg, "Dokument został wysłany.");
    EXPECT_EQ(app.GetKontrahentEmail(id), c.Asked ? typed : c.Stored);
    const auto journal = Server.Journal();
    ASSERT_EQ(journal.size(), delivered + 1) << "the message reached the server";
    EXPECT_NE(journal.back().find(typed.toStdString()), std::string::npos) << journal.back();
    delivered = journal.size();
  }
}

} // namespace sendmailtest

// The number a new document's window shows is the number it is issued
// under: a proposed number another window or user took meanwhile is
// refused by name, and the window shows the next one for the next "Gotowe".

#include "docpathfixture.h"

#include "core/appdatamodule.h"

namespace docpath {
namespace {

const QString KAsk =
    QStringLiteral("Czy dokument jest już na pewno przygotowany i chcesz go teraz wystawić?");

class DocPathNumberTest : public DocPathTest
{
protected:
  // A new 501 for the seeded buyer, one line, paid by transfer.
  TVrReportDokForm *NewInvoice()
  {
    TVrReportDokForm *f = NewDocument(501);
    if (!f)
      return nullptr;
    FindBuyer(*f, "hurtownia ziel");
    f->Sales()->Nabywca().SetCountryCode("PL");
    f->Sales()->SetFormaPl(1, "przelew");
    AddLine(*f, "REGAL", QStringLiteral("Regał dębowy"), 1, "1000.00", "0.23");
    Refresh(*f);
    return f;
  }
  // "Gotowe": the saved dialog closed when it opens; whether it opened.
  bool Issue(TVrReportDokForm &F)
  {
    ModalSeen = false;
    OnModal([](QWidget *m) {
      if (auto *dlg = qobject_cast<TfrmMakeOut *>(m))
        dlg->btnClose->click();
    });
    F.actMakeOut->trigger();
    QCoreApplication::processEvents();
    return ModalSeen;
  }
  QStringList StoredNumbers()
  {
    QStringList r;
    TDbQuery q(&Conn());
    q.SetSQL("select numer from dokument order by dok_id");
    for (q.Open(); !q.Eof(); q.Next())
      r << q.AsString(0);
    return r;
  }
  // The scheme's numbers of this month: F0001/MM/YY, …
  static QString Numer(int N)
  {
    return QStringLiteral("F%1").arg(N, 4, 10, QLatin1Char('0')) +
           QDate::currentDate().toString(QStringLiteral("/MM/yy"));
  }
};

// Two windows both propose F0001; the first is issued with it. The second is
// refused before its question, naming the number taken and the one it shows
// now, and is issued under that one at the next "Gotowe".
TEST_F(DocPathNumberTest, ANumberTakenByAnotherWindowIsRefusedAndTheNextShown)
{
  Db().SetBoolean("ItfAutoCloseMadeDok", false);
  TVrReportDokForm *a = NewInvoice();
  TVrReportDokForm *b = NewInvoice();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(a->Dok()->Numer(), Numer(1));
  ASSERT_EQ(b->Dok()->Numer(), Numer(1));
  EXPECT_TRUE(Issue(*a));
  ASSERT_TRUE(a->Dok()->Wystawiony());
  EXPECT_EQ(a->Dok()->Numer(), Numer(1));

  W->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(b->parentWidget()));
  Boxes.Shown.clear();
  EXPECT_FALSE(Issue(*b));
  EXPECT_FALSE(b->Dok()->Wystawiony());
  ASSERT_EQ(Boxes.Shown.size(), 1u) << "refused before the question";
  EXPECT_EQ(Boxes.Shown[0].DlgType, TMsgDlgType::mtWarning);
  EXPECT_EQ(Boxes.Shown[0].Msg,
            QStringLiteral("Dokument o takim samym numerze był już wystawiony. Dokument nie może "
                           "być wystawiony.\r\n\r\nNumer %1 ma już inny dokument. W dokumencie "
                           "podano następny wolny numer %2; \"Gotowe\" wystawi dokument pod tym "
                           "numerem.")
                .arg(Numer(1), Numer(2)));
  EXPECT_EQ(StoredNumbers(), QStringList{Numer(1)});
  // The window shows the number it will be issued under.
  EXPECT_EQ(b->Dok()->Numer(), Numer(2));
  Refresh(*b);
  const QString pages = PagesText(*b);
  EXPECT_TRUE(pages.contains(Numer(2))) << pages.toStdString();
  EXPECT_FALSE(pages.contains(Numer(1))) << pages.toStdString();
  PageShot(*b, 0, "docpath-numer-zajety");

  Boxes.Shown.clear();
  EXPECT_TRUE(Issue(*b));
  ASSERT_TRUE(b->Dok()->Wystawiony());
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg, KAsk);
  EXPECT_EQ(b->Dok()->Numer(), Numer(2));
  EXPECT_EQ(StoredNumbers(), (QStringList{Numer(1), Numer(2)}));
}

// Another user takes the number while the question is open: nothing is
// stored under another number; the refusal names the number, and the next
// "Gotowe" shows the next free one before it asks again.
TEST_F(DocPathNumberTest, ANumberTakenWhileTheQuestionIsOpenIsNotReplaced)
{
  Db().SetBoolean("ItfAutoCloseMadeDok", false);
  TVrReportDokForm *f = NewInvoice();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->Dok()->Numer(), Numer(1));
  // Another program issues F0001 (its counter moves on) as the user reads.
  Boxes.WhileShown = [this](const TMessageDlgRequest &r) {
    if (r.Msg != KAsk)
      return;
    Boxes.WhileShown = nullptr;
    Conn().StartTransaction();
    const auto taken =
        AppDataModule()->TakeDocumentNumber(Conn(), 0, 501, QDateTime::currentDateTime());
    Conn().ExecSQL(QStringLiteral("insert into dokument (dok_typ, numer, num_rok_mies, guid) "
                                  "values (501, :n, :rm, '{inny}')"),
                   {{QStringLiteral("n"), taken.Numer}, {QStringLiteral("rm"), taken.NumRokMies}});
    Conn().Commit();
  };
  Boxes.Shown.clear();
  EXPECT_FALSE(Issue(*f));
  EXPECT_FALSE(f->Dok()->Wystawiony());
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Boxes.Shown[0].Msg, KAsk);
  EXPECT_TRUE(Boxes.Shown[1].Msg.contains(
      QStringLiteral("Numer %1 został w międzyczasie nadany innemu dokumentowi.").arg(Numer(1))))
      << Boxes.Shown[1].Msg.toStdString();
  EXPECT_EQ(StoredNumbers(), QStringList{Numer(1)}) << "only the other program's";
  EXPECT_EQ(f->Dok()->Numer(), Numer(1));

  Boxes.Shown.clear();
  EXPECT_FALSE(Issue(*f));
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_TRUE(Boxes.Shown[0].Msg.contains(Numer(2))) << Boxes.Shown[0].Msg.toStdString();
  EXPECT_EQ(f->Dok()->Numer(), Numer(2));
  Boxes.Shown.clear();
  EXPECT_TRUE(Issue(*f));
  EXPECT_EQ(f->Dok()->Numer(), Numer(2));
  EXPECT_EQ(StoredNumbers(), (QStringList{Numer(1), Numer(2)}));
}

} // namespace
} // namespace docpath

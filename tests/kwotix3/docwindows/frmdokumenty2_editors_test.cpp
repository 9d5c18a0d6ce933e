/*
 * Drives the dialogs that the documents table opens over a row, and checks what reaches the
 * database. The class below replaces the window's ExecDialog with a function that hands each
 * dialog to the next entry of Answers, so a test types, accepts or changes the database while the
 * window's action is still running. Answers and Script therefore come before the trigger.
 * Afterwards the tests compare the messages, the dokument row and the text inflated from the blob,
 * since the row and the stored document have to agree. The column chooser is answered by a queued
 * step instead, and the text editor's own test builds its dialog directly.
 */
#include "core/pathtool.h"
#include "core/ui/frmtablecolumns.h"
#include "core/user.h"
#include "documents/dokksefbase.h"
#include "docwindows/ui/frmksefrefedit.h"
#include "docwindows/ui/frmsynmemo.h"
#include "kwotix3/docwindows/dokumentyfixture.h"
#include "support/queuedsteps.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>

namespace {

using doklisttest::DokActionsTest;

// Blob, Text and Row read the stored state straight from the database, so a check does not depend
// on what the window has loaded. Answers stands in for the user at the window's dialogs.
class DokEditorsTest : public DokActionsTest
{
protected:
  // The bytes as stored, still compressed. Comparing them before and after shows that a refused
  // save wrote nothing new.
  QByteArray Blob(int label)
  {
    return C()
        .ExecSQLScalar("select fileblob from dokblob where dok_id = :d", {{"d", Ids[label]}})
        .toByteArray();
  }
  QString Text(int label) { return QString::fromUtf8(TDokLoader::ZlibInflate(Blob(label))); }
  // Null columns turn into empty strings here, so a cleared reference and one never set compare
  // equal.
  QVariantMap Row(int label)
  {
    TDbQuery q(&C());
    q.SetSQL("select ksef_nr, ksef_invref, ksef_sesref, ksef_invhash from dokument where dok_id "
             "= :d");
    q.Bind("d", Ids[label]);
    q.Open();
    QVariantMap r;
    for (const char *c : {"ksef_nr", "ksef_invref", "ksef_sesref", "ksef_invhash"})
      r.insert(c, q.Field(c).toString());
    return r;
  }
  // Null when the document is not of a KSeF kind, so callers assert before use. They also keep the
  // store alive while they use the result.
  TDokKSeFBase *Stored(TDokStore &s, int label)
  {
    return dynamic_cast<TDokKSeFBase *>(s.OpenDokToMemory(Ids[label]));
  }
  // Goes through the header by visual position and translates each one to a logical index, so the
  // list has the order seen on screen, with hidden columns left out.
  QStringList ShownColumns(const TfrmDokumenty2 &w)
  {
    QStringList r;
    QHeaderView *h = w.Grid->horizontalHeader();
    auto *m = static_cast<TDbDatasetModel *>(w.Grid->model());
    for (int v = 0; v < h->count(); ++v)
      if (!w.Grid->isColumnHidden(h->logicalIndex(v)))
        r << m->ColumnField(h->logicalIndex(v));
    return r;
  }
  // The dialogs the window shows, answered by the test.
  QList<std::function<int(QDialog &)>> Answers;
  int Shown = 0;
  // Replaces the window's way of running a dialog. The count rises before the queue is looked at,
  // so unplanned dialogs are counted too. With no answer left the test fails but the dialog is
  // rejected, which ends a window that keeps showing its editor after each refusal.
  void Script()
  {
    Dok->ExecDialog = [this](QDialog &d) {
      ++Shown;
      if (Answers.isEmpty()) {
        ADD_FAILURE() << "unexpected dialog " << d.objectName().toStdString();
        return int(QDialog::Rejected);
      }
      return Answers.takeFirst()(d);
    };
  }
};

TEST_F(DokEditorsTest, ColumnChooserHidesAtOnceAppendsANewColumnAndTheLayoutStays)
{
  kwtest::QueuedSteps queued; // the steps for its dialogs go with the test
  Show();
  const QStringList before = ShownColumns(*Dok);
  ASSERT_TRUE(before.contains("numer"));
  ASSERT_FALSE(before.contains("dok_typ"));
  // Queued before the trigger, because the trigger returns only once the chooser has been closed,
  // and this step is what closes it.
  queued.Queue([] {
    auto *d = qobject_cast<TfrmTableColumns *>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < d->clbTableColumns->count(); ++i) {
      QListWidgetItem *it = d->clbTableColumns->item(i);
      if (it->text() == "Numer")
        it->setCheckState(Qt::Unchecked);
      if (it->text() == "Typ")
        it->setCheckState(Qt::Checked);
    }
    kwtest::SaveScreenshot(d, "dokumenty2-columns");
    d->accept();
  });
  Dok->actTableColumns->trigger();
  // The newly ticked column goes to the end of the list, while the others keep their order.
  QStringList expected = before;
  expected.removeAll("numer");
  expected << "dok_typ";
  EXPECT_EQ(ShownColumns(*Dok), expected);
  Dok->cmbSort->setCurrentIndex(2);
  EXPECT_EQ(ShownColumns(*Dok), expected) << "a new read of the list keeps it";
  Dok->done(mrCancel);

  Db().SetBoolean("NewDbFirstRun", false); // a new database shows no saved layout
  // A second window object has no layout of its own yet, so matching columns can only come from
  // what was saved.
  TfrmDokumenty2 again(W.get());
  again.setModal(false);
  again.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(ShownColumns(again), expected) << "kept with the grid when the window closed";
  again.done(mrCancel);
}

TEST_F(DokEditorsTest, XmlEditorStoresTheEditedTextOnlyWhenItLoadsAsTheRowsDocument)
{
  Show();
  Dok->MoveTo(RowOf(1));
  const QString stored = Text(1);
  ASSERT_TRUE(stored.startsWith("<?xml")) << stored.left(60).toStdString();
  ASSERT_TRUE(stored.contains("FV/1/26"));
  const QString guid = Dok->qDokumenty.Field("guid").toString();
  // The edited text keeps the \r\n line ends of the stored one, although the widget works with \n.
  // Comparing the blob with it later also shows that the line ends are put back on saving.
  QString edited = stored;
  edited.replace("Usługa", "Usługa protetyczna");
  QString broken = stored;
  broken.replace(QRegularExpression("typ=\"501\""), "typ=\"\"");
  QString otherGuid = stored;
  otherGuid.replace(guid, "{00000000-0000-0000-0000-000000000000}");
  ASSERT_NE(otherGuid, stored);
  // Builds an answer that types the given text and presses OK; t is captured by copy because the
  // answer runs later.
  auto typeIn = [](const QString &t) {
    return [t](QDialog &d) {
      auto &m = static_cast<TfrmSynMemo &>(d);
      m.SynEdit1->setPlainText(t);
      return int(QDialog::Accepted);
    };
  };
  // The first answer also checks what the editor opened with, before it types the text with the
  // empty type. The widget returns \n line ends, so the stored text is converted for the
  // comparison.
  Answers << [&](QDialog &d) {
    auto &m = static_cast<TfrmSynMemo &>(d);
    EXPECT_EQ(m.SynEdit1->toPlainText(), QString(stored).replace("\r\n", "\n"));
    EXPECT_FALSE(m.SynEdit1->document()->isModified());
    m.resize(700, 500);
    kwtest::SaveScreenshot(&m, "dokumenty2-xml-editor");
    return typeIn(broken)(d);
  };
  // Each refused text brings the editor back, so the third answer sees the text with the foreign
  // GUID and not the stored one.
  Answers << typeIn(otherGuid) << [&](QDialog &d) {
    EXPECT_EQ(static_cast<TfrmSynMemo &>(d).SynEdit1->toPlainText(),
              QString(otherGuid).replace("\r\n", "\n"))
        << "shown again with what was typed";
    return typeIn(edited)(d);
  };
  Script();
  Dok->actEditXml->trigger();
  EXPECT_EQ(Shown, 3);
  const QStringList m = Messages();
  ASSERT_EQ(m.size(), 2);
  EXPECT_TRUE(m[0].startsWith("Nie zapisano dokumentu:\r\nNieokreślony typ dokumentu."))
      << m[0].toStdString();
  EXPECT_TRUE(m[1].contains("Załadowany dokument ma nieprawidłowy GUID")) << m[1].toStdString();
  // Exactly what was typed: one prolog, as read.
  EXPECT_EQ(Text(1), edited);
  // A new store reads the document back, which shows that the saved text also loads and carries
  // the changed name.
  TDokStore s(C(), AppDataModule());
  auto *d = dynamic_cast<TDokSprzedazy *>(s.OpenDokToMemory(Ids[1]));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Towary()[0]->GetNazwa(1), "Usługa protetyczna");

  // Cancel stores nothing; a row without its blob says so.
  Answers << [](QDialog &d) {
    static_cast<TfrmSynMemo &>(d).SynEdit1->setPlainText("x");
    return int(QDialog::Rejected);
  };
  Dok->actEditXml->trigger();
  EXPECT_EQ(Text(1), edited);
  C().ExecSQL("delete from dokblob where dok_id = :d", {{"d", Ids[1]}});
  Boxes.Shown.clear();
  Dok->actEditXml->trigger();
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_EQ(Messages()[0], "OpenDokXml: Nie można załadować dokumentu. Nie można otworzyć "
                           "strumienia danych.\r\nFaktura FV/1/26(GUID:" +
                               guid + ")");
  // Three dialogs from the first trigger and one cancelled; the last trigger, on the row without
  // its blob, added none.
  EXPECT_EQ(Shown, 4);
}

// The text stays the row's document: strict XML, its type, its number, one
// root; and only the administrator edits it.
TEST_F(DokEditorsTest, XmlTextOfAnotherTypeOrNumberOrWithASecondRootIsRefused)
{
  const QString stored = Text(1);
  ASSERT_TRUE(stored.contains("typ=\"501\"")) << stored.left(200).toStdString();
  // Insertion point for what is put before the root element. It must be above 0, since the cases
  // expect the XML declaration in front of it.
  const qsizetype root = stored.indexOf("<KwotixDokument");
  ASSERT_GT(root, 0);
  struct Case
  {
    const char *What;
    // The last text is padded to one over the limit: the marks around the comment take 4 and 3
    // characters and the filling is 8388608 minus the stored length minus 6, so the total is
    // 8388608 - 6 + 7 = 8388609.
    QString Xml;
    // Only a fragment of the message, looked for with contains. The DOCTYPE cases share one,
    // because the declaration itself is refused whatever it declares.
    QString Reason;
  } cases[] = {
      {"type 501 to 30", QString(stored).replace("typ=\"501\"", "typ=\"30\""),
       "Nie można zmienić typu dokumentu: treść podaje typ 30 (Faktura), a zapisany dokument jest "
       "typu 501"},
      {"type 501 to 1", QString(stored).replace("typ=\"501\"", "typ=\"1\""),
       "Nie można zmienić typu dokumentu: treść podaje typ 1 "},
      {"another document's number", QString(stored).replace("FV/1/26", "FV/2/26"),
       "Nie można zmienić numeru dokumentu: treść podaje numer FV/2/26, a zapisany dokument ma "
       "numer FV/1/26."},
      {"a second root", stored + "\r\n<Dokument typ=\"501\"/>",
       "Treść zawiera więcej niż jeden dokument: po końcu dokumentu stoi element <Dokument>."},
      {"text after the root", stored + "\r\nreszta",
       "Treść zawiera więcej niż jeden dokument: po końcu dokumentu stoi tekst \"reszta\"."},
      {"text before the root", QString(stored).insert(root, "wstęp\r\n"),
       "Przed początkiem dokumentu stoi tekst \"wstęp\"."},
      {"an element before the root", QString(stored).insert(root, "<Inny/>\r\n"),
       "Przed początkiem dokumentu stoi element <Inny>."},
      {"internal entities (a billion laughs)",
       QString(stored).insert(root, "<!DOCTYPE KwotixDokument [<!ENTITY a \"ha\"><!ENTITY b "
                                    "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c "
                                    "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>\r\n"),
       "Treść zawiera deklarację <!DOCTYPE>: dokument nie może mieć deklaracji typu ani encji."},
      {"an external entity",
       QString(stored).insert(root, "<!DOCTYPE KwotixDokument [<!ENTITY x SYSTEM "
                                    "\"file:///etc/passwd\">]>\r\n"),
       "Treść zawiera deklarację <!DOCTYPE>: dokument nie może mieć deklaracji typu ani encji."},
      {"an external DTD",
       QString(stored).insert(root, "<!DOCTYPE KwotixDokument SYSTEM \"http://127.0.0.1/d.dtd\">"),
       "Treść zawiera deklarację <!DOCTYPE>: dokument nie może mieć deklaracji typu ani encji."},
      // What the program's tolerant reader would take; the stored text is
      // strict XML.
      {"a lone end tag before the root", QString(stored).insert(root, "</Inny>\r\n"),
       "znacznik końcowy </Inny> stoi przed początkiem dokumentu."},
      {"a lone end tag after the root", stored + "</KwotixDokument>\r\n",
       "znacznik końcowy </KwotixDokument> stoi po końcu dokumentu."},
      {"an empty root nested in the root",
       QString(stored).replace("Usługa", "Usługa<KwotixDokument/>"),
       "wewnątrz dokumentu stoi drugi element <KwotixDokument>."},
      {"a second declaration", QString(stored).insert(root, "<?xml version=\"1.0\"?>\r\n"),
       "deklaracja <?xml ... ?> może stać tylko na początku treści."},
      {"an undefined entity", QString(stored).replace("Usługa", "Usługa&nbsp;"),
       "encja &nbsp; nie jest określona"},
      {"&#0;", QString(stored).replace("Usługa", "Usługa&#0;"),
       "odwołanie &#0; wskazuje znak niedozwolony w XML."},
      {"&#xD800;", QString(stored).replace("Usługa", "Usługa&#xD800;"),
       "odwołanie &#xD800; wskazuje znak niedozwolony w XML."},
      {"a NUL character", QString(stored).replace("Usługa", QString("Usługa") + QChar(0)),
       "znak U+0000 jest w XML niedozwolony."},
      // One character above the bound, in a comment the loader would skip.
      {"a text longer than any document",
       stored + "<!--" + QString(TDokStore::MaxDokXmlChars - stored.size() - 6, u'x') + "-->",
       "Treść dokumentu jest za długa: 8388609 znaków, a dopuszczalne najwyżej 8388608"},
  };
  TDokStore s(C(), AppDataModule());
  const QByteArray blob = Blob(1);
  for (const Case &c : cases) {
    try {
      // The third argument is the text the edit started from. It still equals the blob's text, so
      // a refusal comes from the new text alone and not from a change made meanwhile.
      s.StoreDokXml(Ids[1], c.Xml, stored);
      ADD_FAILURE() << c.What << ": stored";
    } catch (const Exception &e) {
      EXPECT_TRUE(e.Message().contains(c.Reason)) << c.What << ": " << e.Message().toStdString();
    }
    // The next case starts from the same stored text, so the blob must be unchanged after this
    // one.
    EXPECT_EQ(Blob(1), blob) << c.What;
  }
  // Blank lines and a comment after the root are accepted, which marks the limit of the rule on
  // content behind the document.
  s.StoreDokXml(Ids[1], stored + "\r\n<!-- uwaga -->\r\n", stored);

  // The permission taken away while the editor is open: OK stores nothing,
  // and the editor is shown again.
  Show();
  Dok->MoveTo(RowOf(1));
  const QByteArray kept = Blob(1);
  // The permission goes away after the editor has opened, so only a check made while saving can
  // catch it. The second answer cancels the editor that comes back.
  Answers << [&](QDialog &d) {
    C().ExecSQL("delete from role_permission where perm_id = 1");
    static_cast<TfrmSynMemo &>(d).SynEdit1->setPlainText(
        QString(stored).replace("Usługa", "Usługa zmieniona"));
    return int(QDialog::Accepted);
  } << [](QDialog &) { return int(QDialog::Rejected); };
  Script();
  Dok->actEditXml->trigger();
  EXPECT_EQ(Shown, 2);
  EXPECT_EQ(Messages(), QStringList{"Nie zapisano dokumentu:\r\nTreść dokumentu może zmieniać "
                                    "tylko administrator. Nic nie zapisano."});
  EXPECT_EQ(Blob(1), kept);
  // Without it the editor does not open.
  Boxes.Shown.clear();
  Dok->actEditXml->trigger();
  EXPECT_EQ(Shown, 2);
  EXPECT_EQ(Messages(), QStringList{"Treść dokumentu może zmieniać tylko administrator."});
}

TEST_F(DokEditorsTest, TextEditorKeepsItsPlaceAndLoadsAndSavesTheTemplate)
{
  TfrmSynMemo m;
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(m.geometry().left(), screen.width() / 2);
  EXPECT_EQ(m.geometry().top(), 0);
  EXPECT_EQ(m.width(), screen.width() / 2);
  QStringList lines;
  for (int i = 1; i <= 300; ++i)
    lines << QString("linia %1 abcdef").arg(i);
  m.SynEdit1->setPlainText(lines.join('\n'));
  m.show();
  QCoreApplication::processEvents();
  // Scrolled first so that the caret's line is already in view, and again after setting the caret,
  // since placing a cursor may scroll the widget.
  m.SynEdit1->verticalScrollBar()->setValue(120);
  // Blocks count from 0, so block 125 is the text "linia 126 abcdef"; four steps to the right put
  // the caret at column 4.
  QTextCursor c(m.SynEdit1->document()->findBlockByNumber(125));
  c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 4);
  m.SynEdit1->setTextCursor(c);
  m.SynEdit1->verticalScrollBar()->setValue(120);
  m.reject();
  EXPECT_EQ(m.TopLine, 120);
  EXPECT_EQ(m.CaretX, 4);
  // Moves the view away, so that the value 120 after the next show must come from the remembered
  // TopLine.
  m.SynEdit1->verticalScrollBar()->setValue(0);
  m.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(m.SynEdit1->verticalScrollBar()->value(), 120);
  EXPECT_EQ(m.SynEdit1->textCursor().positionInBlock(), 4);
  m.reject();

  // No template yet: the file error, the text kept.
  const QString file = PathTool().LocalAppData() + "template.txt";
  EXPECT_EQ(TfrmSynMemo::TemplateFileName(), file);
  QFile::remove(file);
  // Uses clear and insertPlainText instead of setPlainText, which would leave the document marked
  // as unchanged, and then no question would be asked.
  m.SynEdit1->clear();
  m.SynEdit1->insertPlainText("moje zmiany"); // typed: the text is changed
  Boxes.Push(mrNo);
  m.actLoad->trigger();
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_EQ(Messages()[0],
            "Są zmiany w tekście. Czy na pewno załadować plik lokalny template.txt?");
  EXPECT_EQ(m.SynEdit1->toPlainText(), "moje zmiany");
  Boxes.Push(mrYes);
  m.actLoad->trigger();
  // Two questions, the first declined, and then the error about the missing file.
  ASSERT_EQ(Messages().size(), 3);
  EXPECT_TRUE(Messages()[2].contains(file)) << Messages()[2].toStdString();
  EXPECT_EQ(m.SynEdit1->toPlainText(), "moje zmiany");

  m.actSave->trigger();
  EXPECT_FALSE(m.SynEdit1->document()->isModified());
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "moje zmiany");
  // Unchanged text loads without a question.
  Boxes.Shown.clear();
  m.SynEdit1->setPlainText("inny");
  m.SynEdit1->document()->setModified(false);
  m.actLoad->trigger();
  EXPECT_TRUE(Boxes.Shown.empty());
  EXPECT_EQ(m.SynEdit1->toPlainText(), "moje zmiany");
}

TEST_F(DokEditorsTest, KsefReferencesGoToTheRowAndTheStoredDocumentTogether)
{
  // Set in the row only, so that the row and the stored document start out different.
  SetRow(1, "ksef_nr = '5210000001-20260115-ABCDEF-01', ksef_invref = 'REF-1'");
  Show();
  Dok->MoveTo(RowOf(1));
  const QByteArray blob = Blob(1);
  // A failure inside the transaction (the row refuses the change): nothing
  // stays written, the dialog stays open, and a second OK succeeds.
  C().ExecSQL("create trigger refuse before update on dokument begin select raise(abort, "
              "'odmowa'); end");
  // One answer covers both attempts, so the test can inspect the state between the refused OK and
  // the repeated one.
  Answers << [&](QDialog &d) {
    auto &e = static_cast<TfrmKsefRefEdit &>(d);
    EXPECT_EQ(e.windowTitle(), "Dane KSeF dla dokumentu");
    EXPECT_EQ(e.Edits["ksef_nr"]->text(), "5210000001-20260115-ABCDEF-01");
    EXPECT_EQ(e.Edits["ksef_invref"]->text(), "REF-1");
    // The document took the row's values it had none of.
    EXPECT_EQ(e.DokValues["ksef_nr"]->text(), "5210000001-20260115-ABCDEF-01");
    const int lengths[] = {35, 36, 36, 45};
    // As many characters as the column holds, whatever they are: one past
    // U+FFFF takes two UTF-16 units.
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(e.Edits[TfrmKsefRefEdit::Columns()[i]]->maxLength(), 2 * lengths[i]);
    // Blanks a paste brings along are not stored.
    e.Edits["ksef_nr"]->setText(" 5210000001-20260115-ABCDEF-02 ");
    e.Edits["ksef_invref"]->clear();
    e.Edits["ksef_sesref"]->setText("  SES-9  ");
    e.Edits["ksef_invhash"]->setText("aGFzaA==");
    e.adjustSize();
    kwtest::SaveScreenshot(&e, "dokumenty2-ksef-ref");
    // A result of 0 after this call means that accept did not finish, as a completed accept would
    // set it to 1.
    e.accept();
    EXPECT_EQ(e.result(), 0) << "stays open after the failure";
    EXPECT_EQ(Blob(1), blob);
    C().ExecSQL("drop trigger refuse");
    e.accept();
    return e.result();
  };
  Script();
  Dok->actEditKsefRef->trigger();
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages()[0].startsWith(
      "Wystąpił błąd podczas modyfikowania dokumentu do tabeli. Treść błędu:\r\n"))
      << Messages()[0].toStdString();
  // The cleared reference is written as empty and the blanks around the typed values are gone.
  EXPECT_EQ(Row(1), (QVariantMap{{"ksef_nr", "5210000001-20260115-ABCDEF-02"},
                                 {"ksef_invref", ""},
                                 {"ksef_sesref", "SES-9"},
                                 {"ksef_invhash", "aGFzaA=="}}));
  TDokStore s(C(), AppDataModule());
  TDokKSeFBase *k = Stored(s, 1);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->NumerKSeF(), "5210000001-20260115-ABCDEF-02");
  EXPECT_EQ(k->SessionRefNum(), "SES-9");
  EXPECT_EQ(k->InvoiceHash(), "aGFzaA==");
  EXPECT_NO_THROW(s.UpdateDok(s.DokLoader)) << "the row and the document agree";
  const QStringList log = AppLog().Lines().mid(AppLog().Lines().size() - 30);
  EXPECT_TRUE(
      log.join('\n').contains("[frmKsefRefEdit]: ksef_nr: \"5210000001-20260115-ABCDEF-01\" "
                              "-> \"5210000001-20260115-ABCDEF-02\""))
      << log.join('\n').toStdString();
  EXPECT_TRUE(log.join('\n').contains(QString("[frmKsefRefEdit]: Dokument w tabeli zmodyfikowany. "
                                              "ID = %1")
                                          .arg(Ids[1])));
}

TEST_F(DokEditorsTest, KsefReferenceEditorRefusesAnotherGuidOtherKindsAndNonAdministrators)
{
  Show();
  Dok->MoveTo(RowOf(2));
  const QByteArray blob = Blob(2);
  Answers << [](QDialog &d) {
    auto &e = static_cast<TfrmKsefRefEdit &>(d);
    // Gives the document in the dialog another GUID than the row has; OK then has to refuse before
    // either of them is written.
    e.KSeFDok->SetGUID("{inny}");
    e.Edits["ksef_nr"]->setText("X");
    e.accept();
    return e.result();
  };
  Script();
  Dok->actEditKsefRef->trigger();
  EXPECT_EQ(Messages(), QStringList{"Nie można modyfikować dokumentu. GUID niezgodny."});
  EXPECT_EQ(Blob(2), blob);
  EXPECT_EQ(Row(2)["ksef_nr"], "");

  // Not an e-invoice: nothing at all.
  Boxes.Shown.clear();
  // The count of dialogs stays at 1, the one from row 2: neither of these rows opens an editor or
  // raises a message.
  for (int label : {6, 7}) {
    Dok->MoveTo(RowOf(label));
    Dok->actEditKsefRef->trigger();
  }
  EXPECT_EQ(Shown, 1);
  EXPECT_TRUE(Boxes.Shown.empty());

  // Without the administrator permission.
  ASSERT_TRUE(CurrentUser().HasPermission(1));
  // Only the table is changed and nobody signs in again, so the action must look the permission up
  // when it is triggered.
  C().ExecSQL("delete from role_permission where perm_id = 1");
  Dok->MoveTo(RowOf(2));
  Dok->actEditKsefRef->trigger();
  EXPECT_EQ(Shown, 1);
  EXPECT_EQ(Messages(), QStringList{"Dane KSeF dokumentu może zmieniać tylko administrator."});
}

// Pasted references keep only what the body can hold, as the body does,
// so the row and the body agree and later saves go through.
TEST_F(DokEditorsTest, PastedKsefReferencesAreStoredAsTheBodyHoldsThem)
{
  // The number without its last digit; each case adds its own digit after a character that cannot
  // be stored, so the stored values end in 01, 02 and 03.
  const QString n = "5210000001-20260115-ABCDEF-0";
  const struct
  {
    const char *What;
    // Stored is Typed without the characters XML 1.0 forbids. A tab is allowed there, so in the
    // last case it disappears as a blank at the end, not as a forbidden character.
    QString Typed, Stored;
  } cases[] = {
      {"NUL inside", n + QChar(0) + "1", n + "1"},
      {"C0 controls inside and at the end", n + QChar(1) + "2" + QChar(0x1f), n + "2"},
      {"U+FFFE inside, blanks around", " " + n + QChar(0xfffe) + "3\t", n + "3"},
  };
  Show();
  for (const auto &c : cases) {
    Dok->MoveTo(RowOf(1));
    Answers << [&](QDialog &d) {
      auto &e = static_cast<TfrmKsefRefEdit &>(d);
      e.Edits["ksef_nr"]->setText(c.Typed);
      // U+FFFF stands in the middle of the hash and has to vanish without splitting it: aGFz and
      // aA== join to aGFzaA==.
      e.Edits["ksef_invhash"]->setText(QString("aGFz") + QChar(0xffff) + "aA==");
      e.accept();
      return e.result();
    };
    Script();
    Dok->actEditKsefRef->trigger();
    EXPECT_TRUE(Messages().isEmpty()) << c.What << ": " << Messages().join('\n').toStdString();
    EXPECT_EQ(Row(1)["ksef_nr"].toString(), c.Stored) << c.What;
    EXPECT_EQ(Row(1)["ksef_invhash"].toString(), "aGFzaA==") << c.What;
    TDokStore s(C(), AppDataModule());
    TDokKSeFBase *k = Stored(s, 1);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->NumerKSeF(), c.Stored) << c.What;
    try {
      s.UpdateDok(s.DokLoader);
    } catch (const Exception &e) {
      ADD_FAILURE() << c.What << ": a later save refused: " << e.Message().toStdString();
    }
  }
}

// Both editors of a stored document: what another user stored while the
// dialog was open is kept (the references go into it, the whole text is
// refused), and a document deleted meanwhile is named as such.
TEST_F(DokEditorsTest, EditorsKeepWhatAnotherUserStoredMeanwhile)
{
  Show();
  // Saves through a store of its own, so the open editor learns nothing of it, as with a second
  // user's program.
  auto otherUserRenames = [this](int label, const QString &name) {
    TDokStore other(C(), AppDataModule());
    auto *d = dynamic_cast<TDokSprzedazy *>(other.OpenDokToMemory(Ids[label]));
    ASSERT_NE(d, nullptr);
    d->Towary()[0]->SetNazwa(1, name);
    other.UpdateDok(other.DokLoader);
  };
  auto otherUserDeletes = [this](int label) {
    C().ExecSQL("delete from dokblob where dok_id = :d", {{"d", Ids[label]}});
    C().ExecSQL("delete from dokument where dok_id = :d", {{"d", Ids[label]}});
  };
  // Reads the name of the first item from the database; empty when the document cannot be opened
  // as a sales document.
  auto line = [this](int label) {
    TDokStore s(C(), AppDataModule());
    auto *d = dynamic_cast<TDokSprzedazy *>(s.OpenDokToMemory(Ids[label]));
    return d ? d->Towary()[0]->GetNazwa(1) : QString();
  };

  // The KSeF references go into the document as stored at OK.
  Dok->MoveTo(RowOf(1));
  // The rename happens after the dialog has read the document. Both changes must survive, the new
  // name from the other user and the number typed here, so OK has to work on the document as it is
  // stored by then.
  Answers << [&](QDialog &d) {
    auto &e = static_cast<TfrmKsefRefEdit &>(d);
    otherUserRenames(1, "Usługa zmieniona");
    e.Edits["ksef_nr"]->setText("5210000001-20260115-ABCDEF-07");
    e.accept();
    return e.result();
  };
  Script();
  Dok->actEditKsefRef->trigger();
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
  EXPECT_EQ(line(1), "Usługa zmieniona");
  EXPECT_EQ(Row(1)["ksef_nr"], "5210000001-20260115-ABCDEF-07");

  // The XML editor's text would replace it: refused, shown again.
  Boxes.Shown.clear();
  Dok->MoveTo(RowOf(1));
  // The editor still holds "Usługa zmieniona" while the blob already has the other user's name, so
  // saving the whole text would undo that change.
  Answers << [&](QDialog &d) {
    auto &m = static_cast<TfrmSynMemo &>(d);
    otherUserRenames(1, "Usługa drugiego użytkownika");
    m.SynEdit1->setPlainText(m.SynEdit1->toPlainText().replace("Usługa zmieniona", "Moja"));
    return int(QDialog::Accepted);
  };
  Answers << [](QDialog &) { return int(QDialog::Rejected); };
  Dok->actEditXml->trigger();
  EXPECT_EQ(Messages(),
            QStringList{QString("Nie zapisano dokumentu:\r\nDokument (ID: %1) został zmieniony "
                                "przez innego użytkownika od chwili otwarcia. Nic nie zapisano; "
                                "otwórz go ponownie.")
                            .arg(Ids[1])});
  EXPECT_EQ(line(1), "Usługa drugiego użytkownika");

  // Deleted while either dialog was open.
  const QString gone =
      QString("Dokument (ID: %1) został usunięty przez innego użytkownika.").arg(Ids[2]);
  Boxes.Shown.clear();
  Dok->MoveTo(RowOf(2));
  Answers << [&](QDialog &d) {
    auto &m = static_cast<TfrmSynMemo &>(d);
    otherUserDeletes(2);
    m.SynEdit1->setPlainText(m.SynEdit1->toPlainText() + "\n<!-- x -->");
    return int(QDialog::Accepted);
  };
  Answers << [](QDialog &) { return int(QDialog::Rejected); };
  Dok->actEditXml->trigger();
  EXPECT_EQ(Messages(), QStringList{"Nie zapisano dokumentu:\r\n" + gone});

  // Row 2 is gone from the table but still in the list, so the list is read again before positions
  // are looked up.
  Dok->qDokumenty.Refresh();
  Dok->MoveTo(RowOf(11));
  const int id3 = Ids[11];
  Boxes.Shown.clear();
  Answers << [&](QDialog &d) {
    auto &e = static_cast<TfrmKsefRefEdit &>(d);
    otherUserDeletes(11);
    e.Edits["ksef_nr"]->setText("5210000001-20260115-ABCDEF-08");
    // Starts from a known 0, so the check after accept shows that the dialog did not close with a
    // result.
    e.setResult(0);
    e.accept();
    EXPECT_EQ(e.result(), 0) << "stays open";
    return int(QDialog::Rejected);
  };
  Dok->actEditKsefRef->trigger();
  EXPECT_EQ(Messages(), QStringList{"Wystąpił błąd podczas modyfikowania dokumentu do tabeli. "
                                    "Treść błędu:\r\n" +
                                    QString("Dokument (ID: %1) został usunięty przez innego "
                                            "użytkownika.")
                                        .arg(id3)});
}

} // namespace

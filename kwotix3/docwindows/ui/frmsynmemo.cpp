/*
 * Provides a monospaced plain-text editor with a line-number margin, and a dialog that wraps it.
 * The margin widget keeps no numbers of its own: it asks the editor for its width and hands its
 * paint events back, while the editor scrolls or repaints it from the update signal. In the
 * dialog, done stores the scroll row and caret column, and the next showEvent puts them back. Load
 * and Save exchange the text with a local file and depend on the document's modified mark.
 */
#include "docwindows/ui/frmsynmemo.h"

#include "core/pathtool.h"
#include "core/userfile.h"
#include "shell/messagedlg.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

class TLineNumberArea : public QWidget
{
public:
  explicit TLineNumberArea(TSynEdit *Editor) : QWidget(Editor), FEditor(Editor) {}
  QSize sizeHint() const override { return {FEditor->LineNumberAreaWidth(), 0}; }

protected:
  void paintEvent(QPaintEvent *event) override { FEditor->PaintLineNumbers(event); }

private:
  TSynEdit *FEditor;
};

} // namespace

TSynEdit::TSynEdit(QWidget *parent)
    : QPlainTextEdit(parent), FLineNumbers(new TLineNumberArea(this))
{
  setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont f(QStringLiteral("Liberation Mono"));
  f.setStyleHint(QFont::Monospace);
  f.setPointSize(10);
  setFont(f);
  // The width depends on the number of digits in the last line number, so the reserved space is
  // worked out again when the line count changes.
  connect(this, &QPlainTextEdit::blockCountChanged, this,
          [this] { setViewportMargins(LineNumberAreaWidth(), 0, 0, 0); });
  // A non-zero dy means the text scrolled, so the margin's pixels are shifted by the same amount;
  // otherwise the strip beside the repainted rows is redrawn.
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &r, int dy) {
    if (dy)
      FLineNumbers->scroll(0, dy);
    else
      FLineNumbers->update(0, r.y(), FLineNumbers->width(), r.height());
  });
  // The signal reports later changes, so the empty starting document needs its margin set here.
  setViewportMargins(LineNumberAreaWidth(), 0, 0, 0);
}

int TSynEdit::LineNumberAreaWidth() const
{
  const int digits = QString::number(qMax(1, blockCount())).size();
  return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * qMax(3, digits);
}

void TSynEdit::resizeEvent(QResizeEvent *event)
{
  QPlainTextEdit::resizeEvent(event);
  const QRect cr = contentsRect();
  // Viewport margins just leave room; the number widget must be placed in it by hand after each
  // resize.
  FLineNumbers->setGeometry(QRect(cr.left(), cr.top(), LineNumberAreaWidth(), cr.height()));
}

void TSynEdit::PaintLineNumbers(QPaintEvent *event)
{
  QPainter p(FLineNumbers);
  p.fillRect(event->rect(), QColor(0xF0, 0xF0, 0xF0));
  p.setPen(Qt::darkGray);
  // Starts at the first visible block and walks down to the bottom of the damaged area, so the
  // cost does not grow with the document. The content offset turns block positions into viewport
  // coordinates.
  QTextBlock block = firstVisibleBlock();
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  while (block.isValid() && top <= event->rect().bottom()) {
    const int height = qRound(blockBoundingRect(block).height());
    if (block.isVisible())
      p.drawText(0, top, FLineNumbers->width() - 4, fontMetrics().height(), Qt::AlignRight,
                 QString::number(block.blockNumber() + 1));
    top += height;
    block = block.next();
  }
}

TfrmSynMemo::TfrmSynMemo(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("TfrmSynMemo"));
  setWindowTitle(QStringLiteral("Edytor"));
  tbrMain = new QToolBar(this);
  auto action = [this](const char *name, const QString &caption) {
    QAction *a = tbrMain->addAction(caption);
    a->setObjectName(QLatin1String(name));
    return a;
  };
  actOK = action("actOK", QStringLiteral("OK"));
  actCancel = action("actCancel", QStringLiteral("Anuluj"));
  tbrMain->addSeparator();
  actLoad = action("actLoad", QStringLiteral("Load"));
  actSave = action("actSave", QStringLiteral("Save"));
  connect(actOK, &QAction::triggered, this, &QDialog::accept);
  connect(actCancel, &QAction::triggered, this, &QDialog::reject);
  connect(actLoad, &QAction::triggered, this, &TfrmSynMemo::LoadExecute);
  connect(actSave, &QAction::triggered, this, &TfrmSynMemo::SaveExecute);
  SynEdit1 = new TSynEdit(this);
  SynEdit1->setObjectName(QStringLiteral("SynEdit1"));
  auto *lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  lay->addWidget(tbrMain);
  lay->addWidget(SynEdit1, 1);
  // The right half of the screen.
  if (const QScreen *s = QGuiApplication::primaryScreen()) {
    const QRect g = s->geometry();
    setGeometry(g.left() + g.width() / 2, g.top(), g.width() / 2, g.height());
  }
}

QString TfrmSynMemo::TemplateFileName()
{
  return PathTool().LocalAppData() + QStringLiteral("template.txt");
}

void TfrmSynMemo::LoadExecute()
{
  // Any answer but Yes keeps the edited text.
  if (SynEdit1->document()->isModified() &&
      MessageDlgs().bsMessageDlg(QStringLiteral("Są zmiany w tekście. Czy na pewno załadować "
                                                "plik lokalny template.txt?"),
                                 TMsgDlgType::mtConfirmation,
                                 {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
    return;
  QFile f(TemplateFileName());
  if (!f.open(QIODevice::ReadOnly)) {
    MessageDlgs().bsMessageDlg(
        QStringLiteral("Nie można otworzyć pliku %1: %2").arg(TemplateFileName(), f.errorString()),
        TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    return;
  }
  // Replacing the whole text also clears the undo history and the modified mark, so loading again
  // asks nothing.
  SynEdit1->setPlainText(QString::fromUtf8(f.readAll()));
}

void TfrmSynMemo::SaveExecute()
{
  try {
    SaveUserFile(TemplateFileName(), SynEdit1->toPlainText().toUtf8());
  } catch (const Exception &e) {
    MessageDlgs().bsMessageDlg(e.Message(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    // Leaves before the modified mark is cleared: text that was not saved still counts as changed.
    return;
  }
  SynEdit1->document()->setModified(false);
}

void TfrmSynMemo::showEvent(QShowEvent *event)
{
  QDialog::showEvent(event);
  // Without wrapping, the scroll bar counts lines, so its stored value serves as a block number.
  // If the new text is shorter than that, the block is invalid and the text stays at its start.
  const QTextBlock line = SynEdit1->document()->findBlockByNumber(qMax(0, TopLine));
  if (line.isValid()) {
    QTextCursor c(line);
    // The block length includes the line separator, hence the minus one: "abc" has length 4, so a
    // stored column of 10 becomes 3.
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor,
                   qBound(0, CaretX, line.length() - 1));
    SynEdit1->setTextCursor(c);
    // Set after the cursor, because placing the cursor may scroll the view.
    SynEdit1->verticalScrollBar()->setValue(TopLine);
  }
}

// Accepting and rejecting both end here, so the position is kept either way.
void TfrmSynMemo::done(int r)
{
  TopLine = SynEdit1->verticalScrollBar()->value();
  CaretX = SynEdit1->textCursor().positionInBlock();
  QDialog::done(r);
}

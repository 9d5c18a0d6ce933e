// The documents export from the tools menu of the wired main window, as far
// as its run log being opened.

#include "docpathfixture.h"

#include "core/pathtool.h"
#include "einvoice/ui/frmexportdoksheet.h"
#include "shell/ui/shellopen.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace docpath {
namespace {

TEST_F(DocPathTest, TheExportLogOpensFromAFolderWithABlankAndPolishLetters)
{
  QList<QUrl> opened;
  ShellOpenHook() = [&](const QUrl &u) {
    opened << u;
    return true;
  };
  const QString folder = QString::fromStdString((Tmp.path() / "Eksport źródłowy").string());
  ASSERT_TRUE(QDir().mkpath(folder));
  QString proposed;
  W->SaveFileNameHook = [&](const QString &, const QString &Dir, const QString &) {
    proposed = Dir;
    return folder + QStringLiteral("/Dokumenty.csv");
  };
  // The options as CSV, then whatever box the run shows is answered.
  QStringList boxes;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget *m = QApplication::activeModalWidget();
    if (auto *sheet = qobject_cast<TfrmExportDokSheet *>(m)) {
      sheet->cmbFileFormat->setCurrentIndex(0);
      sheet->bsSkinButton2->click();
    } else if (auto *box = qobject_cast<QMessageBox *>(m)) {
      boxes << box->text();
      box->accept();
    }
  });
  answer.start(10);
  Trigger("actToolTableExportDok");
  answer.stop();
  ShellOpenHook() = nullptr;

  EXPECT_TRUE(boxes.join("|").contains("Dane zostały zapisane w pliku: "))
      << boxes.join("|").toStdString();
  // The save dialog opened in the user's documents folder, as the PDF
  // export's does, not in the program's own folder.
  EXPECT_TRUE(proposed.startsWith(QDir(PathTool().Documents()).filePath("Dokumenty_")))
      << proposed.toStdString();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened[0].isLocalFile()) << opened[0].toString().toStdString();
  EXPECT_EQ(opened[0].toLocalFile(), folder + QStringLiteral("/Dokumenty_log.txt"));
  EXPECT_TRUE(QFileInfo::exists(opened[0].toLocalFile()));
}

} // namespace
} // namespace docpath

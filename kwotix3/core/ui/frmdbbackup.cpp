/*
 * Lists one engine's backup files from a folder and lets the user choose one to restore, copy
 * files in or out, or delete them. SelectDbBackup sets the engine and the folder and runs the
 * window, and showing it fills the list. A list line is the name, size and date joined by tabs;
 * the delegate that draws it and SelectedFile, which turns it back into a path, both rely on that
 * form. Restoring is left to the caller: Restore just keeps the path in FResult and closes the
 * window. The folders last used for export and import are kept in the main database settings, when
 * there are any.
 */
#include "core/ui/frmdbbackup.h"

#include "core/dbsettingsmanager.h"
#include "core/helpers.h"
#include "core/pathtool.h"
#include "core/userfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Draws a line's TAB-separated parts in columns: the name as wide as the
// widest one, then the size and the date.
class TTabbedDelegate : public QStyledItemDelegate
{
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // In pixels; FillList sets it anew after each filling, and 130 is the least it uses.
  int NameWidth = 130;
  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override
  {
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    const QStringList parts = o.text.split(QLatin1Char('\t'));
    // With the text emptied the style draws only the background, selection and focus; otherwise
    // the raw line would show beneath the columns.
    o.text.clear();
    o.widget->style()->drawControl(QStyle::CE_ItemViewItem, &o, painter, o.widget);
    // With NameWidth 130 the columns start at 4, 134 and 214 pixels from the line's left edge.
    const int stops[] = {4, 4 + NameWidth, 4 + NameWidth + 80};
    painter->save();
    painter->setPen(o.palette.color(o.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                     : QPalette::Text));
    // The limit of 3 matches the size of stops; a line with fewer parts draws just those it has.
    for (int i = 0; i < parts.size() && i < 3; ++i)
      painter->drawText(o.rect.adjusted(stops[i], 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                        parts[i]);
    painter->restore();
  }
};

QString WithSlash(const QString &f)
{
  return f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/');
}

// Null when there is no settings manager or no main settings, so the callers test it before use.
TDBSettings *MainSettings()
{
  TDbSettingsManager *m = DbSettingsManager();
  return m ? m->DbMain() : nullptr;
}

} // namespace

TfrmDbBackup::TfrmDbBackup(QWidget *parent) : QDialog(parent)
{
  setWindowTitle(QStringLiteral("Kopie zapasowe"));
  setObjectName(QStringLiteral("frmDbBackup"));
  auto *info = new QLabel(
      QStringLiteral("Zaznacz kopię zapasową i kliknij Przywróć aby przywrócić stan bazy danych "
                     "jaki był na dzień wykonania tej kopii zapasowej.\n\nUwaga! Przywrócenie "
                     "stanu bazy oznacza usunięcie wszystkich danych i zmian dodanych do bazy od "
                     "chwili wykonania tej kopii zapasowej do chwili przywrócenia."),
      this);
  info->setWordWrap(true);
  lbxBackups = new QListWidget(this);
  lbxBackups->setObjectName(QStringLiteral("lbxBackups"));
  // The view does not own its delegate, so the list is given as its parent to free it. FillList
  // casts the delegate back to TTabbedDelegate, so another type must not be set here.
  lbxBackups->setItemDelegate(new TTabbedDelegate(lbxBackups));
  lblTotal = new QLabel(this);
  auto *more = new QLabel(QStringLiteral("Więcej informacji"), this);
  more->setEnabled(false);
  btnRestore = new QPushButton(QStringLiteral("Przywróć"), this);
  btnCancel = new QPushButton(QStringLiteral("Anuluj"), this);
  btnImport = new QPushButton(QStringLiteral("Importuj..."), this);
  btnExport = new QPushButton(QStringLiteral("Eksportuj..."), this);
  btnDelete = new QPushButton(QStringLiteral("Usuń..."), this);
  btnRestore->setDefault(true);

  auto *files = new QHBoxLayout;
  files->addWidget(btnImport);
  files->addWidget(btnExport);
  files->addWidget(btnDelete);
  files->addStretch();
  auto *close = new QHBoxLayout;
  close->addWidget(more);
  close->addStretch();
  close->addWidget(btnRestore);
  close->addWidget(btnCancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(info);
  layout->addWidget(lbxBackups, 1);
  layout->addWidget(lblTotal);
  layout->addLayout(files);
  layout->addLayout(close);
  resize(560, 380);

  connect(btnRestore, &QPushButton::clicked, this, [this] { Restore(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(btnImport, &QPushButton::clicked, this, [this] { ImportFile(); });
  connect(btnExport, &QPushButton::clicked, this, [this] { ExportSelected(); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteSelected(); });
  connect(lbxBackups, &QListWidget::itemDoubleClicked, this, [this] { Restore(); });
  // Cancelling or pressing Escape empties the result, so that a choice from an earlier showing of
  // the same window is not returned.
  connect(this, &QDialog::rejected, this, [this] { FResult.clear(); });
}

QString TfrmDbBackup::GetBackupFileMask(const QString &DriverBaseId)
{
  if (DriverBaseId == QLatin1String("SQLite"))
    return QStringLiteral("*.sqlite");
  if (DriverBaseId == QLatin1String("MySQL"))
    return QStringLiteral("*.zip");
  // An engine without a mask here gets an empty one, for which FillList shows no files.
  return QString();
}

QString TfrmDbBackup::SelectDbBackup(const QString &DriverBaseId, const QString &Folder,
                                     QWidget *parent)
{
  TfrmDbBackup w(parent);
  w.DriverBaseId = DriverBaseId;
  w.SetFolder(Folder);
  return w.exec() == QDialog::Accepted ? w.Result() : QString();
}

void TfrmDbBackup::SetFolder(const QString &folder)
{
  // The slash lets file names be appended directly. An empty folder stays empty, since adding a
  // slash would make it the root folder.
  FFolder = folder.isEmpty() ? QString() : WithSlash(folder);
}

void TfrmDbBackup::showEvent(QShowEvent *event)
{
  // Creates the two settings when they are missing, with an empty value, which StartFolder treats
  // as no folder chosen yet.
  if (TDBSettings *s = MainSettings())
    for (const char *key : {"DefaultDbExportPath", "DefaultDbImportPath"})
      if (!s->Exists(QLatin1String(key)))
        s->SetString(QLatin1String(key), QString());
  FillList();
  QDialog::showEvent(event);
}

void TfrmDbBackup::Message(const QString &text, QMessageBox::Icon icon)
{
  if (ShowMessage)
    ShowMessage(text, icon);
  else
    QMessageBox(icon, windowTitle(), text, QMessageBox::Ok, this).exec();
}

void TfrmDbBackup::FillList()
{
  lbxBackups->clear();
  qint64 total = 0;
  const QString mask = GetBackupFileMask(DriverBaseId);
  // Both must be known: QDir takes an empty path as the program's current folder, whose files are
  // no backups.
  if (!FFolder.isEmpty() && !mask.isEmpty()) {
    const QFileInfoList files =
        QDir(FFolder).entryInfoList({mask}, QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QFileInfo &f : files) {
      // The name has to stay first and be followed by a tab, as SelectedFile and the width
      // measured below cut it there.
      lbxBackups->addItem(f.fileName() + QLatin1Char('\t') + FileSizeText(f.size()) +
                          QLatin1Char('\t') +
                          f.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
      total += f.size();
    }
  }
  // Finds the widest name and adds 16 pixels of space: a widest name of 200 pixels gives a column
  // of 216, and names up to 114 pixels leave it at 130.
  int width = 130;
  for (int i = 0; i < lbxBackups->count(); ++i)
    width = qMax(width, lbxBackups->fontMetrics().horizontalAdvance(
                            lbxBackups->item(i)->text().section(QLatin1Char('\t'), 0, 0)) +
                            16);
  static_cast<TTabbedDelegate *>(lbxBackups->itemDelegate())->NameWidth = width;
  lblTotal->setText(QStringLiteral("Łączny rozmiar kopii zapasowych: ") + FileSizeText(total));
}

QString TfrmDbBackup::SelectedFile() const
{
  const QListWidgetItem *item = lbxBackups->currentItem();
  // A list can have a current item that is not selected, and such a line does not count as the
  // user's choice.
  if (!item || !item->isSelected() || item->text().isEmpty())
    return QString();
  const QString path = FFolder + item->text().section(QLatin1Char('\t'), 0, 0);
  // The file may have gone since the list was filled, so the disk is asked again. An empty result
  // makes the callers do nothing.
  return QFileInfo(path).isFile() ? path : QString();
}

void TfrmDbBackup::Restore()
{
  const QString file = SelectedFile();
  if (file.isEmpty())
    return;
  // Stays set after closing, because done with Accepted does not emit rejected, the signal that
  // clears it.
  FResult = file;
  done(QDialog::Accepted);
}

QString TfrmDbBackup::StartFolder(const QString &key) const
{
  TDBSettings *s = MainSettings();
  // A stored folder counts only when it is not empty, as showEvent may have created the setting
  // without a value.
  if (s && s->Exists(key) && !s->GetString(key).isEmpty())
    return s->GetString(key);
  return PathTool().Documents();
}

void TfrmDbBackup::ExportSelected()
{
  const QString file = SelectedFile();
  if (file.isEmpty())
    return;
  const QString start = StartFolder(QStringLiteral("DefaultDbExportPath"));
  const QString folder =
      ChooseFolder
          ? ChooseFolder(start)
          : QFileDialog::getExistingDirectory(this, QStringLiteral("Wybierz folder"), start);
  if (folder.isEmpty())
    return;
  // QFile::copy refuses a target that exists, so exporting the same backup twice needs a fresh
  // name.
  const QString target =
      PathTool().MakeNextFileName(WithSlash(folder) + QFileInfo(file).fileName());
  if (!QFile::copy(file, target)) {
    Message(QStringLiteral("Nie udało się wyeksportować kopii bazy danych do: \r\n") + target,
            QMessageBox::Critical);
    return;
  }
  // Reached only after a successful copy, so a folder that could not be written to is not
  // remembered.
  if (TDBSettings *s = MainSettings())
    s->SetString(QStringLiteral("DefaultDbExportPath"), folder);
  Message(QStringLiteral("Kopia bazy danych została wyeksportowana do: \r\n") + target,
          QMessageBox::Information);
}

QString TfrmDbBackup::CopyToBackupFolder(const QString &file)
{
  if (file.isEmpty())
    return QString();
  // The backup folder may not exist before the first import. Should creating it fail, the copy
  // fails too and the empty result reports it.
  QDir().mkpath(FFolder);
  const QString target = PathTool().MakeNextFileName(FFolder + QFileInfo(file).fileName());
  return QFile::copy(file, target) ? target : QString();
}

void TfrmDbBackup::ImportFile()
{
  const QString mask = GetBackupFileMask(DriverBaseId);
  // The last import's folder first, else the export's, else Documents.
  QString start = StartFolder(QStringLiteral("DefaultDbImportPath"));
  // StartFolder answers with Documents when no import folder is stored, so that answer is the sign
  // to try the export folder.
  if (start == PathTool().Documents())
    start = StartFolder(QStringLiteral("DefaultDbExportPath"));
  const QString file =
      ChooseFile ? ChooseFile(start, mask)
                 : QFileDialog::getOpenFileName(this, QStringLiteral("Wybierz plik"), start,
                                                QStringLiteral("Kopie zapasowe (%1)").arg(mask));
  if (file.isEmpty())
    return;
  // A copy would wait on a pipe for its writer.
  try {
    RefuseNonRegularFile(file);
  } catch (const Exception &e) {
    Message(e.Message(), QMessageBox::Critical);
    return;
  }
  const QString target = CopyToBackupFolder(file);
  if (target.isEmpty()) {
    Message(QStringLiteral("Nie udało się zaimportować kopii bazy danych: \r\n") + file,
            QMessageBox::Critical);
    return;
  }
  if (TDBSettings *s = MainSettings())
    s->SetString(QStringLiteral("DefaultDbImportPath"), QFileInfo(file).absolutePath());
  // The list is read again from the disk, which also adjusts the column width and the total to the
  // new file.
  FillList();
  Message(QStringLiteral("Kopia bazy danych została zaimportowana do: \r\n") + target,
          QMessageBox::Information);
}

void TfrmDbBackup::DeleteSelected()
{
  const QString file = SelectedFile();
  if (file.isEmpty())
    return;
  const QString question = QStringLiteral("Czy na pewno usunąć zaznaczoną kopię zapasową?");
  const bool yes =
      Confirm ? Confirm(question)
              : QMessageBox::question(this, windowTitle(), question,
                                      QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  if (!yes)
    return;
  // The read-only mark, not what the running user may do.
  if (!(QFileInfo(file).permissions() & QFileDevice::WriteOwner)) {
    // On Unix, removing a file needs write access to its folder and not to the file, so without
    // this test a read-only backup would be deleted.
    Message(QStringLiteral("Plik ma ustawiony atrybut \"Tylko do odczytu\". Nie można usunąć "
                           "tego pliku."),
            QMessageBox::Information);
    return;
  }
  // Read before FillList, which clears the list and with it the current row.
  const int row = lbxBackups->currentRow();
  if (!QFile::remove(file)) {
    Message(QStringLiteral("Nie udało się usunąć pliku: \r\n") + file, QMessageBox::Critical);
    return;
  }
  FillList();
  // The selection stays at the same position, or moves to the new last line: deleting row 2 of
  // three files leaves two and selects row 1.
  if (lbxBackups->count() > 0)
    lbxBackups->setCurrentRow(qMin(row, lbxBackups->count() - 1));
}

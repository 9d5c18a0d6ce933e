#pragma once

// A real SQLite database made by the application's schema, with the data
// module in force, the print languages loaded and the program settings set.

#include "core/settings.h"
#include "documents/langtexts.h"
#include "kwotix3/core/appdbfixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>

#include <memory>

namespace dicttest {

class DictTest : public apptest::AppDbTest
{
protected:
  std::unique_ptr<TSettings> ProgSettings = std::make_unique<TSettings>(TSettings::DefaultsOnly);

  void SetUp() override
  {
    AppDbTest::SetUp();
    Module->ADManagerOnStartup();
    ASSERT_TRUE(Conn().Connected());
    SetAppDataModule(App.get());
    SetProgramSettings(ProgSettings.get());
    ProgSettings->AutoAddOther = true;
    const QString app =
        QString::fromStdString((kwtest::SourceDir() / "kwotix3/resources/lang").string());
    LoadLangFiles(app, DataFolder + "/lang");
  }
  void TearDown() override
  {
    SetProgramSettings(nullptr);
    SetAppDataModule(nullptr);
    AppDbTest::TearDown();
  }
  TDbConnection &Conn() { return Module->MainADConnection; }
  QString Db(const QString &sql) { return Conn().ExecSQLScalar(sql).toString(); }
};

// Drags the right edge of a column's header by dx pixels, as a user does.
inline void DragColumnEdge(QTableView *Grid, int Column, int Dx)
{
  QHeaderView *h = Grid->horizontalHeader();
  QWidget *vp = h->viewport();
  const int x = h->sectionViewportPosition(Column) + h->sectionSize(Column) - 1;
  const QPoint from(x, h->height() / 2), to(x + Dx, h->height() / 2);
  QMouseEvent press(QEvent::MouseButtonPress, from, vp->mapToGlobal(from), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(vp, &press);
  QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(vp, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, to, vp->mapToGlobal(to), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(vp, &release);
}

} // namespace dicttest

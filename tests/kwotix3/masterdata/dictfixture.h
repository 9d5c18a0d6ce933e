#pragma once

// A real SQLite database made by the application's schema, with the data
// module in force, the print languages loaded and the program settings set.

#include "core/settings.h"
#include "documents/langtexts.h"
#include "kwotix3/core/appdbfixture.h"
#include "support/griddrag.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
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

using kwtest::DragColumnEdge;

// Types the text into a widget key by key, as a user does: what the
// widget's validator refuses is not typed in.
inline void TypeText(QWidget *W, const QString &Text)
{
  for (QChar c : Text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(W, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(W, &release);
  }
}

} // namespace dicttest

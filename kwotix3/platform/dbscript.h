#pragma once

#include "platform/dbconnection.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

struct TDbScriptSection
{
  QString Name;
  QStringList Lines;
};

// A collection of named script sections; running it runs the first one.
// Inside a script, at the start of a command: "set cmdsep X" changes the
// command separator and "@name" runs the section of that name. "{if SQLITE}"
// ... "{fi}" and "{if MYSQL}" ... "{fi}" keep text for one engine only;
// "&NAME" macros and "{fn NOW()}" are expanded in each command. Commands are
// executed directly, without parameters.
class TDbScript
{
public:
  QString Name;
  TDbConnection *Connection = nullptr;
  QList<TDbScriptSection> Sections;
  QMap<QString, QString> Macros;
  bool ExpandMacros = true;
  bool ExpandEscapes = true;
  bool StopOnError = true;
  int EchoCommandTrim = 100;
  QString CommandSeparator = QStringLiteral(";");
  std::function<void(const QString &message, TDbConsoleKind kind)> OnConsolePut;

  TDbScriptSection *FindSection(const QString &name);
  TDbScriptSection &AddSection(const QString &name, const QStringList &lines = {});

  // Checks that every "@name" call names a section and none calls itself.
  bool ValidateAll();
  // Runs the first section. With StopOnError the first failing command
  // raises its error; otherwise failures are counted and the run goes on.
  // True when no command failed.
  bool ExecuteAll();
  bool ExecuteText(const QString &text);
  bool ExecuteFile(const QString &fileName); // UTF-8 text
  int ErrorCount() const { return FErrorCount; }
  int CommandCount() const { return FCommandCount; }

private:
  void Put(const QString &message, TDbConsoleKind kind);
  void RunText(const QString &text, int depth);
  void RunCommand(const QString &command);
  bool CheckCalls(const QString &text, QStringList &stack);

  int FErrorCount = 0;
  int FCommandCount = 0;
};

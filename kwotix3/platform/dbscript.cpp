/*
 * Splits script text into commands and sends them one by one to the connection's engine. The
 * Execute methods lead to ExecuteText, which resets the counters and starts RunText; that gathers
 * lines in a buffer, obeys separator changes and section calls, and passes finished commands to
 * RunCommand. Section calls recurse into RunText and share the counters and the current separator.
 * ValidateAll walks the same calls without running anything.
 */
#include "platform/dbscript.h"

#include <QFile>

namespace {

constexpr int KMaxDepth = 32;

// On true the separator is not empty, which RunText relies on when it reads its first character.
// For example, "set term ^" gives "^".
bool IsSetSeparator(QStringView line, QString &separator)
{
  for (QLatin1String prefix : {QLatin1String("set cmdsep "), QLatin1String("set term ")}) {
    if (line.startsWith(prefix, Qt::CaseInsensitive)) {
      separator = line.mid(prefix.size()).trimmed().toString();
      return !separator.isEmpty();
    }
  }
  return false;
}

// Drops the "@", trailing semicolons and surrounding quotes: @"Init tables"; becomes Init tables.
QString CallName(QStringView line)
{
  QString name = line.mid(1).trimmed().toString();
  while (name.endsWith(QLatin1Char(';')))
    name.chop(1);
  name = name.trimmed();
  if (name.size() >= 2 && (name.startsWith(QLatin1Char('"')) || name.startsWith(QLatin1Char('\''))))
    name = name.mid(1, name.size() - 2);
  return name;
}

} // namespace

TDbScriptSection *TDbScript::FindSection(const QString &name)
{
  for (auto &s : Sections)
    if (s.Name.compare(name, Qt::CaseInsensitive) == 0)
      return &s;
  return nullptr;
}

// The reference points into Sections, so adding another section may invalidate it.
TDbScriptSection &TDbScript::AddSection(const QString &name, const QStringList &lines)
{
  Sections.append({name, lines});
  return Sections.last();
}

void TDbScript::Put(const QString &message, TDbConsoleKind kind)
{
  if (OnConsolePut)
    OnConsolePut(message, kind);
}

// The stack holds the chain of sections being walked, so a repeated name means a cycle. Names are
// removed on return, which lets one section be called twice in a row. Conditionals are not applied
// here, so calls meant for either engine must resolve.
bool TDbScript::CheckCalls(const QString &text, QStringList &stack)
{
  for (QStringView raw : QStringView(text).split(QLatin1Char('\n'))) {
    const QStringView line = raw.trimmed();
    if (!line.startsWith(QLatin1Char('@')))
      continue;
    const QString name = CallName(line);
    TDbScriptSection *s = FindSection(name);
    if (!s) {
      Put(QStringLiteral("Script section not found: ") + name, TDbConsoleKind::Error);
      return false;
    }
    // The stack starts with one name, so 33 names mean 32 nested calls, the depth after which
    // RunText refuses as well.
    if (stack.contains(name, Qt::CaseInsensitive) || stack.size() > KMaxDepth) {
      Put(QStringLiteral("Script section calls itself: ") + name, TDbConsoleKind::Error);
      return false;
    }
    stack.append(name);
    const bool ok = CheckCalls(s->Lines.join(QLatin1Char('\n')), stack);
    stack.removeLast();
    if (!ok)
      return false;
  }
  return true;
}

bool TDbScript::ValidateAll()
{
  if (Sections.isEmpty())
    return true;
  QStringList stack{Sections.first().Name};
  return CheckCalls(Sections.first().Lines.join(QLatin1Char('\n')), stack);
}

bool TDbScript::ExecuteAll()
{
  if (Sections.isEmpty())
    return true;
  return ExecuteText(Sections.first().Lines.join(QLatin1Char('\n')));
}

bool TDbScript::ExecuteFile(const QString &fileName)
{
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly))
    throw EDatabaseError(
        QStringLiteral("Nie można odczytać pliku \"%1\": %2").arg(fileName, f.errorString()));
  return ExecuteText(QString::fromUtf8(f.readAll()));
}

bool TDbScript::ExecuteText(const QString &text)
{
  FErrorCount = 0;
  FCommandCount = 0;
  if (!Connection)
    throw EDatabaseError(QStringLiteral("Skrypt %1 nie ma połączenia z bazą danych.").arg(Name));
  Connection->Engine();
  RunText(text, 0);
  return FErrorCount == 0;
}

void TDbScript::RunText(const QString &source, int depth)
{
  if (depth > KMaxDepth)
    throw EDatabaseError(QStringLiteral("Zbyt głębokie zagnieżdżenie wywołań w skrypcie."));
  const TSqlDialect dialect = Connection->Dialect();
  const QString text = ExpandEscapes ? SqlApplyConditionals(source, dialect) : source;
  QString buffer;
  for (QStringView raw : QStringView(text).split(QLatin1Char('\n'))) {
    const QStringView line = raw.endsWith(QLatin1Char('\r')) ? raw.chopped(1) : raw;
    // Separator changes and calls count only between commands; inside an unfinished command such a
    // line is plain text.
    if (SqlIsBlank(buffer)) {
      const QStringView t = line.trimmed();
      QString sep;
      if (IsSetSeparator(t, sep)) {
        CommandSeparator = sep;
        buffer.clear();
        continue;
      }
      if (t.startsWith(QLatin1Char('@'))) {
        buffer.clear();
        const QString name = CallName(t);
        TDbScriptSection *s = FindSection(name);
        if (!s)
          throw EDatabaseError(QStringLiteral("Brak sekcji skryptu \"%1\".").arg(name));
        // The section starts with the caller's separator, and a change it makes ends with it.
        const QString saved = CommandSeparator;
        RunText(s->Lines.join(QLatin1Char('\n')), depth + 1);
        CommandSeparator = saved;
        continue;
      }
    }
    buffer += line;
    buffer += QLatin1Char('\n');
    // Without the separator's first character in this line no command can end here, which saves
    // scanning the whole buffer again.
    if (!line.contains(CommandSeparator.at(0)))
      continue;
    qsizetype at;
    // "A; B; C" runs A and B and leaves C in the buffer for the following lines. Empty commands
    // between separators are skipped and not counted.
    while ((at = SqlFindSeparator(buffer, 0, CommandSeparator, dialect)) >= 0) {
      const QString command = buffer.left(at);
      buffer.remove(0, at + CommandSeparator.size());
      if (!SqlIsBlank(command))
        RunCommand(command);
    }
  }
  // The last command needs no separator after it.
  if (!SqlIsBlank(buffer))
    RunCommand(buffer);
}

void TDbScript::RunCommand(const QString &raw)
{
  const TSqlDialect dialect = Connection->Dialect();
  QString command = raw.trimmed();
  // Macros go first, so an escape that a macro brings in is expanded as well.
  if (ExpandMacros)
    command = SqlExpandMacros(command, Macros);
  if (ExpandEscapes)
    command = SqlExpandEscapes(command, dialect);
  ++FCommandCount;
  // Only the echo and the trace are shortened; the engine gets the full command. Zero or less
  // means no shortening.
  const QString echo = EchoCommandTrim > 0 ? command.left(EchoCommandTrim) : command;
  Put(echo, TDbConsoleKind::Command);
  try {
    // Traced as echoed: a dump's rows stay out of the trace.
    Connection->Trace(echo);
    Connection->Engine()->ExecDirect(command);
  } catch (const EDatabaseError &e) {
    ++FErrorCount;
    Put(e.Message(), TDbConsoleKind::Error);
    // Told of the error even when StopOnError is off and the run goes on.
    Connection->HandleError(e);
    if (StopOnError)
      throw;
  }
}

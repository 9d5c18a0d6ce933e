/*
 * Turns command-line parameters, hand-over texts and macro lines into a command with up to two
 * arguments. A second start packs its parameters with MakeHandOverText; SplitHandOverText gives
 * back the pieces, and each can then go through CommandOfParam, which relies on ParseCmdSwitch.
 * The parsers clear their outputs first, so a refused text leaves no earlier values there.
 */
#include "shell/cmdswitch.h"

#include "shell/commatext.h"

#include <QDir>

namespace {

bool TakesFileName(const QString &cmd)
{
  return cmd.compare(QLatin1String("Open"), Qt::CaseInsensitive) == 0 ||
         cmd.compare(QLatin1String("Print"), Qt::CaseInsensitive) == 0;
}

} // namespace

bool ParseCmdSwitch(const QString &Text, QString &Cmd, QString &Arg1, QString &Arg2)
{
  Cmd.clear();
  Arg1.clear();
  Arg2.clear();
  if (Text.isEmpty() || Text[0] != u'-')
    return false;
  const qsizetype colon = Text.indexOf(u':');
  if (colon < 0)
    return false;
  Cmd = Text.mid(1, colon - 1);
  const QString rest = Text.mid(colon + 1);
  if (TakesFileName(Cmd)) {
    Arg1 = rest;
    return true;
  }
  // "/" is looked for first so that arguments may hold "-": "a-b/c" gives "a-b" and "c", while
  // "a-b" alone gives "a" and "b".
  qsizetype sep = rest.indexOf(u'/');
  if (sep < 0)
    sep = rest.indexOf(u'-');
  if (sep < 0) {
    Arg1 = rest;
  } else {
    Arg1 = rest.left(sep);
    Arg2 = rest.mid(sep + 1);
  }
  return true;
}

bool CommandOfParam(const QString &Param, QString &Cmd, QString &Arg1, QString &Arg2)
{
  if (ParseCmdSwitch(Param, Cmd, Arg1, Arg2))
    return true;
  if (Param.isEmpty() || Param.startsWith(u'-'))
    return false;
  Cmd = QStringLiteral("Open");
  Arg1 = Param;
  Arg2.clear();
  return true;
}

QString MakeHandOverText(const QStringList &Params, const QString &CallerFolder)
{
  const QDir base(CallerFolder);
  QString out;
  for (const QString &p : Params) {
    QString cmd, a1, a2;
    QString piece = p;
    if (ParseCmdSwitch(p, cmd, a1, a2)) {
      if (TakesFileName(cmd) && !a1.isEmpty())
        piece =
            QLatin1Char('-') + cmd + QLatin1Char(':') + QDir::cleanPath(base.absoluteFilePath(a1));
    } else if (!p.isEmpty() && !p.startsWith(u'-')) {
      // With the caller in "/home/a", "../b.kw3" becomes "/home/b.kw3"; the receiving process may
      // have another current folder.
      piece = QDir::cleanPath(base.absoluteFilePath(p));
    }
    // An empty piece would end the list on the other side.
    if (piece.isEmpty())
      continue;
    out += piece;
    out += QChar(0);
  }
  return out;
}

QStringList SplitHandOverText(const QString &Text)
{
  QStringList pieces;
  for (const QString &p : Text.split(QChar(0))) {
    // Each piece ends with U+0000, so the split leaves an empty last item, which stops the loop.
    if (p.isEmpty())
      break;
    pieces.append(p);
  }
  return pieces;
}

bool ParseDdeMacroLine(const QString &Line, QString &Cmd, QString &Arg1, QString &Arg2)
{
  Cmd.clear();
  Arg1.clear();
  Arg2.clear();
  if (Line.size() < 3 || !Line.startsWith(u'[') || !Line.endsWith(u']'))
    return false;
  const QStringList items = SplitCommaText(Line.mid(1, Line.size() - 2));
  if (items.isEmpty())
    return false;
  Cmd = items[0];
  if (items.size() > 1)
    Arg1 = items[1];
  // [Open a b c] gives "a" as first argument and "b c" as second.
  if (items.size() > 2)
    Arg2 = items.mid(2).join(u' ');
  return true;
}

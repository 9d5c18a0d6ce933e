/*
 * Registers a document type for the current user by writing a MIME package and a desktop entry,
 * then running the desktop's tools that rebuild the databases. RegisterAssociation settles which
 * extensions to take, writes the package and refreshes the MIME database before it turns to the
 * desktop entry, because a type owned by another program must exist there first. File names come
 * from Name alone, so UnRegisterAssociation finds the files only while Name is unchanged.
 * CSVConfig and CreateFrom carry the type and its verbs through a single text.
 */
#include "shell/fileassociation.h"

#include "core/exception.h"
#include "core/userfile.h"
#include "shell/commatext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamWriter>

namespace {

// Above the usual 50, so a glob of another type does not keep the extension
// once the user let this type take it.
constexpr int KGlobWeight = 90;
// Applies to the start and to the finish of a tool separately, so one run can hold the caller for
// up to twice this time.
constexpr int KToolTimeoutMs = 20000;

// Letters, digits, ".", "_" and "-"; anything else (a "/" among them) gives
// "_", so a name never leaves its folder.
QString SafeFileBase(const QString &name)
{
  QString out;
  for (QChar c : name) {
    const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                    (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u'.';
    out += ok ? c : QChar(u'_');
  }
  // The prefix also keeps the result from being empty, hidden or a folder reference: ".." becomes
  // "_..".
  if (out.isEmpty() || out.startsWith(u'.'))
    out.prepend(u'_');
  return out;
}

// Needs exactly one "/" with a letter or digit at the start of both halves, so "application/x-abc"
// passes and "Abc.Document" does not.
bool IsMimeTypeName(const QString &s)
{
  static const QRegularExpression re(
      QStringLiteral("^[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]*/[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]*$"));
  return re.match(s).hasMatch();
}

// A verb becomes a switch on the command line and an action's name: only
// names that need no quoting there are written.
bool IsPlainVerb(const QString &verb)
{
  static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9-]*$"));
  return re.match(verb).hasMatch();
}

// A value of a desktop entry's key.
QString EntryValue(const QString &s)
{
  // Line breaks must become escapes, as a desktop entry holds one key per line and a raw break
  // would begin a new one.
  QString out;
  for (QChar c : s) {
    switch (c.unicode()) {
    case u'\\':
      out += QLatin1String("\\\\");
      break;
    case u'\n':
      out += QLatin1String("\\n");
      break;
    case u'\t':
      out += QLatin1String("\\t");
      break;
    case u'\r':
      out += QLatin1String("\\r");
      break;
    default:
      out += c;
    }
  }
  return out;
}

// The program as the first word of an Exec line: quoted, with the
// characters the quoting rules reserve escaped, "%" doubled.
QString ExecProgram(const QString &path)
{
  // Two layers of escaping apply in this order: first the quoting of the Exec line, then that of a
  // desktop entry value. A path "/a$b" becomes "/a\$b" in quotes and is written as "/a\\$b"; "%"
  // is doubled because a single one starts a field code such as %f.
  QString q;
  for (QChar c : path) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
      q += u'\\';
    if (c == u'%')
      q += u'%';
    q += c;
  }
  return EntryValue(u'"' + q + u'"');
}

QString VerbCaption(const QString &verb)
{
  if (verb.compare(QLatin1String("Open"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("Otwórz");
  if (verb.compare(QLatin1String("Print"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("Drukuj");
  if (verb.compare(QLatin1String("New"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("Nowy");
  if (verb.compare(QLatin1String("PrintTo"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("Drukuj na");
  return verb;
}

// Replaces the file only when its text changes; true when it did.
bool WriteWhenChanged(const QString &file, const QString &text)
{
  // A file that is missing or unreadable counts as changed. The result tells the caller whether a
  // database needs rebuilding, so repeated registrations with the same data stay cheap.
  const QByteArray data = text.toUtf8();
  QFile old(file);
  if (old.open(QIODevice::ReadOnly) && old.readAll() == data)
    return false;
  old.close();
  SaveUserFile(file, data);
  return true;
}

int CompareVerbs(const QString &a, const QString &b)
{
  return QString::localeAwareCompare(a.toCaseFolded(), b.toCaseFolded());
}

// Lines "weight:type:glob[:flags]" of each data folder's compiled globs.
template <typename F> void ForEachGlob(F &&f)
{
  // Folders without a readable globs2 and malformed lines are skipped. "50:application/pdf:*.pdf"
  // calls f with 50, the type and the glob; a fourth field with flags is ignored.
  for (const QString &dir : XdgDataDirs()) {
    QFile file(dir + QStringLiteral("/mime/globs2"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
      continue;
    while (!file.atEnd()) {
      const QString line = QString::fromUtf8(file.readLine()).trimmed();
      if (line.isEmpty() || line.startsWith(u'#'))
        continue;
      const QStringList p = line.split(u':');
      if (p.size() < 3)
        continue;
      bool ok = false;
      const int weight = p[0].toInt(&ok);
      if (ok)
        f(weight, p[1], p[2]);
    }
  }
}

} // namespace

QString XdgDataHome()
{
  const QString env = qEnvironmentVariable("XDG_DATA_HOME");
  // A relative path in the variable is ignored, as the XDG rules ask, and the default folder is
  // used.
  if (!env.isEmpty() && QDir::isAbsolutePath(env))
    return QDir::cleanPath(env);
  return QDir::homePath() + QStringLiteral("/.local/share");
}

QStringList XdgDataDirs()
{
  // The user's folder goes first and duplicates are dropped, so the order of the list is the order
  // of precedence that TypeOfExtension depends on.
  QStringList dirs{XdgDataHome()};
  QString env = qEnvironmentVariable("XDG_DATA_DIRS");
  if (env.isEmpty())
    env = QStringLiteral("/usr/local/share:/usr/share");
  for (const QString &d : env.split(u':', Qt::SkipEmptyParts))
    if (QDir::isAbsolutePath(d) && !dirs.contains(QDir::cleanPath(d)))
      dirs.append(QDir::cleanPath(d));
  return dirs;
}

// Both defaults come from the application object, so a QCoreApplication should exist before an
// instance is made.
TFileAssociation::TFileAssociation()
    : ProgramPath(QCoreApplication::applicationFilePath()),
      ApplicationName(QCoreApplication::applicationName())
{
}

int TFileAssociation::AddCommand(const QString &Command, const QString &Option)
{
  if (Command.isEmpty())
    return -1;
  const int i = Index(Command);
  if (i >= 0) {
    FCommands[i] = {Command, Option};
    return i;
  }
  // The list is kept sorted on insertion: with "Open" and "PrintTo" present, "Print" stops at
  // index 1 and goes between them.
  int at = 0;
  while (at < Count() && CompareVerbs(FCommands[at].Command, Command) < 0)
    ++at;
  FCommands.insert(at, {Command, Option});
  return at;
}

int TFileAssociation::AddFileOpen(const QString &Option)
{
  return AddCommand(QStringLiteral("Open"), Option);
}

int TFileAssociation::AddFileNew(const QString &Option)
{
  return AddCommand(QStringLiteral("New"), Option);
}

int TFileAssociation::AddFilePrint(const QString &Option)
{
  return AddCommand(QStringLiteral("Print"), Option);
}

int TFileAssociation::AddFilePrintTo(const QString &Option)
{
  return AddCommand(QStringLiteral("PrintTo"), Option);
}

int TFileAssociation::Index(const QString &Command) const
{
  for (int i = 0; i < Count(); ++i)
    if (FCommands[i].Command.compare(Command, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

bool TFileAssociation::Delete(int Idx)
{
  if (Idx < 0 || Idx >= Count())
    return false;
  FCommands.removeAt(Idx);
  return true;
}

bool TFileAssociation::DeleteCommand(const QString &Command)
{
  // An unknown verb gives index -1, which Delete refuses with false.
  return Delete(Index(Command));
}

// Each item is a key of four letters, "=" and the value; CreateFrom cuts at that fixed width, so a
// new key must keep it. Extensions are a comma text of their own inside an item, which the outer
// join quotes again: "kw3" and "kwx" give "Exts=kw3,kwx" in double quotes.
QString TFileAssociation::CSVConfig() const
{
  QStringList items{QStringLiteral("Name=") + Name, QStringLiteral("Desc=") + Description,
                    QStringLiteral("Exts=") + JoinCommaText(Exts),
                    OwnAssociation ? QStringLiteral("Owns=True") : QStringLiteral("Owns=False"),
                    QStringLiteral("Icon=") + QString::number(IconIndex)};
  for (const TCommand &c : FCommands)
    items.append(QStringLiteral("cmds=\"%1\",\"%2\"").arg(c.Command, c.Option));
  return JoinCommaText(items);
}

TFileAssociation TFileAssociation::CreateFrom(const QString &csvValue)
{
  TFileAssociation a;
  const QStringList items = SplitCommaText(csvValue);
  // For verbs the reverse order has the same effect, since AddCommand replaces an earlier entry of
  // the same name. Unknown keys are passed over and missing ones keep the defaults of a new
  // object.
  for (qsizetype i = items.size() - 1; i >= 0; --i) {
    const QString key = items[i].left(5).toLower();
    const QString value = items[i].mid(5);
    if (key == QLatin1String("name=")) {
      a.Name = value;
    } else if (key == QLatin1String("desc=")) {
      a.Description = value;
    } else if (key == QLatin1String("exts=")) {
      a.Exts = SplitCommaText(value);
    } else if (key == QLatin1String("owns=")) {
      a.OwnAssociation = value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    } else if (key == QLatin1String("icon=")) {
      bool ok = false;
      const int n = value.toInt(&ok);
      // A text that is not a number leaves IconIndex as it was.
      if (ok)
        a.IconIndex = n;
    } else if (key == QLatin1String("cmds=")) {
      const QStringList c = SplitCommaText(value);
      if (!c.isEmpty())
        a.AddCommand(c[0], c.value(1));
    }
  }
  return a;
}

QString TFileAssociation::MimeType() const
{
  // A name that is no MIME type is made to fit one: "My Doc" gives "application/x-My_Doc".
  return IsMimeTypeName(Name) ? Name : QStringLiteral("application/x-") + SafeFileBase(Name);
}

QString TFileAssociation::DesktopFileName() const
{
  return SafeFileBase(Name) + QStringLiteral(".desktop");
}

QString TFileAssociation::MimePackageFileName() const
{
  return SafeFileBase(Name) + QStringLiteral(".xml");
}

// Builds the main Exec line, which a file manager runs when the file is opened, and one action
// group for each usable verb.
QString TFileAssociation::DesktopEntryText() const
{
  const QString prog = ExecProgram(ProgramPath);
  QList<TCommand> verbs;
  QStringList ids;
  for (const TCommand &c : FCommands) {
    // The verb is written unescaped into Exec lines, the Actions list and a group heading, so one
    // with a blank, ";" or "]" would damage the entry.
    if (!IsPlainVerb(c.Command)) {
      Log(QStringLiteral("Polecenie \"%1\" typu pliku %2 pominięto: nazwa polecenia może "
                         "zawierać tylko litery, cyfry i \"-\".")
              .arg(c.Command, Name));
      continue;
    }
    verbs.append(c);
    ids.append(c.Command);
  }
  QString main = prog;
  if (!verbs.isEmpty()) {
    // Picks "Open" in any letter case, else the first verb in sorted order: with "New" and "Print"
    // the main line ends in " -New:%f". With no usable verb the program is started without a file.
    const int open = [&] {
      for (int i = 0; i < verbs.size(); ++i)
        if (verbs[i].Command.compare(QLatin1String("Open"), Qt::CaseInsensitive) == 0)
          return i;
      return 0;
    }();
    main += QStringLiteral(" -%1:%f").arg(verbs[open].Command);
  }
  QString t;
  t += QStringLiteral("[Desktop Entry]\n");
  t += QStringLiteral("Type=Application\n");
  t += QStringLiteral("Version=1.4\n");
  t += QStringLiteral("Name=") +
       EntryValue(ApplicationName.isEmpty() ? QFileInfo(ProgramPath).completeBaseName()
                                            : ApplicationName) +
       u'\n';
  const QString comment = Description.isEmpty() ? Name : Description;
  if (!comment.isEmpty())
    t += QStringLiteral("Comment=") + EntryValue(comment) + u'\n';
  t += QStringLiteral("Exec=") + main + u'\n';
  t += QStringLiteral("MimeType=") + MimeType() + QStringLiteral(";\n");
  // Keeps the entry out of application menus while it can still be chosen as a handler for its
  // type.
  t += QStringLiteral("NoDisplay=true\n");
  t += QStringLiteral("Terminal=false\n");
  // The names listed here must equal those in the group headings below, or the actions are not
  // found.
  if (!ids.isEmpty())
    t += QStringLiteral("Actions=") + ids.join(u';') + QStringLiteral(";\n");
  for (const TCommand &c : verbs) {
    t += QStringLiteral("\n[Desktop Action %1]\n").arg(c.Command);
    t += QStringLiteral("Name=") + EntryValue(VerbCaption(c.Command)) + u'\n';
    // Both values go in with one arg call, so a "%1" or "%2" within the program's path is not
    // taken for a place marker.
    t += QStringLiteral("Exec=%1 -%2:%f\n").arg(prog, c.Command);
  }
  return t;
}

QString TFileAssociation::MimePackageText(const QStringList &GlobExts) const
{
  QString out;
  QXmlStreamWriter w(&out);
  w.setAutoFormatting(true);
  w.setAutoFormattingIndent(2);
  w.writeStartDocument();
  // Called ahead of the first element, so the writer puts the namespace on "mime-info", the root.
  w.writeDefaultNamespace(QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
  w.writeStartElement(QStringLiteral("mime-info"));
  w.writeStartElement(QStringLiteral("mime-type"));
  w.writeAttribute(QStringLiteral("type"), MimeType());
  // A type of another program gets neither comment nor parent here; the package then just adds
  // globs to it.
  if (OwnAssociation) {
    w.writeTextElement(QStringLiteral("comment"), Description.isEmpty() ? Name : Description);
    // The document file is a ZIP container.
    w.writeEmptyElement(QStringLiteral("sub-class-of"));
    w.writeAttribute(QStringLiteral("type"), QStringLiteral("application/zip"));
  }
  for (const QString &e : GlobExts) {
    w.writeEmptyElement(QStringLiteral("glob"));
    w.writeAttribute(QStringLiteral("pattern"), QStringLiteral("*.") + e);
    w.writeAttribute(QStringLiteral("weight"), QString::number(KGlobWeight));
  }
  w.writeEndElement();
  w.writeEndElement();
  w.writeEndDocument();
  return out;
}

QString TFileAssociation::TypeOfExtension(const QString &Ext)
{
  // Both sides are compared in lower case, so "KW3" finds "*.kw3".
  const QString glob = QStringLiteral("*.") + Ext.toLower();
  QString best;
  int bestWeight = -1;
  // Folders come in order of precedence: on equal weight the first wins.
  ForEachGlob([&](int weight, const QString &type, const QString &g) {
    if (g.toLower() == glob && weight > bestWeight) {
      best = type;
      bestWeight = weight;
    }
  });
  return best;
}

// Compares whole lines of each folder's list of types, with letter case respected, and stops at
// the first match.
bool TFileAssociation::TypeExists(const QString &Type)
{
  for (const QString &dir : XdgDataDirs()) {
    QFile file(dir + QStringLiteral("/mime/types"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
      continue;
    while (!file.atEnd())
      if (QString::fromUtf8(file.readLine()).trimmed() == Type)
        return true;
  }
  return false;
}

void TFileAssociation::Log(const QString &Line) const
{
  if (OnLog)
    OnLog(Line);
}

// Runs a tool on one folder and waits for it. Callers ignore the result, so a failure shows up in
// the log and does not stop a registration.
bool TFileAssociation::Refresh(const QString &Tool, const QString &Folder) const
{
  const QString exe = QStandardPaths::findExecutable(Tool);
  if (exe.isEmpty()) {
    Log(QStringLiteral("Nie znaleziono programu %1; skojarzenie plików zostanie uwzględnione "
                       "dopiero po jego uruchomieniu.")
            .arg(Tool));
    return false;
  }
  QProcess p;
  // Merging the channels brings the tool's error output into the log text, and the null input
  // keeps it from waiting for typed text.
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.setStandardInputFile(QProcess::nullDevice());
  p.start(exe, {Folder});
  if (!p.waitForStarted(KToolTimeoutMs) || !p.waitForFinished(KToolTimeoutMs) ||
      p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    // After a timeout the tool may still be running; it is ended here and waited for briefly
    // before the QProcess goes out of scope.
    if (p.state() != QProcess::NotRunning) {
      p.kill();
      p.waitForFinished(1000);
    }
    QString why = QString::fromLocal8Bit(p.readAll()).trimmed();
    // UnknownError is also the value when QProcess itself met no error, as with a plain non-zero
    // exit code, where its error text would say nothing useful.
    if (p.error() != QProcess::UnknownError)
      why += (why.isEmpty() ? QString() : QStringLiteral("; ")) + p.errorString();
    Log(QStringLiteral("%1 %2: błąd: %3").arg(Tool, Folder, why));
    return false;
  }
  return true;
}

void TFileAssociation::RegisterAssociation(const QString &, bool AutoReplace)
{
  const QString type = MimeType();
  const QString home = XdgDataHome();
  const QString packages = home + QStringLiteral("/mime/packages");
  const QString apps = home + QStringLiteral("/applications");

  QStringList globs;
  // Walks from the last extension to the first and prepends, so globs keeps the order of Exts
  // while questions come in reverse.
  for (qsizetype i = Exts.size() - 1; i >= 0; --i) {
    const QString ext = Exts[i];
    // An extension becomes part of a glob pattern, so characters such as "*" or "." are not let
    // through.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_+-]+$"));
    if (!plain.match(ext).hasMatch()) {
      Log(QStringLiteral("Rozszerzenie \"%1\" pominięto.").arg(ext));
      continue;
    }
    const QString holder = TypeOfExtension(ext);
    // Free extensions and those this type already holds are taken without a question, so
    // registering again does not ask about them.
    bool take = holder.isEmpty() || holder == type || AutoReplace;
    if (!take && AskOverride)
      take = AskOverride(QStringLiteral("Override File Association"),
                         QStringLiteral("Override File type for ext \"%1\"").arg(ext));
    if (take)
      globs.prepend(ext);
  }
  // With no extension to add and no such type known, a foreign type has nothing to register.
  if (!OwnAssociation && globs.isEmpty() && !TypeExists(type))
    return;

  // An own type needs a verb for its desktop entry to pass the file to the program. The verb stays
  // in the object and so appears in a later CSVConfig.
  if (OwnAssociation && Count() == 0)
    AddFileOpen();

  bool mimeChanged = false;
  // If the folder cannot be made, mimeChanged stays false and registration goes on to the desktop
  // entry.
  if (QDir().mkpath(packages))
    mimeChanged = WriteWhenChanged(packages + u'/' + MimePackageFileName(), MimePackageText(globs));
  // An earlier run may have written the package without its database.
  if (mimeChanged || !QFile::exists(home + QStringLiteral("/mime/mime.cache")))
    Refresh(QStringLiteral("update-mime-database"), home + QStringLiteral("/mime"));

  // Looked up again because the refresh above may just have added the type to the database.
  if (!OwnAssociation && !TypeExists(type))
    return; // another program's type that does not exist: no verbs
  // Checked only now, so the MIME package stays registered even when the desktop entry is refused.
  if (ProgramPath.contains(u'\n') || ProgramPath.contains(u'\r')) {
    Log(QStringLiteral("Ścieżki programu %1 nie można zapisać w skojarzeniu plików.")
            .arg(ProgramPath));
    return;
  }
  // This tool is looked for first, so a system without it gets no log line; a missing
  // update-mime-database is reported by Refresh.
  if (QDir().mkpath(apps) && WriteWhenChanged(apps + u'/' + DesktopFileName(), DesktopEntryText()))
    if (!QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty())
      Refresh(QStringLiteral("update-desktop-database"), apps);
}

bool TFileAssociation::UnRegisterAssociation()
{
  const QString home = XdgDataHome();
  const QString package = home + QStringLiteral("/mime/packages/") + MimePackageFileName();
  const QString desktop = home + QStringLiteral("/applications/") + DesktopFileName();
  bool ok = true;
  if (QFile::exists(package)) {
    ok = QFile::remove(package);
    // The database is rebuilt from the packages that remain, so the type drops out of it once its
    // package is gone.
    Refresh(QStringLiteral("update-mime-database"), home + QStringLiteral("/mime"));
  }
  if (QFile::exists(desktop)) {
    // Removal is tried even when the package could not be removed, and the two results are joined
    // afterwards.
    const bool removed = QFile::remove(desktop);
    ok = ok && removed;
    if (!QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty())
      Refresh(QStringLiteral("update-desktop-database"), home + QStringLiteral("/applications"));
  }
  // For a type of another program a failed removal is not reported to the caller.
  return OwnAssociation ? ok : true;
}

/*
 * Reads connection definitions from a text file of [name] sections with key=value lines, keeps
 * them in file order and writes the whole list back. Load and Save mirror each other: line breaks
 * and backslashes are escaped, and passwords are protected in the file but plain in memory. A
 * password that cannot be unprotected is carried along in its protected form, so that saving does
 * not lose it. Names and keys are matched ignoring case.
 */
#include "platform/dbconndef.h"

#include "common/atomicfile.h"
#include "platform/dberror.h"
#include "platform/keepaside.h"
#include "platform/secretbox.h"
#include "platform/usertext.h"

#include <QFile>

namespace {

const QString KPassword = QStringLiteral("Password");

// Keeps a value on one line of the file. The backslash is doubled so that a real "\n" in a path
// such as C:\new is not read back as a line break.
QString Escape(const QString &s)
{
  QString r;
  r.reserve(s.size());
  for (QChar c : s) {
    if (c == QLatin1Char('\\'))
      r += QLatin1String("\\\\");
    else if (c == QLatin1Char('\n'))
      r += QLatin1String("\\n");
    else if (c == QLatin1Char('\r'))
      r += QLatin1String("\\r");
    else
      r += c;
  }
  return r;
}

QString Unescape(QStringView s)
{
  QString r;
  r.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    // A backslash before any other character yields that character, and a lone one at the very end
    // is kept as it is.
    if (s[i] == QLatin1Char('\\') && i + 1 < s.size()) {
      const QChar n = s[++i];
      r += n == QLatin1Char('n')   ? QChar(QLatin1Char('\n'))
           : n == QLatin1Char('r') ? QChar(QLatin1Char('\r'))
                                   : n;
    } else {
      r += s[i];
    }
  }
  return r;
}

} // namespace

// The first match wins. A missing key gives a null string; HasParam tells it from one that is
// present but empty.
QString TDbConnDef::Param(const QString &key) const
{
  for (const auto &p : FParams)
    if (p.first.compare(key, Qt::CaseInsensitive) == 0)
      return p.second;
  return QString();
}

bool TDbConnDef::HasParam(const QString &key) const
{
  for (const auto &p : FParams)
    if (p.first.compare(key, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

void TDbConnDef::SetParam(const QString &key, const QString &value)
{
  for (auto &p : FParams)
    if (p.first.compare(key, Qt::CaseInsensitive) == 0) {
      p.second = value;
      // A newly set password replaces the protected text that could not be read; otherwise Save
      // would write the old one back when the new one is empty.
      if (key.compare(KPassword, Qt::CaseInsensitive) == 0) {
        FStoredPassword.clear();
        PasswordError.clear();
      }
      return;
    }
  FParams.append({key, value});
}

// Replaces each $(NAME) in the database path with that environment variable. With DATA set to
// /srv, "$(DATA)/kw.db" becomes "/srv/kw.db". An unset variable or an empty name stays as written,
// and inserted values are not expanded again.
QString TDbConnDef::ExpandedDatabase() const
{
  const QString db = Database();
  QString r;
  qsizetype i = 0;
  while (i < db.size()) {
    const qsizetype open = db.indexOf(QLatin1String("$("), i);
    const qsizetype close = open < 0 ? -1 : db.indexOf(QLatin1Char(')'), open + 2);
    // No further complete $(...) follows, so the rest is copied literally.
    if (close < 0) {
      r += db.mid(i);
      break;
    }
    r += db.mid(i, open - i);
    const QString name = db.mid(open + 2, close - open - 2);
    if (!name.isEmpty() && qEnvironmentVariableIsSet(name.toLocal8Bit().constData()))
      r += qEnvironmentVariable(name.toLocal8Bit().constData());
    else
      r += db.mid(open, close - open + 1);
    i = close + 1;
  }
  return r;
}

void TDbConnDef::RemoveParam(const QString &key)
{
  for (qsizetype i = 0; i < FParams.size(); ++i)
    if (FParams[i].first.compare(key, Qt::CaseInsensitive) == 0) {
      FParams.removeAt(i);
      return;
    }
}

namespace {

// The file's text in the one encoding the whole file shows: a byte order
// mark, else UTF-8 as this program writes it, else the Windows code page an
// older program on Windows wrote it in. Empty with ok false when it holds
// what no text does.
QString DecodeText(const QByteArray &data, bool &ok)
{
  QString text = DecodeUserText(data);
  // A zero character marks the data as something other than text, and Load then treats the file as
  // damaged.
  ok = !text.contains(QChar(0));
  return ok ? text : QString();
}

} // namespace

void TDbConnDefs::Load(const QString &fileName, bool KeepAside)
{
  // The old state goes first, so after a failed load the list is empty rather than stale. A
  // missing file is no error: the list is empty and Save will write to this name.
  FFileName = fileName;
  FDefs.clear();
  FKeptAside.clear();
  FNotice.clear();
  QFile f(fileName);
  if (!f.exists())
    return;
  if (!f.open(QIODevice::ReadOnly))
    throw EDatabaseError(QStringLiteral("Nie można odczytać pliku definicji połączeń \"%1\": %2")
                             .arg(fileName, f.errorString()));
  const QByteArray data = f.readAll();
  f.close();
  bool textOk = false;
  const QString text = DecodeText(data, textOk);
  QString problem = textOk ? QString() : QStringLiteral("to nie jest plik tekstowy");
  TDbConnDef *current = nullptr;
  int lineNo = 0;
  for (QStringView raw : QStringView(text).split(QLatin1Char('\n'))) {
    if (!problem.isEmpty())
      break;
    // Blank and comment lines are counted too, so the number in the message matches what an editor
    // shows.
    ++lineNo;
    QStringView line = raw.endsWith(QLatin1Char('\r')) ? raw.chopped(1) : raw;
    const QStringView trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) ||
        trimmed.startsWith(QLatin1Char('#')))
      continue;
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
      TDbConnDef def;
      def.Name = Unescape(trimmed.mid(1, trimmed.size() - 2));
      FDefs.append(def);
      // Taken anew after each append, since growing the list may move its elements.
      current = &FDefs.last();
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Refuses a parameter before the first [name], a line without "=" and one with an empty key
    // such as "=x".
    if (!current || eq <= 0) {
      problem =
          QStringLiteral("wiersz %1 nie jest ani nazwą definicji, ani parametrem").arg(lineNo);
      break;
    }
    const QString key = line.left(eq).trimmed().toString();
    // Only the key is trimmed, as spaces may belong to a value: "a = b" gives key "a" and value "
    // b". Later "=" signs also stay in the value.
    const QString value = Unescape(line.mid(eq + 1));
    // A password found unprotected in the file falls through to the plain append below and is
    // protected at the next Save.
    if (key.compare(KPassword, Qt::CaseInsensitive) == 0 && TSecretBox::IsProtected(value)) {
      try {
        current->FParams.append({KPassword, TSecretBox::Unprotect(value)});
      } catch (const ESecretBoxError &e) {
        // The empty entry keeps the parameter in its place, and Save puts the stored protected
        // text back there.
        current->FParams.append({KPassword, QString()});
        current->FStoredPassword = value;
        current->PasswordError = e.Message();
      }
      continue;
    }
    current->FParams.append({key, value});
  }
  if (problem.isEmpty())
    return;
  // Nothing of a damaged file is used, and it is never replaced: it goes
  // aside whole, with the user's servers and protected passwords in it.
  FDefs.clear();
  if (!KeepAside)
    throw EDatabaseError(QStringLiteral("Plik definicji połączeń \"%1\" jest uszkodzony (%2).")
                             .arg(fileName, problem));
  // The leading :: is needed because the parameter KeepAside hides the function of that name.
  const QString aside = ::KeepAside(fileName);
  if (aside.isEmpty())
    throw EDatabaseError(
        QStringLiteral("Plik definicji połączeń \"%1\" jest uszkodzony (%2) i nie można go "
                       "przenieść w bezpieczne miejsce.")
            .arg(fileName, problem));
  FKeptAside = aside;
  FNotice = QStringLiteral("Pliku definicji połączeń \"%1\" nie dało się odczytać (%2). Zachowano "
                           "go jako \"%3\"; program zaczyna z domyślną definicją połączenia.")
                .arg(fileName, problem, aside);
}

// The whole text is built before the file is touched, so a password that cannot be protected
// throws and leaves the existing file as it was.
void TDbConnDefs::Save() const
{
  QString text;
  for (const TDbConnDef &def : FDefs) {
    text += QLatin1Char('[') + Escape(def.Name) + QLatin1String("]\n");
    for (const auto &p : def.FParams) {
      QString value = p.second;
      if (p.first.compare(KPassword, Qt::CaseInsensitive) == 0) {
        if (value.isEmpty() && !def.FStoredPassword.isEmpty())
          value = def.FStoredPassword;
        else {
          try {
            value = TSecretBox::Protect(value);
          } catch (const ESecretBoxError &e) {
            throw EDatabaseError(
                QStringLiteral("Nie zapisano definicji połączeń: hasła połączenia \"%1\" nie "
                               "można bezpiecznie przechować. %2")
                    .arg(def.Name, e.Message()));
          }
        }
      }
      // Escaping comes after protecting, the reverse of Load, which unescapes before it tests for
      // a protected value.
      text += p.first + QLatin1Char('=') + Escape(value) + QLatin1Char('\n');
    }
    text += QLatin1Char('\n');
  }
  const QByteArray bytes = text.toUtf8();
  if (auto w = kwfile::WriteAtomically(QFile::encodeName(FFileName).toStdString(),
                                       std::string_view(bytes.constData(), bytes.size()),
                                       kwfile::KeepReplacedMode{0666});
      !w)
    throw EDatabaseError(QStringLiteral("Nie można zapisać pliku definicji połączeń \"%1\": %2")
                             .arg(FFileName, QString::fromLocal8Bit(w.error().Reason())));
}

QStringList TDbConnDefs::Names() const
{
  QStringList r;
  for (const auto &d : FDefs)
    r.append(d.Name);
  return r;
}

// The pointer leads into the list and must not be kept across a Load, Add or Remove.
const TDbConnDef *TDbConnDefs::Find(const QString &name) const
{
  for (const auto &d : FDefs)
    if (d.Name.compare(name, Qt::CaseInsensitive) == 0)
      return &d;
  return nullptr;
}

// A definition of the same name is overwritten where it stands, taking on the new spelling of the
// name; otherwise the new one goes to the end.
void TDbConnDefs::Add(const TDbConnDef &def)
{
  for (auto &d : FDefs)
    if (d.Name.compare(def.Name, Qt::CaseInsensitive) == 0) {
      d = def;
      return;
    }
  FDefs.append(def);
}

void TDbConnDefs::Replace(qsizetype index, const TDbConnDef &def)
{
  // Indexes start at 0 but the message counts from 1, so index 4 is reported as 5.
  if (index < 0 || index >= FDefs.size())
    throw EDatabaseError(
        QStringLiteral("Nie ma definicji połączenia o numerze %1.").arg(index + 1));
  FDefs[index] = def;
}

bool TDbConnDefs::Remove(const QString &name)
{
  for (qsizetype i = 0; i < FDefs.size(); ++i)
    if (FDefs[i].Name.compare(name, Qt::CaseInsensitive) == 0) {
      FDefs.removeAt(i);
      return true;
    }
  return false;
}

#include "platform/dbconndef.h"

#include "platform/dberror.h"
#include "platform/secretbox.h"

#include <QFile>
#include <QSaveFile>

namespace {

const QString KPassword = QStringLiteral("Password");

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
      if (key.compare(KPassword, Qt::CaseInsensitive) == 0) {
        FStoredPassword.clear();
        PasswordError.clear();
      }
      return;
    }
  FParams.append({key, value});
}

void TDbConnDef::RemoveParam(const QString &key)
{
  for (qsizetype i = 0; i < FParams.size(); ++i)
    if (FParams[i].first.compare(key, Qt::CaseInsensitive) == 0) {
      FParams.removeAt(i);
      return;
    }
}

void TDbConnDefs::Load(const QString &fileName)
{
  FFileName = fileName;
  FDefs.clear();
  QFile f(fileName);
  if (!f.exists())
    return;
  if (!f.open(QIODevice::ReadOnly))
    throw EDatabaseError(QStringLiteral("Nie można odczytać pliku definicji połączeń \"%1\": %2")
                             .arg(fileName, f.errorString()));
  const QString text = QString::fromUtf8(f.readAll());
  TDbConnDef *current = nullptr;
  for (QStringView raw : QStringView(text).split(QLatin1Char('\n'))) {
    QStringView line = raw.endsWith(QLatin1Char('\r')) ? raw.chopped(1) : raw;
    const QStringView trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) ||
        trimmed.startsWith(QLatin1Char('#')))
      continue;
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
      TDbConnDef def;
      def.Name = Unescape(trimmed.mid(1, trimmed.size() - 2));
      FDefs.append(def);
      current = &FDefs.last();
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (!current || eq <= 0)
      continue;
    const QString key = line.left(eq).trimmed().toString();
    const QString value = Unescape(line.mid(eq + 1));
    if (key.compare(KPassword, Qt::CaseInsensitive) == 0 && TSecretBox::IsProtected(value)) {
      try {
        current->FParams.append({KPassword, TSecretBox::Unprotect(value)});
      } catch (const ESecretBoxError &e) {
        current->FParams.append({KPassword, QString()});
        current->FStoredPassword = value;
        current->PasswordError = e.Message();
      }
      continue;
    }
    current->FParams.append({key, value});
  }
}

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
      text += p.first + QLatin1Char('=') + Escape(value) + QLatin1Char('\n');
    }
    text += QLatin1Char('\n');
  }
  QSaveFile f(FFileName);
  if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit())
    throw EDatabaseError(QStringLiteral("Nie można zapisać pliku definicji połączeń \"%1\": %2")
                             .arg(FFileName, f.errorString()));
}

QStringList TDbConnDefs::Names() const
{
  QStringList r;
  for (const auto &d : FDefs)
    r.append(d.Name);
  return r;
}

const TDbConnDef *TDbConnDefs::Find(const QString &name) const
{
  for (const auto &d : FDefs)
    if (d.Name.compare(name, Qt::CaseInsensitive) == 0)
      return &d;
  return nullptr;
}

void TDbConnDefs::Add(const TDbConnDef &def)
{
  for (auto &d : FDefs)
    if (d.Name.compare(def.Name, Qt::CaseInsensitive) == 0) {
      d = def;
      return;
    }
  FDefs.append(def);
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

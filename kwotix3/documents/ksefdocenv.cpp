/*
 * Gives document code its KSeF settings, a yes/no question and a place for log notes. Each is a
 * module-level slot that a setter fills and a free function reads, with a fallback while it is
 * empty. The built-in source asks the main database settings again on each call, so a changed
 * setting or a closed database shows at the next read.
 */
#include "documents/ksefdocenv.h"

#include <QDebug>

#include "core/datetimeconv.h"
#include "core/dbsettingsmanager.h"
#include "documents/documenterror.h"

namespace {

const TKsefDocEnv BuiltIn;
// Not owned: an installed source must outlive its use or be replaced through SetKsefDocEnv before
// it is destroyed.
const TKsefDocEnv *Current = nullptr;
TDocQuestion Question;
TDocLog Log;

EDocumentError BadEnv(const QString &env)
{
  return EDocumentError(QStringLiteral("Nieprawidłowy wyróżnik środowiska KSeF: ") + env);
}

// The main database settings while the database is open.
const TVariableList *DbMain()
{
  TDbSettingsManager *m = DbSettingsManager();
  return m ? m->DbMain() : nullptr;
}

bool Has(const TVariableList *s, const QString &name)
{
  // A null list, a missing name and an empty value all count as not set, so a caller may read the
  // value right after this test.
  return s && s->Exists(name) && !s->IsEmpty(name);
}

} // namespace

bool TKsefDocEnv::KsefEnable() const
{
  const TVariableList *s = DbMain();
  return Has(s, QStringLiteral("KsefEnable")) && s->GetBoolean(QStringLiteral("KsefEnable"));
}

QString TKsefDocEnv::KsefEnvironment() const
{
  const TVariableList *s = DbMain();
  return Has(s, QStringLiteral("KsefEnvironment")) ? s->GetString(QStringLiteral("KsefEnvironment"))
                                                   : QString();
}

std::optional<QDateTime> TKsefDocEnv::KsefProdStartDate() const
{
  const TVariableList *s = DbMain();
  if (!Has(s, QStringLiteral("KsefProdStartDate")))
    return std::nullopt;
  return kwdt::ToQDateTime(s->GetDateTime(QStringLiteral("KsefProdStartDate")));
}

std::optional<int> TKsefDocEnv::DefProceduraMarzy() const
{
  const TVariableList *s = DbMain();
  if (!Has(s, QStringLiteral("DefProceduraMarzy")))
    return std::nullopt;
  return s->GetInteger(QStringLiteral("DefProceduraMarzy"));
}

bool TKsefDocEnv::SprzedVAT() const
{
  const TVariableList *s = DbMain();
  // Unlike in KsefEnable, an unset value gives true here.
  return !Has(s, QStringLiteral("SprzedVAT")) || s->GetBoolean(QStringLiteral("SprzedVAT"));
}

QString TKsefDocEnv::QrBaseUrl(const QString &Env) const
{
  if (Env == u"TEST")
    return QStringLiteral("https://qr-test.ksef.mf.gov.pl/");
  if (Env == u"DEMO")
    return QStringLiteral("https://qr-demo.ksef.mf.gov.pl/");
  if (Env == u"PROD")
    return QStringLiteral("https://qr.ksef.mf.gov.pl/");
  // The match is exact: "test" in lower case ends here, and so does the empty text KsefEnvironment
  // returns when unset.
  throw BadEnv(Env);
}

const TKsefDocEnv &KsefDocEnv()
{
  return Current ? *Current : BuiltIn;
}

void SetKsefDocEnv(const TKsefDocEnv *env)
{
  Current = env;
}

void SetDocQuestion(TDocQuestion ask)
{
  Question = std::move(ask);
}

bool AskDocQuestion(const QString &Q)
{
  return Question ? Question(Q) : false;
}

void SetDocLog(TDocLog log)
{
  Log = std::move(log);
}

void LogDocNote(const QString &Text)
{
  if (Log)
    Log(Text);
  else
    qWarning().noquote() << Text;
}

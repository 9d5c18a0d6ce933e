#include "shell/ui/countrycombo.h"

#include "core/ui/keepcombo.h"
#include "core/variablelist.h"
#include "shell/taxoffices.h"

#include <QComboBox>
#include <QString>

void SelectCountryKeeping(QComboBox *Box, const QString &Code)
{
  const QString kraj = Code.left(2);
  SelectKeeping(Box, CountryIndex(kraj), kraj);
}

QString ShownSellerCountry(const TVariableList *Db)
{
  const QString n = QStringLiteral("SprzedKodKraju");
  if (!Db || !Db->Exists(n) || Db->IsEmpty(n))
    return QStringLiteral("PL");
  return Db->GetString(n);
}

#include "shell/ui/countrycombo.h"

#include "core/ui/keepcombo.h"
#include "shell/taxoffices.h"

#include <QComboBox>
#include <QString>

void SelectCountryKeeping(QComboBox *Box, const QString &Code)
{
  const QString kraj = Code.left(2);
  SelectKeeping(Box, CountryIndex(kraj), kraj);
}

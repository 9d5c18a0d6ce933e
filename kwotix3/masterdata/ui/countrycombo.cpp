/*
 * Selects a country in a combo box, appending a code the country list lacks and first dropping
 * entries beyond that list.
 */
#include "masterdata/ui/countrycombo.h"

#include "shell/taxoffices.h"

#include <QComboBox>
#include <QString>

void SelectCountryKeeping(QComboBox *Box, const QString &Code)
{
  while (Box->count() > int(Countries().size()))
    Box->removeItem(Box->count() - 1);
  const QString kraj = Code.left(2);
  int country = CountryIndex(kraj);
  if (country < 0 && !kraj.trimmed().isEmpty()) {
    Box->addItem(kraj);
    country = Box->count() - 1;
  }
  Box->setCurrentIndex(country);
}

/*
 * Translates between a stored country code and the choice in a combo box, comparing codes in their
 * CountryCodeForm.
 */
#include "shell/ui/countrycombo.h"

#include "core/storedcodes.h"
#include "core/ui/keepcombo.h"
#include "core/variablelist.h"
#include "shell/taxoffices.h"

#include <QComboBox>
#include <QString>

void SelectCountryKeeping(QComboBox *Box, const QString &Code)
{
  const QString kraj = CountryCodeForm(Code);
  const bool code = IsCountryCodeForm(kraj);
  // A code missing from the list gives -1 with its normalised form; text that is no code gives -1
  // with the text unchanged.
  SelectKeeping(Box, code ? CountryIndex(kraj) : -1, code ? kraj : Code);
}

QString ChosenCountryCode(const QComboBox *Box)
{
  const int i = Box->currentIndex();
  if (i < 0)
    return QString();
  const QString text = Box->itemText(i);
  // A listed item reads "PL  Polska", so its first two characters are the code.
  return CountryCodeForm(IsKeptItem(Box, i) ? text : text.left(2));
}

QString CountryCodeToStore(const QComboBox *Box, const QString &Stored)
{
  const QString chosen = ChosenCountryCode(Box);
  return chosen == CountryCodeForm(Stored) ? Stored : chosen;
}

QString ShownSellerCountry(const TVariableList *Db)
{
  const QString n = QStringLiteral("SprzedKodKraju");
  if (!Db || !Db->Exists(n) || Db->IsEmpty(n))
    return QStringLiteral("PL");
  return Db->GetString(n);
}

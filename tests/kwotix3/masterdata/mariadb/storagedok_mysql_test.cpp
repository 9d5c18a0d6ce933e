// The warehouse document window on a database of the run's MariaDB server:
// the goods search of "Szukaj towaru" reads the server's decimal prices and
// rates as the SQLite file's.
#include "kwotix3/masterdata/storagedokfixture.h"
#include "support/openedmysql.h"

namespace {

class OnServer : public apptest::OpenedMySqlTest
{
protected:
  bool DefaultSettings() const override { return true; }
  bool ProgramDataModule() const override { return true; }
  TDbConnection &Conn() { return C(); }
  QString Db(const QString &sql) { return C().ExecSQLScalar(sql).toString(); }
};

class StorageDokMySql : public storagedoktest::StorageDokFixture<OnServer>
{
};

TEST_F(StorageDokMySql, SearchStartsAtTheThirdCharacterAfterThePause)
{
  ExpectGoodsSearchStartsAtTheThirdCharacterAfterThePause();
}

TEST_F(StorageDokMySql, GoodsFoundByTheSearchBoxKeepTheirPriceAndRate)
{
  ExpectGoodsFoundByTheSearchBoxKeepTheirPriceAndRate();
}

} // namespace

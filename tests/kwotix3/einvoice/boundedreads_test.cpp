// Every reader of a file a user names stops at a bound that fits what it
// reads and never waits on a pipe: a sparse file of 4 GB, a FIFO written to
// without end and a FIFO nobody writes to are each refused at once with a
// Polish message naming the file, in bounded memory.
#include "core/dbf.h"
#include "core/exception.h"
#include "docwindows/dokloader.h"
#include "einvoice/dataimp.h"
#include "masterdata/pbcsvparser.h"
#include "support/boundedinputs.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>

namespace {

class UserFileReaders : public kwtest::HomeTest
{
protected:
  kwtest::ScriptedMessages Boxes;

  // What reading `path` said: the exception's text, or the message shown.
  QString Read(const std::function<void(const QString &)> &reader, const QString &path)
  {
    Boxes.Shown.clear();
    try {
      reader(path);
    } catch (const Exception &e) {
      return e.Message();
    }
    return Boxes.Shown.empty() ? QString() : Boxes.Shown[0].Msg;
  }
};

TEST_F(UserFileReaders, EveryReaderRefusesAHugeFileAndEveryPipeAtOnce)
{
  const struct
  {
    const char *What;
    const char *Ext;
    QString TooLarge; // %1 the file
    std::function<void(const QString &)> Reader;
  } readers[] = {
      {"a dBase table", ".dbf", "Nie można odczytać pliku %1: plik jest większy niż 256 MB.",
       [](const QString &f) { TDbf().Open(f); }},
      {"a bank's CSV", ".csv", "Nie można odczytać pliku %1: plik jest większy niż 64 MB.",
       [](const QString &f) { TPbCSVParser().Parse(f); }},
      {"a document", ".kw3", "Dokument jest zbyt duży (ponad 64 MB) i nie zostanie otwarty.",
       [](const QString &f) { TDokLoader::ReadKw3(f); }},
      {"the first generation's contractors", ".db",
       "Nie można odczytać pliku %1: plik jest większy niż 64 MB.",
       [](const QString &f) { DataImp::TKontrahenci().LoadFromFile(f); }},
  };
  for (const auto &r : readers) {
    SCOPED_TRACE(r.What);
    kwtest::BoundedInputs in(Home.home() / "in", r.Ext);
    for (const auto &input : in.List) {
      SCOPED_TRACE(input.What);
      const QString path = QString::fromStdString(input.Path.string());
      for (int pass = 0; pass < 2; ++pass) {
        const long before = kwtest::VmPeakKb();
        auto said = std::async(std::launch::async, [&] { return Read(r.Reader, path); });
        ASSERT_EQ(said.wait_for(std::chrono::seconds(60)), std::future_status::ready)
            << "still reading";
        const QString why = said.get();
        EXPECT_LT(kwtest::VmPeakKb() - before, 512 * 1024);
        const QString expected =
            input.Path == in.Sparse
                ? QString(r.TooLarge).replace("%1", path)
                : QStringLiteral("Nie można odczytać pliku %1: pod tą nazwą jest potok (FIFO), "
                                 "a nie zwykły plik.")
                      .arg(path);
        EXPECT_TRUE(why.contains(expected)) << why.toStdString();
      }
    }
    std::filesystem::remove_all(Home.home() / "in");
  }
}

} // namespace

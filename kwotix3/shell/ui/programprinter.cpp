/*
 * Keeps one printer object for the whole program and stores its set-up as key=value lines in a
 * text file. SavePrinterSetup writes the lines; LoadPrinterSetup parses them into a map and passes
 * it to Apply twice, first for a trial printer and then for the real one. The key names and value
 * spellings must stay the same on both sides, because a file that does not read is deleted.
 */
#include "shell/ui/programprinter.h"

#include "core/pathtool.h"
#include "core/userfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <map>
#include <optional>

// Returns a reference to the pointer itself, so ProgramPrinter and the exit routine work on the
// same slot.
static QPrinter *&Instance()
{
  static QPrinter *printer = nullptr;
  return printer;
}

// Created at first use, which must come after the application object exists. The exit routine
// empties the slot as it deletes the printer.
QPrinter &ProgramPrinter()
{
  QPrinter *&p = Instance();
  if (!p) {
    p = new QPrinter(QPrinter::HighResolution);
    // The print engine must go before the application object does.
    qAddPostRoutine([] { delete std::exchange(Instance(), nullptr); });
  }
  return *p;
}

QString PrinterSetupFileName()
{
  return PathTool().LocalAppData() + QStringLiteral("PrinterSetup.cfg");
}

namespace {

// These names are part of the file format, used for both writing and reading. Renaming one would
// make existing files that hold it fail.
const std::pair<const char *, QPrinter::DuplexMode> KDuplex[] = {
    {"None", QPrinter::DuplexNone},
    {"Auto", QPrinter::DuplexAuto},
    {"LongSide", QPrinter::DuplexLongSide},
    {"ShortSide", QPrinter::DuplexShortSide}};

// Accepts 0 to 10000; zero is valid for a margin, and the paper check rejects it separately.
std::optional<double> Mm(const QString &s)
{
  bool ok = false;
  const double v = s.trimmed().toDouble(&ok);
  if (!ok || v < 0 || v > 10000)
    return std::nullopt;
  return v;
}

// Applies the values; false at the first that does not read.
bool Apply(QPrinter &Printer, const std::map<QString, QString> &v)
{
  // Tells a missing key from an empty value: a missing key leaves that setting as it is and is no
  // error.
  auto get = [&](const char *k) {
    const auto it = v.find(QString::fromLatin1(k));
    return it == v.end() ? std::optional<QString>() : std::optional<QString>(it->second);
  };
  // An empty or no longer installed printer name is skipped, not treated as a failure, so the rest
  // of the set-up still applies.
  if (auto name = get("Printer");
      name && !name->isEmpty() && QPrinterInfo::availablePrinterNames().contains(*name))
    Printer.setPrinterName(*name);
  if (auto paper = get("PaperMm")) {
    // "210.00x297.00" gives a width of 210 and a height of 297. The size decides, with a fuzzy
    // match to the standard formats; PageSize is only passed along as a name and does nothing
    // without PaperMm.
    const QStringList wh = paper->split(u'x');
    if (wh.size() != 2)
      return false;
    const auto w = Mm(wh[0]), h = Mm(wh[1]);
    if (!w || !h || *w <= 0 || *h <= 0)
      return false;
    const QPageSize size(QSizeF(*w, *h), QPageSize::Millimeter, get("PageSize").value_or(QString()),
                         QPageSize::FuzzyMatch);
    if (!size.isValid() || !Printer.setPageSize(size))
      return false;
  }
  if (auto o = get("Orientation")) {
    if (*o != u"Portrait" && *o != u"Landscape")
      return false;
    Printer.setPageOrientation(*o == u"Portrait" ? QPageLayout::Portrait : QPageLayout::Landscape);
  }
  // Order is left, top, right, bottom, as SavePrinterSetup writes it. Margins follow paper and
  // orientation because the page limits what margins are possible.
  if (auto m = get("MarginsMm")) {
    const QStringList p = m->split(u';');
    if (p.size() != 4)
      return false;
    double mm[4];
    for (int i = 0; i < 4; ++i) {
      const auto x = Mm(p[i]);
      if (!x)
        return false;
      mm[i] = *x;
    }
    Printer.setPageMargins(QMarginsF(mm[0], mm[1], mm[2], mm[3]), QPageLayout::Millimeter);
  }
  if (auto c = get("ColorMode")) {
    if (*c != u"Color" && *c != u"GrayScale")
      return false;
    Printer.setColorMode(*c == u"Color" ? QPrinter::Color : QPrinter::GrayScale);
  }
  if (auto d = get("Duplex")) {
    bool found = false;
    for (const auto &[name, mode] : KDuplex)
      if (*d == QLatin1String(name)) {
        Printer.setDuplex(mode);
        found = true;
      }
    if (!found)
      return false;
  }
  return true;
}

} // namespace

bool LoadPrinterSetup(QPrinter &Printer, const QString &FileName)
{
  QFile f(FileName);
  if (!f.exists())
    return false;
  // A file of 64 KiB or more is treated like a damaged one and is not read.
  bool ok = f.open(QIODevice::ReadOnly) && f.size() < 64 * 1024;
  std::map<QString, QString> values;
  if (ok) {
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    for (QString line : lines) {
      line = line.trimmed();
      if (line.isEmpty() || line.startsWith(u'#'))
        continue;
      // Splits at the first equals sign, so a value may contain more of them. A line without one,
      // or with nothing before it, spoils the whole file; a repeated key keeps its last value.
      const qsizetype eq = line.indexOf(u'=');
      if (eq <= 0) {
        ok = false;
        break;
      }
      values[line.left(eq).trimmed()] = line.mid(eq + 1).trimmed();
    }
  }
  // Closed before the removal below, since Windows does not delete a file that is open.
  f.close();
  // Values are applied to a copy first, so a file that fails half-way
  // leaves the printer as it was.
  if (ok) {
    QPrinter trial(QPrinter::HighResolution);
    ok = Apply(trial, values);
  }
  if (!ok) {
    QFile::remove(FileName);
    return false;
  }
  return Apply(Printer, values);
}

bool SavePrinterSetup(const QPrinter &Printer, const QString &FileName)
{
  const QPageLayout layout = Printer.pageLayout();
  // The paper size does not depend on orientation: A4 landscape is saved as 210.00x297.00 with
  // Orientation=Landscape.
  const QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
  const QMarginsF m = layout.margins(QPageLayout::Millimeter);
  QString duplex = QStringLiteral("None");
  for (const auto &[name, mode] : KDuplex)
    if (Printer.duplex() == mode)
      duplex = QString::fromLatin1(name);
  // Writes a decimal point whatever the system locale, which is the form Mm reads back.
  auto n = [](double v) { return QString::number(v, 'f', 2); };
  QString text = QStringLiteral("# Kwotix 3 printer set-up\n");
  // While output goes to a file the name is left empty, and Apply then keeps the printer it was
  // given.
  text += QStringLiteral("Printer=%1\n")
              .arg(Printer.outputFileName().isEmpty() ? Printer.printerName() : QString());
  text += QStringLiteral("PageSize=%1\n").arg(layout.pageSize().key());
  text += QStringLiteral("PaperMm=%1x%2\n").arg(n(mm.width()), n(mm.height()));
  text += QStringLiteral("Orientation=%1\n")
              .arg(layout.orientation() == QPageLayout::Landscape ? QStringLiteral("Landscape")
                                                                  : QStringLiteral("Portrait"));
  text += QStringLiteral("MarginsMm=%1;%2;%3;%4\n")
              .arg(n(m.left()), n(m.top()), n(m.right()), n(m.bottom()));
  text += QStringLiteral("ColorMode=%1\n")
              .arg(Printer.colorMode() == QPrinter::Color ? QStringLiteral("Color")
                                                          : QStringLiteral("GrayScale"));
  text += QStringLiteral("Duplex=%1\n").arg(duplex);
  try {
    SaveUserFile(FileName, text.toUtf8());
    return true;
  } catch (const Exception &) {
    return false;
  }
}

#pragma once

#include "printing/vrreport.h"

#include <QFontInfo>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>

// A report owned by a form-like object, with a list data source "ds" whose
// records are rows of named fields, and user values answered from a map.
struct ListSource
{
  explicit ListSource(QObject *owner, const QString &name = QStringLiteral("ds"))
      : Dataset(new TvrUserDataset(owner, name))
  {
    Dataset->OnFirst = [this](TvrDataset *) { Row = 0; };
    Dataset->OnNext = [this](TvrDataset *) { ++Row; };
    Dataset->OnCheckEOF = [this](TvrDataset *, bool &eof) { eof = Row >= Rows.size(); };
    Dataset->OnGetValue = [this](TvrDataset *, const QString &field, QString &value) {
      value = Rows[Row].value(field);
    };
  }
  ~ListSource() { delete Dataset; }
  ListSource(const ListSource &) = delete;
  ListSource &operator=(const ListSource &) = delete;
  TvrUserDataset *Dataset;
  QList<QMap<QString, QString>> Rows;
  int Row = 0;
};

// Everything a prepared page holds of each placed copy, numbers exact: two
// preparations that gave the same pages give the same lines.
inline QStringList PagesDump(const TvrReport &r)
{
  auto n = [](double v) { return QString::number(v, 'g', 17); };
  auto i = [](long long v) { return QString::number(v); };
  QStringList out;
  auto &report = const_cast<TvrReport &>(r);
  for (int p = 0; p < r.Pages().Count(); ++p)
    for (const auto &v : r.Pages().Items(p)->Views()) {
      QStringList f{i(p + 1),
                    i(report.Bands().IndexOf(v->Parent())),
                    n(v->X),
                    n(v->Y),
                    n(v->Width),
                    n(v->Height),
                    n(v->CalculatedHeight()),
                    n(v->CalculatedWidth()),
                    i(v->Visible),
                    i(v->FrameEdges),
                    n(v->FrameWidth),
                    i(v->FrameColor),
                    i(v->FillColor),
                    v->Name};
      if (auto *m = dynamic_cast<const TvrMemoView *>(v.get())) {
        const TvrFont &t = m->Font;
        f << QStringLiteral("M") << t.Name << n(t.Size) << i(t.Color) << i(t.Bold)
          << i(t.Italic) << i(t.Underline) << i(t.StrikeOut) << i(m->HAlign) << i(m->VAlign)
          << n(m->LineSpacing) << n(m->CharacterSpacing) << i(m->Rotate90) << i(m->WordWrap)
          << n(m->LineHeight()) << i(m->LinesDrawn()) << m->Memo.join(u'|')
          << m->Memo1.join(u'|');
      } else if (auto *pic = dynamic_cast<const TvrPictureView *>(v.get())) {
        f << QStringLiteral("P") << pic->Variable << pic->FileName() << i(pic->Picture.width())
          << i(pic->Picture.height());
      }
      out << f.join(u' ');
    }
  return out;
}

// The placed memo copy whose text is Text, on any page; none when absent.
inline const TvrView *CopyWithText(const TvrReport &r, const QString &Text)
{
  for (int p = 0; p < r.Pages().Count(); ++p)
    for (const auto &v : r.Pages().Items(p)->Views())
      if (auto *m = dynamic_cast<const TvrMemoView *>(v.get()); m && m->Memo1.join(u'|') == Text)
        return v.get();
  return nullptr;
}

// Two dumps alike, or the first line where they differ.
inline ::testing::AssertionResult SamePages(const QStringList &a, const QStringList &b)
{
  for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
    const QString x = i < a.size() ? a[i] : QStringLiteral("(none)");
    const QString y = i < b.size() ? b[i] : QStringLiteral("(none)");
    if (x != y)
      return ::testing::AssertionFailure() << "line " << i << ":\n  " << x.toStdString()
                                           << "\n  " << y.toStdString();
  }
  return ::testing::AssertionSuccess();
}

class ReportTest : public ::testing::Test
{
protected:
  ReportTest()
  {
    Report = new TvrReport(&Owner);
    Report->OnGetValue = [this](const QString &name, QString &value) {
      value = Values.value(name);
    };
  }
  // A memo on a band with one line of source text.
  TvrMemoView *Memo(TvrBand *b, const QString &text, double x = 0, double y = 0, double w = 100,
                    double h = 8)
  {
    TvrMemoView *m = b->Views().NewMemo(x, y, w, h);
    m->Memo = text.split(u'\n');
    return m;
  }
  // "page band y" of every placed copy, one line each.
  QStringList Dump() const
  {
    QStringList out;
    for (int p = 0; p < Report->Pages().Count(); ++p)
      for (const auto &v : Report->Pages().Items(p)->Views())
        out << QStringLiteral("%1 %2 %3")
                   .arg(p + 1)
                   .arg(Report->Bands().IndexOf(v->Parent()))
                   .arg(v->Y, 0, 'f', 2);
    return out;
  }

  QObject Owner;
  TvrReport *Report;
  QMap<QString, QString> Values;
};

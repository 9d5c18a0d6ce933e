#pragma once

#include "printing/vrreport.h"

#include <QFontInfo>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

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

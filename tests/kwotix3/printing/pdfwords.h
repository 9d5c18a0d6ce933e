#pragma once

// The words of a PDF file as poppler reads them back, each with its page
// and its box in points, and the words drawn over one another.

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace pdfwords {

struct TWord
{
  int Page = 0; // 1-based
  double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  std::string Text;
};

inline std::ostream &operator<<(std::ostream &o, const TWord &w)
{
  return o << "p" << w.Page << " \"" << w.Text << "\" [" << w.X0 << "," << w.Y0 << " - " << w.X1
           << "," << w.Y1 << "]";
}

inline std::vector<TWord> Words(const std::filesystem::path &Pdf)
{
  const auto r = kwtest::RunProcess({"pdftotext", "-bbox", Pdf.string(), "-"});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  static const std::regex word(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">(.*)</word>)re");
  std::vector<TWord> out;
  std::istringstream in(r.Output);
  int page = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("<page ") != std::string::npos)
      ++page;
    std::smatch m;
    if (std::regex_search(line, m, word))
      out.push_back(
          {page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), m[5]});
  }
  return out;
}

// The words of one page whose text is Text, in reading order.
inline std::vector<TWord> Find(const std::vector<TWord> &Words, const std::string &Text,
                               int Page = 0)
{
  std::vector<TWord> out;
  for (const TWord &w : Words)
    if (w.Text == Text && (Page == 0 || w.Page == Page))
      out.push_back(w);
  return out;
}

// No two words of a page overlap by more than Slack points both across and
// down: a text drawn over another one shows here.
inline ::testing::AssertionResult NoTextOverText(const std::vector<TWord> &Words,
                                                 double Slack = 0.5)
{
  auto failure = ::testing::AssertionFailure();
  bool any = false;
  for (size_t i = 0; i < Words.size(); ++i)
    for (size_t j = i + 1; j < Words.size(); ++j) {
      const TWord &a = Words[i], &b = Words[j];
      if (a.Page != b.Page)
        continue;
      const double across = std::min(a.X1, b.X1) - std::max(a.X0, b.X0);
      const double down = std::min(a.Y1, b.Y1) - std::max(a.Y0, b.Y0);
      if (across > Slack && down > Slack) {
        failure << a << " over " << b << "\n";
        any = true;
      }
    }
  if (any)
    return failure;
  return ::testing::AssertionSuccess() << Words.size() << " words apart";
}

} // namespace pdfwords

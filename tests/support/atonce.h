#pragma once

// Several programs doing the same work at once, each on a thread of its own.

#include <QString>

#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace kwtest {

// Runs Work(0) .. Work(Programs - 1) at once and gives, for each, what it
// raised (an empty text where it raised nothing), once every one has ended.
inline std::vector<QString> RunAtOnce(int Programs, const std::function<void(int)> &Work)
{
  std::vector<QString> errors(static_cast<size_t>(Programs));
  std::vector<std::thread> threads;
  for (int p = 0; p < Programs; ++p)
    threads.emplace_back([&, p] {
      try {
        Work(p);
      } catch (const std::exception &e) {
        errors[size_t(p)] = QString::fromUtf8(e.what());
      }
    });
  for (std::thread &t : threads)
    t.join();
  return errors;
}

} // namespace kwtest

#pragma once

#include <QString>

#include <atomic>
#include <exception>
#include <functional>

class QWidget;

struct TWaitBoxTexts
{
  QString Title;    // the box's caption
  QString Working;  // what goes on meanwhile
  QString Stopping; // shown once "Przerwij" was pressed, until the work has ended
};

// Runs Work on a thread of its own behind a modal box with "Przerwij".
// "Przerwij", Esc and closing set Cancel (Work is to look at it between its
// steps) and keep the box until Work has ended, so nothing Work uses goes
// away under it. Returns what Work threw, or null.
std::exception_ptr RunBehindWaitBox(QWidget *Parent, std::atomic_bool &Cancel,
                                    const TWaitBoxTexts &Texts, const std::function<void()> &Work);

#pragma once

#include <functional>

class QObject;
class QWidget;

// The one point where a window's typed text is read before a command acts.
// A field that reads what is typed into it as a whole (a date, a number read
// when it is left) registers here; then, before a control that takes no
// focus acts (a tool button, a tab, a menu or toolbar entry, the menu bar),
// before a shortcut or a mnemonic, and before a window closes, the field
// holding the focus reads its typed text. A field that refuses it shows its
// box naming the field, and the click, key or closing goes no further, so
// the command never runs with the value shown before. Controls that take the
// focus need nothing of this: the field reads its text when it is left.
//
// Pending tells whether the field holds text not yet read; Commit reads it
// (false: refused, the box shown and the focus back in the field). The
// registration ends with the field.
void RegisterCommitField(QWidget *Field, std::function<bool()> Pending,
                         std::function<bool()> Commit);

// Whether Field is a registered field itself.
bool IsCommitField(const QWidget *Field);

// Whether Field (or the registered field it lies in) holds typed text not
// yet read; false for a field not registered.
bool HasTypedText(const QWidget *Field);

// The registered field holding the focus reads its typed text now: true when
// there is none or it read, false when the field refused it. For a command
// started by the program itself rather than by a click or a key.
bool CommitTypedText();

// The mouse press being delivered goes no further: the click that left a
// field with a refused text must not act on the value shown before. Gone at
// the next turn of the event loop. Parent owns it until then.
void StopThisClick(QObject *Parent);

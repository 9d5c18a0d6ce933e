#pragma once

#include <QString>
#include <QStringList>

// Starts Program with Args (an argument vector, no shell) in WorkDir as soon
// as the process Pid has ended, from a detached process of its own that
// outlives this one. Standard input and output go to /dev/null. False with
// Error when the program is not an executable file or the waiting process
// cannot be made.
bool StartAfterExit(qint64 Pid, const QString &Program, const QStringList &Args,
                    const QString &WorkDir, QString &Error);

#pragma once
#include "platform/AskedWork.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What the user asked for that a quit was still waiting for, kept in a small file while that quit
// waits: a process ended meanwhile (the session's end, a kill) leaves it behind, and the next start
// says what was not written. A quit that finishes the work removes it. `quillet --quit` reads it
// too: a copy that is finishing work is waited for as long as that lasts.
namespace UnfinishedWork {

struct Record
{
    qint64 pid = 0;
    QString quit; // what asked for the quit ("SIGTERM", "the menu's Quit")
    QDateTime at; // when it was asked for
    QList<AskedWork::Piece> pieces;
};

// $XDG_STATE_HOME/Quillet/unfinished-<pid>.json: a copy of its own for each process (each display
// runs one).
QString path(qint64 pid);
// Writes the record of this process's told work under way now (and of work lost since `at`, see
// AskedWork::lost), or removes the record when there is none. Main thread.
void keep(const QString &quit, const QDateTime &at);
// Removes this process's record.
void forget();
// The record of that process; none without one (or one that cannot be read).
std::optional<Record> read(qint64 pid);
// At a start: the record a process that has ended left (the oldest, when several did), removed;
// none when there is none.
std::optional<Record> takeLeftOver();
// What the user is told of a record at the next start.
QString message(const Record &record);
// At a start: tells the user of the work a quit left unfinished, in an alert that does not hold the
// launch up, and logs it; nothing when there is none.
void tellLeftOver();
// The told pieces as one phrase: "a, b and c"; with none, "a picture being made".
QString listed(const QList<AskedWork::Piece> &pieces);

} // namespace UnfinishedWork

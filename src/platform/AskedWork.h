#pragma once
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Work the user asked for that is still under way on a worker or waiting for another program: a
// picture being drawn for the clipboard or a file, a file written for a drop, a paste answered
// once its bytes are made. A quit or restart waits for it instead of dropping it; work whose
// result nobody will use (pictures of the canvas's own views, read-ahead) is never counted.
namespace AskedWork {

// Held while the work lasts: the work is done when the last copy of the token goes, on any
// thread.
using Token = std::shared_ptr<void>;
// what: the result in the user's words, as a quit that cannot wait for it says what is lost
// ("the picture being saved to Shots"); empty for a part of work told already (the bytes of a
// copy whose drawing is counted, a request being answered).
Token begin(const QString &what = QString());

// How many pieces are under way.
int pending();

struct Piece
{
    QString what;
    QDateTime asked;
};
// The told pieces under way, oldest first (each text once).
QList<Piece> told();

// Told work that ended without its result (a drop whose receiver gave up): kept, for a quit that
// cannot ask to say at the next start what was not done; cleared by none.
void lost(const QString &what);
QList<Piece> lostPieces();

// Runs done on context's thread once none is under way (at once, on a later turn of the event
// loop, when none is now); not when context has gone by then.
void whenDone(QObject *context, std::function<void()> done);
// Runs changed once on context's thread after the next told piece has ended.
void whenOneEnds(QObject *context, std::function<void()> changed);

} // namespace AskedWork

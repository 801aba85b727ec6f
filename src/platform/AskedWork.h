#pragma once
#include <QObject>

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
Token begin();

// How many pieces are under way.
int pending();

// Runs done on context's thread once none is under way (at once, on a later turn of the event
// loop, when none is now); not when context has gone by then.
void whenDone(QObject *context, std::function<void()> done);

} // namespace AskedWork

#pragma once

#include <QImage>

class QThreadPool;

// Long picture work (decoding, shrinking a large picture) would otherwise take the processors
// from the main thread and from Qt's painting helpers for seconds: the canvas would stand still
// while a picture opens. Such work runs on a pool of its own whose threads run at a lower
// priority (nice 10), so that no work the main thread waits for is ever queued behind it or run
// at that priority.
namespace WorkerPriority {
// The pool; made on first use, as many threads as processors.
QThreadPool *pool();
// What the process's exit does with a pool's work still running: waits for it (work the user
// asked for, or whose result is kept), or lets it go (pictures of views, read-ahead: nobody will
// use them).
enum class AtExit { wait, drop };
// A pool of that name and size kept for the whole run. As the application object goes, queued
// jobs of every pool are dropped and the running ones of the waited-for pools are waited for. A
// worker that ran on into the process's exit would use what is being taken down around it: when
// jobs of pools let go are still running then, the process ends at once, with the code its event
// loop ended with (see exitCode), instead of taking anything further down; only while it owns the
// clipboard and a clipboard manager is there to take it over (as the toolkit goes), it waits for
// them instead.
QThreadPool *processPool(const char *name, int threads, AtExit atExit = AtExit::wait);
// Notes the code the event loop ended with and gives it back: main returns through it.
int exitCode(int code);
// Run just before the process ends at once, on the main thread (a last word to the log).
void setBeforeQuickExit(void (*hook)());
// A quit that goes on without the work still running (the user chose so): the exit waits for no
// pool's jobs, and ends the process at once when any still runs.
void letGoOfWaitedWork(bool letGo = true);
// Lowers the calling thread (once; a thread cannot raise itself again) and asks long turns on
// the processor for it, which any ordinary thread that wakes may cut short. Jobs of pool() call it
// first; never lowers the main thread. With QUILLET_WORKERS_NOT_LOWERED set in the environment
// (as the tests run) it changes nothing.
void lowerThisThread();
// Whether lowerThisThread lowered the calling thread (or would have, were the tests' environment
// not keeping workers at their priority): work it hands to helpers should run as low.
bool isThisThreadLowered();
// The picture in that format, converted on the calling thread alone. QImage hands a conversion of
// a large picture out in pieces to Qt's global pool and waits for them, and that pool also does
// the main thread's painting: a lowered worker's conversions queued there would hold up the
// canvas's next paint. Workers convert through this; on the main thread it is QImage's own. A large
// opaque ARGB32 picture asked for premultiplied or without alpha is not converted: it comes back
// as a read-only view of its own pixels in that format.
QImage converted(const QImage &picture, QImage::Format format);
}

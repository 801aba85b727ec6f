#pragma once

class QThreadPool;

// Long picture work (decoding, shrinking a large picture) would otherwise take the processors
// from the main thread and from Qt's painting helpers for seconds: the canvas would stand still
// while a picture opens. Such work runs on a pool of its own whose threads run at a lower
// priority (nice 10), so that no work the main thread waits for is ever queued behind it or run
// at that priority.
namespace WorkerPriority {
// The pool; made on first use, as many threads as processors.
QThreadPool *pool();
// Lowers the calling thread (once; a thread cannot raise itself again). Jobs of pool() call it
// first; never lowers the main thread.
void lowerThisThread();
}

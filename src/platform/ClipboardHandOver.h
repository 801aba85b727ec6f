#pragma once

// The clipboard handed to a clipboard manager before the process ends, while the event loop can
// still answer it: what the toolkit does only as the application object goes, when workers that
// may still be drawing would use what is being taken down (see WorkerPriority::processPool).
// After it, the exit neither waits for them for the clipboard's sake nor asks the manager again.
namespace ClipboardHandOver {

enum class Result {
    nothing,     // the clipboard is not this process's, or no manager runs
    handedOver,  // the manager has its copy
    notAnswered, // the manager did not answer in time (some never do)
};

// Asks the clipboard manager to take a copy of this process's clipboard (its SAVE_TARGETS) and
// waits for its answer, up to timeoutMs, with the event loop turning: the manager reads the data
// from this process meanwhile. Main thread, at the end of a quit.
Result toManager(int timeoutMs);

// Whether toManager was asked (the exit then skips the toolkit's own hand-over).
bool tried();

} // namespace ClipboardHandOver

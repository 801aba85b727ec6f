// Several entries written for a caller that waits for them, or for a canvas group, each swapped
// into place in its turn.
#include "EntryWriter.h"

#include "HistoryFiles.h"
#include "Recents.h"
#include "SerialQueue.h"
#include "RecentsState.h"
#include "platform/WorkerPriority.h"

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace Recents::detail;

QList<bool> EntryWriter::runSteps(QList<EntryStep> steps, QList<QString> *whys, int helpers, bool *stopped)
{
    const qsizetype count = steps.size();
    QList<bool> written(count, false);
    *whys = QList<QString>(count);
    if (count == 0)
        return written;
    // Threads made by the first caller, the main thread waiting for a quit's saves: they keep its
    // priority; unused ones go after the pool's usual 30 s.
    static QThreadPool *pool = WorkerPriority::processPool("history writes waited for", 3);

    // The pictures being encoded at once: a writer waits until those in hand leave room for its
    // own, or until none are left (a larger one then goes alone). A writer gives its room back
    // once its files are made, before it waits for its turn.
    constexpr qint64 pixelBudget = 64'000'000;
    std::mutex budgetLock;
    std::condition_variable budgetFreed;
    qint64 inHand = 0;
    // The step whose turn it is to swap its folder into place.
    std::mutex turnLock;
    std::condition_variable turnPassed;
    qsizetype turn = 0;
    std::atomic<qsizetype> next{0};
    bool *answers = written.data();
    QString *reasons = whys->data();
    EntryStep *all = steps.data();
    // A lowered run that someone now waits behind leaves the steps not yet swapped in (a helper
    // thread, never lowered, is never asked).
    std::atomic<bool> stopping{false};
    const auto work = [&] {
        for (qsizetype i = next++; i < count; i = next++) {
            EntryStep &step = all[i];
            if (stopping || SerialQueue::stopAsked()) {
                stopping = true;
                std::unique_lock hold(turnLock);
                turnPassed.wait(hold, [&] { return turn == i; });
                ++turn;
                turnPassed.notify_all();
                continue;
            }
            std::optional<Staged> staged;
            if (step.writer) {
                const qint64 pixels = step.writer->pixels();
                {
                    std::unique_lock hold(budgetLock);
                    budgetFreed.wait(hold, [&] { return inHand == 0 || inHand + pixels <= pixelBudget; });
                    inHand += pixels;
                }
                staged = step.writer->stageAll(&reasons[i]);
                if (!staged && SerialQueue::stopAsked())
                    stopping = true;
                {
                    std::lock_guard hold(budgetLock);
                    inHand -= pixels;
                }
                budgetFreed.notify_all();
            }
            // Without its page, or when the page cannot be written, the entry still takes its new
            // place in the group.
            const auto renumbered = [&]() -> std::optional<Staged> {
                if (!step.renumber || !step.group || !step.order)
                    return std::nullopt;
                QString why;
                std::optional<Staged> folder = stageRenumbered(step.historyFolder, step.name, *step.group, *step.order, &why);
                if (!folder)
                    report(QStringLiteral("could not put %1 in its place in its group: %2").arg(step.name, why));
                return folder;
            };
            std::optional<Staged> renumber;
            if (!staged && !stopping)
                renumber = renumbered();
            std::unique_lock hold(turnLock);
            turnPassed.wait(hold, [&] { return turn == i; });
            if (staged && stopping) {
                HistoryFiles::removeTree(staged->work);
                staged.reset();
            }
            if (staged) {
                answers[i] = step.writer->swapIn(*staged, &reasons[i]);
                if (!answers[i])
                    renumber = renumbered();
            }
            if (renumber) {
                QString why;
                const QString before = Recents::version(step.name);
                if (swapInto(step.historyFolder, step.name, *renumber, &why))
                    keepReadPage(step.name, before, *step.order);
                else
                    report(QStringLiteral("could not put %1 in its place in its group: %2").arg(step.name, why));
            }
            ++turn;
            turnPassed.notify_all();
        }
    };
    // The history folder is made and swept before any work folder is.
    for (const EntryStep &step : std::as_const(steps))
        if (step.writer) {
            step.writer->readyFolder();
            break;
        }
    const int started = int(std::min<qsizetype>(count - 1, std::min(helpers, pool->maxThreadCount())));
    QSemaphore done;
    for (int h = 0; h < started; ++h)
        pool->start([&] {
            work();
            done.release();
        });
    work();
    done.acquire(started);

    if (stopped)
        *stopped = stopping;
    if (stopping)
        return written;
    QList<std::optional<QString>> groups;
    for (const EntryStep &step : std::as_const(steps))
        if (step.writer && !groups.contains(step.writer->group))
            groups << step.writer->group;
    for (const std::optional<QString> &group : std::as_const(groups))
        prune(group);
    return written;
}

#include "platform/WorkerPriority.h"

#include "platform/ClipboardHandOver.h"
#include "platform/linux/X11Props.h"

#include <QClipboard>
#include <QColorSpace>
#include <QGuiApplication>
#include <QList>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace WorkerPriority {

namespace {
constexpr int workerNice = 10;
constexpr quint64 workerSliceNs = 10'000'000;

// Qt's painting helpers (the parallel fills of QPainter on a QImage, conversions and smooth
// scaling of large pictures) are jobs on Qt's global pool, and the thread that asks for them waits
// for them: the main thread while it paints the canvas. A new thread takes the nice value of the
// thread that starts it, so pool threads first started by a lowered worker's picture call would
// run every later paint of the main thread at the lowered priority. Before the first worker lowers
// itself the global pool is filled with threads of its (normal) priority, which are kept for good.
void keepGlobalPoolUnlowered()
{
    QThreadPool *global = QThreadPool::globalInstance();
    global->setExpiryTimeout(-1);
    const int count = global->maxThreadCount();
    struct Gate
    {
        std::mutex lock;
        std::condition_variable full;
        int arrived = 0;
    };
    const auto gate = std::make_shared<Gate>();
    // Each job holds its thread until all have one (briefly, at most): the pool starts a thread
    // for each, here, at this thread's priority.
    for (int i = 0; i < count; ++i) {
        global->start([gate, count] {
            std::unique_lock hold(gate->lock);
            if (++gate->arrived >= count)
                gate->full.notify_all();
            else
                gate->full.wait_for(hold, std::chrono::milliseconds(50), [&] { return gate->arrived >= count; });
        });
    }
}

// The kernel's attributes of a thread's scheduling, as its sched_setattr call takes them.
struct SchedAttributes
{
    quint32 size = sizeof(SchedAttributes);
    quint32 policy = 0;
    quint64 flags = 0;
    qint32 nice = 0;
    quint32 priority = 0;
    quint64 runtime = 0;
    quint64 deadline = 0;
    quint64 period = 0;
};
static_assert(sizeof(SchedAttributes) == 48);

// A worker asks for long turns on the processor (10 ms; an ordinary thread's is at most 3 ms). The
// scheduler lets the thread that runs keep the processor until its turn is over, unless a thread
// that wakes asks for shorter turns: every ordinary thread (the main thread back from a wait, the X
// server woken to answer it) then takes the processor from a worker at once. With the ordinary
// turn a worker kept it for up to a turn and a tick more (7 ms seen) while the X server, woken to
// answer the main thread, waited behind it. The thread keeps its nice value and its policy;
// kernels that know nothing of turn lengths ignore the length.
void askLongSlice(id_t thread)
{
    const int policy = ::sched_getscheduler(0);
    if (policy != SCHED_OTHER && policy != SCHED_BATCH)
        return;
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, thread);
    if (errno != 0)
        return;
    SchedAttributes attributes;
    attributes.policy = quint32(policy);
    attributes.nice = nice;
    attributes.runtime = workerSliceNs;
    ::syscall(SYS_sched_setattr, thread, &attributes, 0u);
}
} // namespace

namespace {
std::atomic<int> endCode{0};
std::atomic<void (*)()> beforeQuickExit{nullptr};
std::atomic<bool> waitedWorkLetGo{false};
// How long the exit lets jobs of pools let go finish on their own before it ends the process.
constexpr int droppedGraceMs = 150;
} // namespace

// Whether this process owns the clipboard and a clipboard manager is there to take it over as the
// application object goes.
static bool clipboardForAManager()
{
    const QClipboard *clipboard = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        ? QGuiApplication::clipboard()
        : nullptr;
    xcb_connection_t *c = X11Props::connection();
    if (!clipboard || !clipboard->ownsClipboard() || !c)
        return false;
    const X11Props::Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, X11Props::atom("CLIPBOARD_MANAGER")), nullptr));
    return owner && owner->owner != XCB_NONE;
}

int exitCode(int code)
{
    endCode = code;
    return code;
}

void setBeforeQuickExit(void (*hook)())
{
    beforeQuickExit = hook;
}

void letGoOfWaitedWork(bool letGo)
{
    waitedWorkLetGo = letGo;
}

QThreadPool *processPool(const char *name, int threads, AtExit atExit)
{
    static QList<std::pair<QThreadPool *, AtExit>> kept;
    static std::once_flag drainAtExit;
    std::call_once(drainAtExit, [] {
        qAddPostRoutine([] {
            for (const auto &[p, how] : std::as_const(kept))
                p->clear();
            // Work the quit went on without is let go like the rest.
            const bool letGo = waitedWorkLetGo.load();
            for (const auto &[p, how] : std::as_const(kept)) {
                if (how == AtExit::wait && !letGo)
                    p->waitForDone();
            }
            bool running = false;
            QElapsedTimer grace;
            grace.start();
            for (const auto &[p, how] : std::as_const(kept)) {
                if ((how == AtExit::drop || letGo)
                    && !p->waitForDone(int(std::max<qint64>(droppedGraceMs - grace.elapsed(), 0))))
                    running = true;
            }
            if (!running) {
                // The clipboard was handed to its manager already (or the manager did not answer):
                // the toolkit would only ask it again, or wait for it again.
                if (ClipboardHandOver::tried() && clipboardForAManager()) {
                    std::fflush(nullptr);
                    ::_exit(endCode.load());
                }
                return;
            }
            // Ending at once skips the toolkit's hand-over of our clipboard to a clipboard manager: a
            // picture the user copied is worth the wait for those jobs (not for work the quit went
            // on without), unless the quit handed it over already.
            if (!letGo && !ClipboardHandOver::tried() && clipboardForAManager()) {
                for (const auto &[p, how] : std::as_const(kept))
                    p->waitForDone();
                return;
            }
            if (void (*hook)() = beforeQuickExit.load())
                hook();
            std::fflush(nullptr);
            ::_exit(endCode.load());
        });
    });
    auto *p = new QThreadPool; // lives until exit
    p->setObjectName(QString::fromLatin1(name));
    p->setMaxThreadCount(std::max(threads, 1));
    kept.append({p, atExit});
    return p;
}

QThreadPool *pool()
{
    static QThreadPool *lowered =
        processPool("picture work", std::max(QThread::idealThreadCount(), 2), AtExit::drop);
    return lowered;
}

namespace {
thread_local bool threadLowered = false;
} // namespace

bool isThisThreadLowered()
{
    return threadLowered;
}

void lowerThisThread()
{
    if (threadLowered)
        return;
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return;
    threadLowered = true;
    // Test runs set this: on a machine whose processors are all taken (two cores under four busy
    // processes), a thread at nice 10 gets a fortieth of a core, and a test decoding a large
    // picture would measure the machine's load instead of the code.
    static const bool keptNormal = qEnvironmentVariableIsSet("QUILLET_WORKERS_NOT_LOWERED");
    if (keptNormal)
        return;
    static std::once_flag globalPoolKept;
    std::call_once(globalPoolKept, keepGlobalPoolUnlowered);
    // On Linux the nice value of PRIO_PROCESS with a thread id is that thread's own (with the
    // process id, the main thread's). Lowered is below the main thread: an app started under nice
    // 10 has its workers at 19, not at its own 10, where they would take turns with its painting.
    const id_t self = id_t(::syscall(SYS_gettid));
    errno = 0;
    const int mainNice = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
    const int lowered = std::min(19, (errno == 0 ? std::max(mainNice, 0) : 0) + workerNice);
    if (::getpriority(PRIO_PROCESS, self) < lowered)
        ::setpriority(PRIO_PROCESS, self, lowered);
    askLongSlice(self);
}

namespace {
// Whether every pixel of an ARGB32 picture is opaque.
bool opaque(const QImage &picture)
{
    for (int y = 0; y < picture.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(picture.constScanLine(y));
        quint32 all = 0xff000000;
        for (int x = 0; x < picture.width(); ++x)
            all &= line[x];
        if (all < 0xff000000)
            return false;
    }
    return true;
}

// What a picture says about its pixels besides them.
void copyMetadata(const QImage &from, QImage &to)
{
    to.setColorSpace(from.colorSpace());
    to.setDotsPerMeterX(from.dotsPerMeterX());
    to.setDotsPerMeterY(from.dotsPerMeterY());
    to.setDevicePixelRatio(from.devicePixelRatio());
    for (const QString &key : from.textKeys())
        to.setText(key, from.text(key));
}

// The picture's own pixels read as another format, without a copy; the view keeps the picture.
QImage viewAs(const QImage &picture, QImage::Format format)
{
    auto *kept = new QImage(picture);
    QImage view(kept->constBits(), kept->width(), kept->height(), kept->bytesPerLine(), format,
                [](void *held) { delete static_cast<QImage *>(held); }, kept);
    copyMetadata(picture, view);
    return view;
}
} // namespace

QImage converted(const QImage &picture, QImage::Format format)
{
    // QImage converts up to twice 65536 pixels on the thread that asks.
    constexpr qint64 onOneThread = 2 * 65536 - 1;
    const int width = picture.width(), height = picture.height();
    // An opaque picture decoded with an alpha channel (a PNG written from a premultiplied picture)
    // has the very bytes it would have premultiplied or without alpha: it is read as such.
    if (picture.format() == QImage::Format_ARGB32 && qint64(width) * height > onOneThread
        && (format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32) && opaque(picture))
        return viewAs(picture, format);
    const QCoreApplication *app = QCoreApplication::instance();
    const bool mainThread = !app || QThread::currentThread() == app->thread();
    if (mainThread || picture.isNull() || picture.format() == format || qint64(width) * height <= onOneThread)
        return picture.convertToFormat(format);
    QImage out(width, height, format);
    if (out.isNull())
        return out;
    const int band = int(std::max<qint64>(onOneThread / width, 1));
    const qsizetype line = std::min(out.bytesPerLine(), qsizetype((qint64(width) * out.depth() + 7) / 8));
    for (int y = 0; y < height; y += band) {
        const int rows = std::min(band, height - y);
        // The band's rows read in place, not copied.
        QImage part(picture.constScanLine(y), width, rows, picture.bytesPerLine(), picture.format());
        if (!picture.colorTable().isEmpty())
            part.setColorTable(picture.colorTable());
        const QImage done = part.convertToFormat(format);
        if (done.isNull())
            return QImage();
        for (int r = 0; r < rows; ++r)
            std::memcpy(out.scanLine(y + r), done.constScanLine(r), size_t(line));
    }
    copyMetadata(picture, out);
    return out;
}

} // namespace WorkerPriority

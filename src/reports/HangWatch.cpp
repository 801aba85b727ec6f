#include "HangWatch.h"

#include "reports/CrashCapture.h"
#include "reports/Reports.h"
#include "reports/Symbols.h"

#include "document/IsoDate.h"
#include "document/JsonText.h"
#include "platform/BuildInfo.h"

#include <QAbstractEventDispatcher>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <execinfo.h>
#include <mutex>
#include <optional>
#include <ucontext.h>

namespace {
constexpr int sampleSize = 64;
const int samplingSignal = SIGRTMIN + 7;

void *sampleFrames[sampleSize];
std::atomic<int> sampleCount{-1};
std::atomic<quintptr> samplePc{0};

// OnPurpose scopes held now, when the last one began and when it ended (monotonic ns).
std::atomic<int> onPurposeHeld{0};
std::atomic<qint64> onPurposeStartedNs{0};
std::atomic<qint64> onPurposeEndedNs{0};

// The last times the process was continued after a stop (SIGCONT), as a ring the watch reads.
constexpr int continueRing = 8;
std::atomic<qint64> continuedAtNs[continueRing];
std::atomic<unsigned> continueCount{0};
struct sigaction continueBefore;

qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs on the main thread when the watch asks for a sample.
void takeSample(int, siginfo_t *, void *context)
{
    const auto *uc = static_cast<const ucontext_t *>(context);
#if defined(__x86_64__)
    samplePc.store(quintptr(uc->uc_mcontext.gregs[REG_RIP]));
#elif defined(__aarch64__)
    samplePc.store(quintptr(uc->uc_mcontext.pc));
#else
    (void)uc;
#endif
    sampleCount.store(backtrace(sampleFrames, sampleSize));
}

// Runs on any thread as the process goes on after a stop; a handler that was there before goes on
// being called.
void noteContinue(int signal, siginfo_t *info, void *context)
{
    const unsigned n = continueCount.load();
    continuedAtNs[n % continueRing].store(monotonicNs());
    continueCount.store(n + 1);
    if (continueBefore.sa_flags & SA_SIGINFO) {
        if (continueBefore.sa_sigaction)
            continueBefore.sa_sigaction(signal, info, context);
    } else if (continueBefore.sa_handler != SIG_DFL && continueBefore.sa_handler != SIG_IGN) {
        continueBefore.sa_handler(signal);
    }
}

void installHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = takeSample;
        action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(samplingSignal, &action, nullptr);
        struct sigaction onContinue {};
        onContinue.sa_sigaction = noteContinue;
        onContinue.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
        sigemptyset(&onContinue.sa_mask);
        sigaction(SIGCONT, &onContinue, &continueBefore);
    });
}

// How the process stood still: each stop the watch noticed, as the time it went on again and how
// long it had stood at most (since the watch's look before it).
class Stops
{
public:
    explicit Stops(qint64 madeNs) : m_lastLookNs(madeNs) {}

    // At each look of the watch.
    void look(qint64 nowNs)
    {
        const unsigned count = continueCount.load();
        for (; m_seen != count; ++m_seen) {
            if (count - m_seen > continueRing)
                continue; // overwritten: too many at once to tell apart
            const qint64 at = continuedAtNs[m_seen % continueRing].load();
            if (at > m_lastLookNs)
                m_stops[m_next++ % continueRing] = {at, at - m_lastLookNs};
        }
        m_lastLookNs = nowNs;
    }
    // The time the process stood still between from and to.
    qint64 within(qint64 fromNs, qint64 toNs) const
    {
        qint64 total = 0;
        for (const Stop &stop : m_stops)
            if (stop.continuedNs > fromNs && stop.continuedNs <= toNs)
                total += std::min(stop.lengthNs, stop.continuedNs - fromNs);
        return total;
    }

private:
    struct Stop {
        qint64 continuedNs = 0;
        qint64 lengthNs = 0;
    };
    Stop m_stops[continueRing];
    unsigned m_next = 0;
    unsigned m_seen = continueCount.load();
    qint64 m_lastLookNs;
};
} // namespace

// A stall of the main thread as the watch holds it from its sample until it is stored.
struct HangWatch::Stall
{
    qint64 fromNs = 0;  // the main thread's last beat before it
    QStringList stack;  // empty when it ended before the watch could sample it
    bool stored = false;
};

HangWatch::OnPurpose::OnPurpose()
{
    if (onPurposeHeld.fetch_add(1) == 0)
        onPurposeStartedNs.store(monotonicNs());
}

HangWatch::OnPurpose::~OnPurpose()
{
    onPurposeEndedNs.store(monotonicNs());
    --onPurposeHeld;
}

HangWatch::HangWatch(double thresholdSeconds, QObject *parent)
    : QObject(parent)
    , m_heartbeat(new QTimer(this))
    , m_mainThread(pthread_self())
    , m_threshold(thresholdSeconds)
    , m_madeNs(monotonicNs())
    , m_lastBeatNs(m_madeNs)
{
    installHandlers();
    m_heartbeat->setInterval(int(std::min(250.0, thresholdSeconds * 1000 / 4)));
    connect(m_heartbeat, &QTimer::timeout, this, &HangWatch::beat);
    // Every turn of the event loop beats too: a stall that ends is over at once, not at the next
    // tick, so that one that follows soon after counts as a stall of its own.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, &HangWatch::beat);
    m_heartbeat->start();
    m_thread = std::thread([this] { watch(); });
}

HangWatch::~HangWatch()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_running = false;
    }
    m_wake.notify_all();
    m_thread.join();
}

void HangWatch::beat()
{
    const qint64 now = monotonicNs();
    const qint64 last = m_lastBeatNs.exchange(now);
    // The main thread's own account of a long gap: when it stopped beating and when it went on.
    if (now - last >= qint64(m_threshold * 1e9 / 4)) {
        std::lock_guard<std::mutex> guard(m_gapLock);
        m_gapFromNs = last;
        m_gapToNs = now;
    }
}

void HangWatch::watch()
{
    pthread_setname_np(pthread_self(), "hang watch");
    CrashCapture::protectThisThread();
    const auto step = std::chrono::milliseconds(qMax(10, int(m_threshold * 1000 / 8)));
    const qint64 thresholdNs = qint64(m_threshold * 1e9);
    // A stall still going on after this is stored as it stands.
    const qint64 openLimitNs = std::max<qint64>(60'000'000'000, 4 * thresholdNs);
    Stops stops(m_madeNs);
    std::optional<Stall> stall;
    qint64 sampledBeat = -1;  // the beat whose stall was sampled
    qint64 gapHandledTo = -1; // the end of the last gap the main thread told that was dealt with
    // Where a stall that began at fromNs ended, once the beats have come back (beat).
    const auto endOf = [this](qint64 fromNs, qint64 beat) {
        qint64 end = beat;
        {
            std::lock_guard<std::mutex> guard(m_gapLock);
            if (m_gapFromNs <= fromNs && m_gapToNs > fromNs)
                end = m_gapToNs;
        }
        const qint64 purpose = onPurposeStartedNs.load();
        if (purpose > fromNs && purpose < end)
            end = purpose; // from then on the main thread waited on purpose
        return end;
    };
    std::unique_lock<std::mutex> guard(m_lock);
    while (m_running) {
        m_wake.wait_for(guard, step);
        if (!m_running)
            break;
        const qint64 now = monotonicNs();
        stops.look(now);
        // A wait on purpose answers for the main thread while it lasts and until its end.
        const qint64 beat = onPurposeHeld.load() > 0 ? now : std::max(m_lastBeatNs.load(), onPurposeEndedNs.load());
        std::optional<std::pair<Stall, qint64>> toStore; // a stall and its end
        if (stall && beat != stall->fromNs) {
            const qint64 end = endOf(stall->fromNs, beat);
            if (!stall->stored)
                toStore = {*stall, end};
            gapHandledTo = std::max(gapHandledTo, end);
            stall.reset();
        }
        const qint64 stalled = now - beat - stops.within(beat, now);
        if (!stall && !toStore && stalled >= thresholdNs && beat != sampledBeat) {
            sampledBeat = beat;
            guard.unlock();
            stall = Stall{beat, sampleStack(), false};
            guard.lock();
        }
        if (stall && !stall->stored && stalled >= openLimitNs) {
            toStore = {*stall, now};
            stall->stored = true;
        }
        // A stall that came and went between two looks (the watch thread given no processor all
        // through it) is known from the main thread's own account: stored without a stack.
        // A wait on purpose within the gap counts as answering: the stall is counted from its end.
        if (!toStore && !stall && onPurposeHeld.load() == 0) {
            std::lock_guard<std::mutex> gapGuard(m_gapLock);
            const qint64 from = std::max(m_gapFromNs, std::min(onPurposeEndedNs.load(), m_gapToNs));
            if (m_gapToNs > gapHandledTo && m_gapFromNs != sampledBeat
                && m_gapToNs - from - stops.within(from, m_gapToNs) >= thresholdNs)
                toStore = {Stall{from, {}, false}, m_gapToNs};
            gapHandledTo = std::max(gapHandledTo, m_gapToNs);
        }
        if (toStore) {
            const qint64 stopped = stops.within(toStore->first.fromNs, toStore->second);
            // A stop the watch learnt of only after it took the stall for one (the process went
            // on, and the watch looked before the continue was noted) leaves it too short: none.
            if (toStore->second - stopped - toStore->first.fromNs >= thresholdNs) {
                guard.unlock();
                store(toStore->first, toStore->second - stopped);
                guard.lock();
            }
        }
        ++m_looks;
    }
    guard.unlock();
    // The watch ends on the main thread, which turns again: a stall still held has ended.
    if (stall && !stall->stored) {
        qint64 end = endOf(stall->fromNs, m_lastBeatNs.load());
        if (end <= stall->fromNs)
            end = monotonicNs(); // it has not beaten since: it turns now
        const qint64 ranTo = end - stops.within(stall->fromNs, end);
        if (ranTo - stall->fromNs >= thresholdNs)
            store(*stall, ranTo);
    }
    CrashCapture::releaseThisThread();
}

int HangWatch::sampleSignal()
{
    return samplingSignal;
}

QStringList HangWatch::sampleStack()
{
    // The last sample taken, from where the thread stood.
    void *frames[sampleSize];
    int count = 0;
    // A sample that the unwinder could not follow past where the thread stood says nothing of
    // what it was doing: the thread stood in code it has no record of, such as the stub a call
    // into a shared library jumps through. The thread passes through such code in an instant,
    // so the sample is taken again, a few times at most.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        sampleCount.store(-1);
        if (pthread_kill(m_mainThread, samplingSignal) != 0)
            break;
        for (int i = 0; i < 200 && sampleCount.load() < 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const int taken = sampleCount.load();
        if (taken <= 0)
            break;
        // The sample begins with the signal handler's frames: start where the thread stood.
        int first = 0;
        for (int i = 0; i < taken; ++i) {
            if (quintptr(sampleFrames[i]) == samplePc.load()) {
                first = i;
                break;
            }
        }
        count = taken - first;
        std::copy(sampleFrames + first, sampleFrames + taken, frames);
        if (count > 1)
            break;
    }
    return count > 0 ? Symbols::describe(frames, count) : QStringList();
}

// Stored with the stall's length taken to endNs (the time the process stood stopped already taken
// off), and when it began and ended on the wall clock.
void HangWatch::store(const Stall &stall, qint64 endNs)
{
    const double stalledSeconds = double(endNs - stall.fromNs) / 1e9;
    const qint64 endedAgoMs = (monotonicNs() - endNs) / 1'000'000;
    const QDateTime end = Reports::wallClock().addMSecs(-endedAgoMs);
    const QStringList &stack = stall.stack;
    QJsonObject meta{{QStringLiteral("appVersion"), BuildInfo::version()},
                     {QStringLiteral("appBuildVersion"), BuildInfo::build()},
                     {QStringLiteral("hangDuration"), QStringLiteral("%1 sec").arg(stalledSeconds, 0, 'f', 2)}};
    QJsonObject hang{{QStringLiteral("diagnosticMetaData"), meta},
                     {QStringLiteral("callStack"), QJsonArray::fromStringList(stack)}};
    QJsonObject payload{{QStringLiteral("crashDiagnostics"), QJsonArray()},
                        {QStringLiteral("hangDiagnostics"), QJsonArray{hang}},
                        {QStringLiteral("timeStampBegin"), IsoDate::write(end.addMSecs(qint64(-stalledSeconds * 1000)))},
                        {QStringLiteral("timeStampEnd"), IsoDate::write(end)}};
    Reports::storeDiagnostics({Reports::DiagnosticPayload{0, 1, JsonText::compact(payload)}});
}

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
#include <ucontext.h>

namespace {
constexpr int sampleSize = 64;
const int samplingSignal = SIGRTMIN + 7;

void *sampleFrames[sampleSize];
std::atomic<int> sampleCount{-1};
std::atomic<quintptr> samplePc{0};

// OnPurpose scopes held now, and when the last one ended (monotonic ns).
std::atomic<int> onPurposeHeld{0};
std::atomic<qint64> onPurposeEndedNs{0};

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
} // namespace

HangWatch::OnPurpose::OnPurpose()
{
    ++onPurposeHeld;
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
    struct sigaction action {};
    action.sa_sigaction = takeSample;
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(samplingSignal, &action, nullptr);

    m_heartbeat->setInterval(int(std::min(250.0, thresholdSeconds * 1000 / 4)));
    const auto beat = [this] { m_lastBeatNs.store(monotonicNs()); };
    connect(m_heartbeat, &QTimer::timeout, this, beat);
    // Every turn of the event loop beats too: a stall that ends is over at once, not at the next
    // tick, so that one that follows soon after counts as a stall of its own.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, beat);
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

void HangWatch::watch()
{
    CrashCapture::protectThisThread();
    const auto step = std::chrono::milliseconds(qMax(10, int(m_threshold * 1000 / 8)));
    const qint64 stepNs = std::chrono::nanoseconds(step).count();
    // Later than this, a look means the process stood still in between.
    const qint64 toleranceNs = std::max<qint64>(stepNs, 100'000'000);
    const qint64 thresholdNs = qint64(m_threshold * 1e9);
    qint64 reportedBeat = -1;
    qint64 seenBeat = -1;
    qint64 stoodStillNs = 0; // since seenBeat
    // From the watch's making: a process stopped before this thread first ran stood still too.
    qint64 lastLook = m_madeNs;
    std::unique_lock<std::mutex> guard(m_lock);
    while (m_running) {
        m_wake.wait_for(guard, step);
        if (!m_running)
            break;
        const qint64 now = monotonicNs();
        const qint64 late = now - lastLook - stepNs;
        lastLook = now;
        // A wait on purpose answers for the main thread while it lasts and until its end.
        const qint64 beat = onPurposeHeld.load() > 0 ? now : std::max(m_lastBeatNs.load(), onPurposeEndedNs.load());
        if (beat != seenBeat) {
            seenBeat = beat;
            stoodStillNs = 0;
        }
        if (late > toleranceNs)
            stoodStillNs += late;
        const qint64 stalled = now - beat - stoodStillNs;
        // One payload per stall: the next is noted only after the beats have come back.
        if (stalled >= thresholdNs && beat != reportedBeat) {
            reportedBeat = beat;
            guard.unlock();
            noteHang(stalled / 1e9);
            guard.lock();
            lastLook = monotonicNs(); // sampling took its time; the process did not stand still
        }
        ++m_looks;
    }
    guard.unlock();
    CrashCapture::releaseThisThread();
}

int HangWatch::sampleSignal()
{
    return samplingSignal;
}

void HangWatch::noteHang(double stalledSeconds)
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
    const QStringList stack = count > 0 ? Symbols::describe(frames, count) : QStringList();
    const QDateTime now = Reports::wallClock();
    QJsonObject meta{{QStringLiteral("appVersion"), BuildInfo::version()},
                     {QStringLiteral("appBuildVersion"), BuildInfo::build()},
                     {QStringLiteral("hangDuration"), QStringLiteral("%1 sec").arg(stalledSeconds, 0, 'f', 2)}};
    QJsonObject hang{{QStringLiteral("diagnosticMetaData"), meta},
                     {QStringLiteral("callStack"), QJsonArray::fromStringList(stack)}};
    QJsonObject payload{{QStringLiteral("crashDiagnostics"), QJsonArray()},
                        {QStringLiteral("hangDiagnostics"), QJsonArray{hang}},
                        {QStringLiteral("timeStampBegin"), IsoDate::write(now.addMSecs(qint64(-stalledSeconds * 1000)))},
                        {QStringLiteral("timeStampEnd"), IsoDate::write(now)}};
    Reports::storeDiagnostics({Reports::DiagnosticPayload{0, 1, JsonText::compact(payload)}});
}

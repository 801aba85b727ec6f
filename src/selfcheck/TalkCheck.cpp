/*
 * Runs a speech listener over a WAV file, prints what it heard and exits the process with a
 * status. talkCheck first opens the file with WavReader, then makes a listener through the
 * replaceable talkCheckListener factory and keeps a shared Run that the listener's callbacks reach
 * only through weak pointers. A problem that is not a notice ends the run with status 1. After a
 * fixed delay a timer asks the listener to stop, and the stop callback prints timings, the text
 * and its tidied form. The `over` flag makes every later callback return at once.
 */
#include "TalkCheck.h"

#include "Autopilot.h"

#include "app/ActivityLog.h"
#include "app/PreferenceReaders.h"
#include "document/SpokenText.h"
#include "talk/SpeechListener.h"
#include "talk/SphinxEngine.h"
#include "talk/WavReader.h"

#include <QElapsedTimer>
#include <QTimer>

#include <memory>
#include <optional>

namespace Autopilot {
namespace {
// Milliseconds the listener hears the file before it is asked to stop.
constexpr int stopAfterMs = 1000;

// What the check's callbacks share.
struct Run
{
    std::shared_ptr<SpeechListening> listener;
    QElapsedTimer clock;
    // Seconds from start to the first heard callback; left empty when none comes, and then printed
    // as -1.
    std::optional<double> firstWords;
    bool over = false;

    double seconds() const { return double(clock.nsecsElapsed()) / 1e9; }
};

// Every check's run, with its listener, lives until the process ends.
QList<std::shared_ptr<Run>> &runs()
{
    static QList<std::shared_ptr<Run>> kept;
    return kept;
}

// Problems that only tell the user something: the check keeps waiting.
bool isNotice(const TalkProblem &problem)
{
    switch (problem.kind()) {
    case TalkProblem::Kind::gettingModel:
    case TalkProblem::Kind::modelReady:
        return true;
    case TalkProblem::Kind::microphoneAsked:
        // A microphone request counts as a notice only when it was granted; a refusal ends the
        // run.
        return problem.granted();
    default:
        return false;
    }
}

void sayProblem(const TalkProblem &problem)
{
    sink()(QStringLiteral("problem: ") + problem.message(Prefs::talkKey()));
}

// The model's load time, for the benchmark that reads the activity log.
void logModelLoad()
{
    // The load time is logged only when the shared engine is a SphinxEngine; with any other engine
    // nothing is written.
    if (const auto *sphinx = dynamic_cast<const SphinxEngine *>(SpeechEngine::shared().get()))
        activityLog(QStringLiteral("talk: the speech model loaded in %1 s").arg(sphinx->loadSeconds(), 0, 'f', 2));
}

void end(Run &run, int status)
{
    // Marked over before the cancel, so any problem or stop callback that arrives afterwards
    // returns without printing or exiting a second time.
    run.over = true;
    if (run.listener)
        run.listener->cancel();
    exitProcess()(status);
}
} // namespace

std::function<std::shared_ptr<SpeechListening>(const QString &)> &talkCheckListener()
{
    // A static default, so a check can swap in another factory by assigning through the returned
    // reference before talkCheck runs.
    static std::function<std::shared_ptr<SpeechListening>(const QString &)> make = [](const QString &path) {
        auto listener = std::make_shared<SpeechListener>();
        listener->file = path;
        return listener;
    };
    return make;
}

void talkCheck(const QString &path)
{
    // An unreadable file would otherwise end the stream silently and look like silence.
    WavReader reader;
    if (!reader.open(path)) {
        sayProblem(TalkProblem::failed(QStringLiteral("cannot read ") + path + QStringLiteral(": ") + reader.error()));
        exitProcess()(1);
        return;
    }

    auto run = std::make_shared<Run>();
    runs().append(run);
    run->listener = talkCheckListener()(path);
    run->clock.start();
    const std::weak_ptr<Run> weak = run;
    // Only the first heard callback is timed; later ones leave firstWords as it is.
    run->listener->setOnHeard([weak](const QString &) {
        if (const auto r = weak.lock(); r && !r->firstWords)
            r->firstWords = r->seconds();
    });
    run->listener->setOnProblem([weak](const TalkProblem &problem) {
        const auto r = weak.lock();
        if (!r || r->over)
            return;
        sayProblem(problem);
        if (!isNotice(problem))
            end(*r, 1);
    });
    run->listener->start();
    // start can already have ended the run through the problem callback; in that case no stop
    // timer is set.
    if (run->over)
        return;
    QTimer::singleShot(stopAfterMs, [weak] {
        const auto r = weak.lock();
        if (!r || r->over)
            return;
        r->listener->stop([weak](const QString &text) {
            const auto run = weak.lock();
            if (!run || run->over)
                return;
            logModelLoad();
            sink()(QString::asprintf("first words after %.2f s, done after %.2f s", run->firstWords.value_or(-1),
                                     run->seconds()));
            sink()(QStringLiteral("heard: ") + text);
            sink()(QStringLiteral("as a comment: ") + SpokenText::tidy(text));
            run->over = true;
            // An empty transcript exits with status 1, so a file that yields no words fails the
            // check.
            exitProcess()(text.isEmpty() ? 1 : 0);
        });
    });
}

} // namespace Autopilot

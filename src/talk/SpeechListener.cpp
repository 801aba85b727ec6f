/*
 * Runs one listening. start checks microphone permission (only when no file is set), creates a
 * fresh sound stream, starts the microphone or the file reader into it, and hands the stream to
 * the speech engine. Engine results update the transcript and go to the heard callback. stop
 * schedules the input's end and a give-up, and finish hands the words to the pending completion
 * exactly once. Callbacks from other threads or later times capture a weak pointer and do nothing
 * once the listener is gone.
 */
#include "SpeechListener.h"
#include "talk/MicrophoneAccess.h"
#include "talk/SoundFile.h"
#include "talk/SoundInput.h"
#include "talk/SoundLevel.h"
#include "talk/SoundStream.h"
#include "talk/SpeechLanguages.h"

#include <QCoreApplication>

// Replaceable factory. The default returns a shared_ptr, which weak_from_this below requires.
std::function<std::shared_ptr<SpeechListening>()> makeSpeechListener = [] {
    return std::make_shared<SpeechListener>();
};

SpeechListener::SpeechListener() : SpeechListener(Services{}) {}

// Each empty service is filled with the process-wide default, so later code never checks for null.
SpeechListener::SpeechListener(Services services) : m_services(std::move(services))
{
    if (!m_services.scheduler)
        m_services.scheduler = &Scheduler::system();
    if (!m_services.engine)
        m_services.engine = SpeechEngine::shared();
    if (!m_services.makeInput)
        m_services.makeInput = makeMicrophone;
    if (!m_services.access)
        m_services.access = &MicrophoneAccess::system();
    if (!m_services.language)
        m_services.language = SpeechLanguages::chosen;
}

SpeechListener::~SpeechListener()
{
    // Nothing is called back, but the shared recognizer must not wait for sound that will never
    // come: the input ends and the run is cancelled.
    if (m_input)
        m_input->stop();
    if (m_sound)
        m_sound->finish();
    if (m_work)
        m_work->cancel();
}

void SpeechListener::setOnHeard(std::function<void(const QString &)> heard)
{
    // A null callback becomes a no-op, so callers never test before invoking.
    m_onHeard = heard ? std::move(heard) : [](const QString &) {};
}

void SpeechListener::setOnLevel(std::function<void(float)> level)
{
    m_onLevel = level ? std::move(level) : [](float) {};
}

void SpeechListener::setOnProblem(std::function<void(const TalkProblem &)> problem)
{
    m_onProblem = problem ? std::move(problem) : [](const TalkProblem &) {};
}

void SpeechListener::report(const TalkProblem &problem)
{
    m_onProblem(problem);
}

void SpeechListener::start()
{
    // The owner may drop this listener from inside a problem callback; stay alive until done.
    const std::shared_ptr<SpeechListener> self = weak_from_this().lock();
    // Reading a file skips the microphone permission check entirely.
    if (file.isEmpty()) {
        switch (m_services.access->status()) {
        case MicrophoneAccess::Status::authorized:
            break;
        case MicrophoneAccess::Status::notDetermined: {
            std::weak_ptr<SpeechListener> weak = weak_from_this();
            // A pending permission request does not start listening. The answer only arrives
            // later, on the main thread, as a microphoneAsked problem report.
            m_services.access->request([weak](bool granted) {
                auto deliver = [weak, granted] {
                    if (auto listener = weak.lock())
                        listener->report(TalkProblem::microphoneAsked(granted));
                };
                // With no application instance, the answer is dropped.
                if (QCoreApplication *app = QCoreApplication::instance())
                    QMetaObject::invokeMethod(app, deliver, Qt::QueuedConnection);
            });
            return;
        }
        case MicrophoneAccess::Status::denied:
        case MicrophoneAccess::Status::restricted:
            report(TalkProblem::microphoneOff());
            return;
        }
    }
    // A new stream is made on every start, before the input, because both the tap and the engine
    // capture this pointer.
    m_sound = std::make_shared<SoundStream>();
    if (file.isEmpty()) {
        if (!startMicrophone())
            return;
    } else {
        readSoundFile(file, m_sound);
    }
    recognize(m_services.language());
}

bool SpeechListener::startMicrophone()
{
    if (!m_input)
        m_input = m_services.makeInput();
    if (!m_input->format().isValid()) {
        report(TalkProblem::noMicrophone());
        return false;
    }
    std::shared_ptr<SoundStream> sound = m_sound;
    std::weak_ptr<SpeechListener> weak = weak_from_this();
    // On the input's thread: the buffer (already a copy of the device's) goes into the stream and
    // its level hops to the main thread.
    SoundInput::Tap tap = [sound, weak](SoundBuffer buffer) {
        const float level = inputLevel(buffer);
        sound->put(std::move(buffer));
        if (QCoreApplication *app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, [weak, level] {
                if (auto listener = weak.lock())
                    listener->m_onLevel(level);
            }, Qt::QueuedConnection);
        }
    };
    // Set before start so that stopInput on failure still stops the input.
    m_tapped = true;
    if (std::optional<QString> failure = m_input->start(microphoneFrames, std::move(tap))) {
        stopInput();
        report(TalkProblem::failed(*failure));
        return false;
    }
    return true;
}

void SpeechListener::stopInput()
{
    if (m_tapped) {
        m_input->stop();
        m_tapped = false;
    }
    if (m_sound)
        m_sound->finish();
    // Only this reference is dropped. The tap and the engine keep their own shared copies of the
    // stream.
    m_sound.reset();
}

void SpeechListener::recognize(const QString &code)
{
    const std::optional<SpeechLanguage> language = m_services.engine->language(code);
    // Whether the language is unknown or its model is not installed, the input ends and the
    // listening finishes. A problem is reported only if the listening was not cancelled.
    if (!language || !language->installed) {
        stopInput();
        if (!m_cancelled) {
            if (!language) {
                report(TalkProblem::language(SpeechLanguages::name(code)));
            } else {
                report(TalkProblem::failed(QStringLiteral("the speech model for ")
                                           + SpeechLanguages::name(language->code)
                                           + QStringLiteral(" is not installed (package ")
                                           + language->package + u')'));
            }
        }
        finish();
        return;
    }
    std::weak_ptr<SpeechListener> weak = weak_from_this();
    SpeechEngine::Handlers handlers;
    handlers.result = [weak](const SpeechResult &r) {
        if (auto listener = weak.lock())
            listener->heard(r);
    };
    handlers.ended = [weak](const std::optional<QString> &failure) {
        if (auto listener = weak.lock())
            listener->recognitionEnded(failure);
    };
    m_work = m_services.engine->recognize(m_sound, language->code, std::move(handlers));
}

void SpeechListener::heard(const SpeechResult &result)
{
    if (m_cancelled || m_over)
        return;
    m_transcript.add(result.text, result.isFinal);
    m_onHeard(m_transcript.text());
}

void SpeechListener::recognitionEnded(const std::optional<QString> &failure)
{
    // Without a failure, the engine has simply drained a finished stream, so the listening just
    // finishes.
    if (failure) {
        stopInput();
        if (!m_cancelled)
            report(TalkProblem::failed(*failure));
    }
    finish();
}

QString SpeechListener::words() const
{
    // A cancelled listening hands over no words.
    return m_cancelled ? QString() : m_transcript.text();
}

void SpeechListener::finish()
{
    if (m_over)
        return;
    m_over = true;
    stopInput();
    // The completion is moved out and cleared before it is called, so it runs at most once even if
    // it re-enters stop or finish.
    std::function<void(const QString &)> done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(words());
}

void SpeechListener::stop(std::function<void(const QString &)> completion)
{
    // When the listening is already over or cancelled, the completion is called at once.
    if (m_over || m_cancelled) {
        completion(words());
        return;
    }
    m_done = std::move(completion);
    // A file is heard to its end however long that takes: its reader ends the stream, and the
    // recognition's end hands over the words.
    if (!file.isEmpty())
        return;
    std::weak_ptr<SpeechListener> weak = weak_from_this();
    // For the microphone, the input stops 0.25 s after stop so trailing speech is captured. At 4 s
    // the listening finishes even if the recognizer never ended.
    m_services.scheduler->after(inputEndDelay, [weak] {
        if (auto listener = weak.lock())
            listener->stopInput();
    });
    m_services.scheduler->after(giveUpDelay, [weak] {
        if (auto listener = weak.lock())
            listener->finish();
    });
}

void SpeechListener::cancel()
{
    // Cancel sets no m_over flag. A later recognitionEnded still calls finish, which then finds no
    // completion to call.
    m_cancelled = true;
    m_done = nullptr;
    stopInput();
    if (m_work)
        m_work->cancel();
}

#pragma once
#include "talk/SpeechEngine.h"

#include <QByteArray>
#include <QList>

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct ps_decoder_s;
struct fe_s;
class SphinxRun;
class SphinxFollower;

// Recognition with pocketsphinx and the installed US English model. One decoder serves the whole
// process from a worker thread and stays loaded; runs take turns on it in the order they came.
// A run is one utterance, however long its pauses: while the sound comes, a live search gives the
// interim words; the run's one final result is its whole sound decoded in one piece, with the
// cepstral mean of all of it. So a hold's words are those of the engine over the same sound as a
// whole file. That whole pass is made at each pause in the speech, while the key is still held,
// so that a release in a pause finds the words ready. Once 4 s have been heard, speech is
// followed by a whole pass over all the sound so far that takes the frames as they come (and
// gives the interim words), normalised with the mean of the sound when it began, on a decoder and
// thread of its own (`SphinxFollower`). When that mean moves, a second follower begins again with
// the newer mean and catches up on its own thread while the first goes on, and takes over once
// it has. A release in the middle of speech only waits for the last frames and the end of
// whichever pass used a mean within a small distance of the hold's (else the hold is decoded
// again); the followers leave out the search's flat second pass, which would go over the whole
// hold again after the release. The whole pass goes through its sound in steps, so that a hold
// with no words yet (a file read at once) shows its first words while the pass is still going.
class SphinxEngine final : public SpeechEngine {
public:
    // `modelFolder` holds the en-us acoustic model folder, en-us.lm.bin and cmudict-en-us.dict.
    explicit SphinxEngine(QString modelFolder = defaultModelFolder());
    ~SphinxEngine() override;

    static QString defaultModelFolder();
    // Turns the decoder's bare lower-case words into a piece of a hold's text: the hold's first
    // letter and the pronoun I capitalised, and a blank in front when it follows settled words.
    static QString piece(const QString &hypothesis, bool followsSettled);

    std::optional<SpeechLanguage> language(const QString &requested) override;
    QStringList installedLanguages() override;
    void warmUp() override;
    std::shared_ptr<SpeechRun> recognize(std::shared_ptr<SoundStream> sound, const QString &code,
                                         Handlers handlers) override;

    // The decoder's arguments (model files and search settings) for the models in `modelFolder`.
    static QList<QByteArray> decoderArguments(const QString &modelFolder);

    // Seconds the last model load took (0 before one); for the benchmarks.
    double loadSeconds() const;
    // How long the followers' decoders stay loaded with no run that needed them; and how many are
    // loaded now (tests).
    static std::chrono::milliseconds followersKeptIdle;
    int followersLoaded() const;

private:
    bool installed() const;
    bool looksLoadable() const;
    void work();
    bool load();
    void run(SphinxRun &run);
    void startLivePass();
    // The decoder's bare words for a sound's cepstra (as `CepstrumMaker` makes them) decoded as
    // one whole utterance: the same words as the decoder gives for the sound in one call, its
    // cepstral mean taken over all of it. `step` is given the words so far after each tenth of a
    // second of sound; when it returns false the pass stops there and gives nothing.
    QString wholePass(std::vector<float> cepstra, const std::function<bool(const QString &)> &step);
    // The live search's words so far, as a piece of the hold's text.
    QString liveWords(bool followsSettled);

    QString m_folder;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<SphinxRun>> m_queue;
    std::shared_ptr<SphinxRun> m_current;
    bool m_loadAsked = false;
    bool m_quit = false;
    // Whether the followers were asked to load since they were last unloaded.
    bool m_followersInUse = false;
    // Worker thread only:
    ps_decoder_s *m_decoder = nullptr;
    bool m_loadFailed = false;
    double m_loadSeconds = 0;
    // The cepstral mean the model starts from, given back to the decoder at each live pass, and the
    // normalisation the model asks for over a whole utterance.
    std::vector<float> m_initialMean;
    int m_cmnType = 0;
    // Front ends like the decoder's, so that a whole pass can normalise the cepstra itself and
    // hand them to the decoder a few frames at a time: one for the passes at pauses, and one that
    // follows a run's sound as it comes, so that the pass at its end starts with them made.
    fe_s *m_frontEnd = nullptr;
    fe_s *m_runFrontEnd = nullptr;
    int m_cepstrumSize = 0;
    // The passes that follow a long hold, each with a decoder and thread of its own, loaded when a
    // hold first lasts a second.
    std::array<std::unique_ptr<SphinxFollower>, 2> m_followers;
};

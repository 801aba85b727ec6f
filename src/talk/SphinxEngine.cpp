#include "SphinxEngine.h"
#include "talk/SoundConverter.h"
#include "talk/SphinxFollower.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <cmn.h>
#include <err.h>
#include <fe.h>
#include <feat.h>
#include <pocketsphinx.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <type_traits>

static_assert(std::is_same_v<mfcc_t, float>, "the saved cepstral mean is kept as floats");

class SphinxRun final : public SpeechRun {
public:
    SphinxRun(std::shared_ptr<SoundStream> s, SpeechEngine::Handlers h)
        : sound(std::move(s)), handlers(std::move(h))
    {
    }
    void cancel() override
    {
        cancelled = true;
        sound->finish(); // wakes the worker if it waits for sound
    }

    std::shared_ptr<SoundStream> sound;
    SpeechEngine::Handlers handlers;
    std::atomic<bool> cancelled = false;
};

namespace {
// Runs `work` on the main thread after everything posted before it.
void toMain(std::function<void()> work)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void postResult(const std::shared_ptr<SphinxRun> &run, SpeechResult result)
{
    toMain([run, result] {
        if (!run->cancelled && run->handlers.result)
            run->handlers.result(result);
    });
}
} // namespace

SphinxEngine::SphinxEngine(QString modelFolder) : m_folder(std::move(modelFolder))
{
    for (auto &f : m_followers)
        f = std::make_unique<SphinxFollower>(decoderArguments(m_folder));
    m_thread = std::thread([this] { work(); });
}

SphinxEngine::~SphinxEngine()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        for (auto &r : m_queue)
            r->cancel();
        if (m_current)
            m_current->cancel();
    }
    m_wake.notify_all();
    m_thread.join();
    if (m_frontEnd)
        fe_free(m_frontEnd);
    if (m_runFrontEnd)
        fe_free(m_runFrontEnd);
    if (m_decoder)
        ps_free(m_decoder);
}

QString SphinxEngine::defaultModelFolder()
{
    return QStringLiteral(QUILLET_SPHINX_MODELS "/en-us");
}

QString SphinxEngine::piece(const QString &hypothesis, bool followsSettled)
{
    static const QRegularExpression alternate(QStringLiteral("\\(\\d+\\)$"));
    QStringList words = hypothesis.split(u' ', Qt::SkipEmptyParts);
    for (QString &w : words) {
        w.remove(alternate);
        if (w == QLatin1String("i") || w.startsWith(QLatin1String("i'")))
            w[0] = u'I';
    }
    words.removeAll(QString());
    QString out = words.join(u' ');
    if (out.isEmpty())
        return out;
    if (followsSettled)
        return u' ' + out;
    out[0] = out.at(0).toUpper();
    return out;
}

bool SphinxEngine::installed() const
{
    return QFileInfo(m_folder + QStringLiteral("/en-us/mdef")).isFile()
           && QFileInfo(m_folder + QStringLiteral("/en-us.lm.bin")).isFile()
           && QFileInfo(m_folder + QStringLiteral("/cmudict-en-us.dict")).isFile();
}

std::optional<SpeechLanguage> SphinxEngine::language(const QString &requested)
{
    if (QLocale(requested).language() != QLocale::English)
        return std::nullopt;
    return SpeechLanguage{QStringLiteral("en-US"), QStringLiteral("pocketsphinx-en-us"), installed()};
}

QStringList SphinxEngine::installedLanguages()
{
    return installed() ? QStringList{QStringLiteral("en-US")} : QStringList{};
}

void SphinxEngine::warmUp()
{
    {
        std::lock_guard lock(m_mutex);
        m_loadAsked = true;
    }
    m_wake.notify_all();
}

std::chrono::milliseconds SphinxEngine::followersKeptIdle{60000};

int SphinxEngine::followersLoaded() const
{
    return int(std::count_if(m_followers.cbegin(), m_followers.cend(), [](const auto &f) { return f->ready(); }));
}

double SphinxEngine::loadSeconds() const
{
    std::lock_guard lock(m_mutex);
    return m_loadSeconds;
}

std::shared_ptr<SpeechRun> SphinxEngine::recognize(std::shared_ptr<SoundStream> sound,
                                                   const QString &, Handlers handlers)
{
    auto run = std::make_shared<SphinxRun>(std::move(sound), std::move(handlers));
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(run);
    }
    m_wake.notify_all();
    return run;
}

void SphinxEngine::work()
{
    for (;;) {
        std::shared_ptr<SphinxRun> next;
        bool loadOnly = false;
        {
            std::unique_lock lock(m_mutex);
            const auto asked = [this] { return m_quit || !m_queue.empty() || m_loadAsked; };
            // The followers' decoders go once no hold has needed them for a while; the next long
            // hold loads them again in its first seconds, before it needs them.
            if (m_followersInUse && !m_wake.wait_for(lock, followersKeptIdle, asked)) {
                m_followersInUse = false;
                for (auto &f : m_followers)
                    f->unload();
                continue;
            }
            m_wake.wait(lock, asked);
            if (m_quit)
                return;
            if (!m_queue.empty()) {
                next = m_queue.front();
                m_queue.pop_front();
                m_current = next;
            } else {
                loadOnly = true;
            }
            m_loadAsked = false;
        }
        if (loadOnly) {
            load();
            continue;
        }
        std::optional<QString> failure;
        if (!load())
            failure = QStringLiteral("the speech model is not ready");
        else
            run(*next);
        {
            std::lock_guard lock(m_mutex);
            m_current.reset();
        }
        toMain([next, failure] {
            if (next->handlers.ended)
                next->handlers.ended(next->cancelled ? std::nullopt : failure);
        });
    }
}

namespace {
bool startsWith(const QString &path, std::initializer_list<QByteArray> magics)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(32);
    return std::any_of(magics.begin(), magics.end(), [&](const QByteArray &m) { return head.startsWith(m); });
}
} // namespace

bool SphinxEngine::looksLoadable() const
{
    // pocketsphinx ends the whole process on a model file it cannot parse, so the files are
    // checked for their formats before it reads them.
    const QString am = m_folder + QStringLiteral("/en-us/");
    return startsWith(am + QStringLiteral("mdef"), {"BMDF", "0.3"})
           && startsWith(am + QStringLiteral("means"), {"s3\n"})
           && startsWith(am + QStringLiteral("variances"), {"s3\n"})
           && startsWith(am + QStringLiteral("transition_matrices"), {"s3\n"})
           && QFileInfo(am + QStringLiteral("feat.params")).isFile()
           && QFileInfo(am + QStringLiteral("noisedict")).isFile()
           && startsWith(m_folder + QStringLiteral("/en-us.lm.bin"), {"Trie Language Model"});
}

bool SphinxEngine::load()
{
    if (m_decoder)
        return true;
    if (!installed())
        return false;
    if (m_loadFailed || !looksLoadable()) {
        m_loadFailed = true;
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    err_set_logfp(nullptr);
    const QList<QByteArray> arguments = decoderArguments(m_folder);
    std::vector<char *> argv;
    for (const QByteArray &a : arguments)
        argv.push_back(const_cast<char *>(a.constData()));
    cmd_ln_t *config = cmd_ln_parse_r(nullptr, ps_args(), int32(argv.size()), argv.data(), TRUE);
    if (config) {
        m_decoder = ps_init(config);
        cmd_ln_free_r(config); // the decoder keeps its own reference
    }
    if (m_decoder) {
        m_frontEnd = fe_init_auto_r(ps_get_config(m_decoder));
        m_runFrontEnd = fe_init_auto_r(ps_get_config(m_decoder));
        if (!m_frontEnd || !m_runFrontEnd) {
            ps_free(m_decoder);
            m_decoder = nullptr;
        }
    }
    m_loadFailed = !m_decoder;
    if (feat_t *feat = m_decoder ? ps_get_feat(m_decoder) : nullptr; feat && feat->cmn_struct) {
        m_initialMean.resize(std::size_t(feat_cepsize(feat)));
        cmn_live_get(feat->cmn_struct, m_initialMean.data());
        m_cmnType = feat->cmn;
    }
    if (m_frontEnd)
        m_cepstrumSize = fe_get_output_size(m_frontEnd);
    std::lock_guard lock(m_mutex);
    m_loadSeconds = timer.nsecsElapsed() / 1e9;
    return m_decoder;
}

QList<QByteArray> SphinxEngine::decoderArguments(const QString &modelFolder)
{
    // The search keeps pocketsphinx's own settings: of the language weights, insertion
    // penalties, beams, caps on active models, and noise and speech detection settings measured,
    // only lower language weights for the second passes (-fwdflatlw 7 -bestpathlw 8) did better
    // on both recorded and synthetic speech, and their neighbours (7.5 and 8.5, 6.5 and 7.5) did
    // worse on the synthetic sentences: too few words to tell that from chance.
    return {"-hmm", (modelFolder + QStringLiteral("/en-us")).toLocal8Bit(),
            "-lm", (modelFolder + QStringLiteral("/en-us.lm.bin")).toLocal8Bit(),
            "-dict", (modelFolder + QStringLiteral("/cmudict-en-us.dict")).toLocal8Bit()};
}

namespace {
// Frames of earlier sound the model's initial cepstral mean counts as in a live pass: small, so
// the running mean soon follows the voice and the microphone of the hold.
constexpr int32 initialMeanWeight = 100;
} // namespace

void SphinxEngine::startLivePass()
{
    ps_start_stream(m_decoder);
    if (feat_t *feat = ps_get_feat(m_decoder); feat && feat->cmn_struct && !m_initialMean.empty()) {
        feat->cmn = m_cmnType == CMN_NONE ? CMN_NONE : CMN_LIVE;
        cmn_t *cmn = feat->cmn_struct;
        for (int32 i = 0; i < cmn->veclen; ++i) {
            cmn->cmn_mean[i] = m_initialMean[std::size_t(i)];
            cmn->sum[i] = m_initialMean[std::size_t(i)] * initialMeanWeight;
        }
        cmn->nframe = initialMeanWeight;
    }
    ps_start_utt(m_decoder);
}

namespace {
// A sound's cepstra as the decoder makes them for one utterance in one call, made a piece of the
// sound at a time: a fresh stream (its speech detection starts again), every frame of the sound,
// and at the end its last part-frame.
class CepstrumMaker {
public:
    CepstrumMaker(fe_t *frontEnd, int size) : m_frontEnd(frontEnd), m_size(size)
    {
        m_block.resize(std::size_t(blockFrames) * std::size_t(size));
        for (int32 i = 0; i < blockFrames; ++i)
            m_rows[std::size_t(i)] = m_block.data() + std::size_t(i) * std::size_t(size);
        fe_start_stream(m_frontEnd);
        fe_start_utt(m_frontEnd);
    }

    void add(const qint16 *samples, std::size_t count)
    {
        const int16 *at = reinterpret_cast<const int16 *>(samples);
        std::size_t left = count;
        while (left > 0) {
            int32 frames = blockFrames;
            const std::size_t before = left;
            if (fe_process_frames(m_frontEnd, &at, &left, m_rows.data(), &frames, nullptr) < 0)
                return;
            keep(frames);
            if (frames == 0 && left == before)
                return;
        }
    }

    // The cepstra made so far (the last part-frame comes with `finish`).
    const std::vector<float> &made() const { return m_cepstra; }

    std::vector<float> finish()
    {
        int32 last = 0;
        fe_end_utt(m_frontEnd, m_rows[0], &last);
        keep(last);
        return std::move(m_cepstra);
    }

private:
    static constexpr int32 blockFrames = 256;

    void keep(int32 frames)
    {
        m_cepstra.insert(m_cepstra.end(), m_block.begin(), m_block.begin() + std::ptrdiff_t(frames) * m_size);
    }

    fe_t *m_frontEnd;
    int m_size;
    std::vector<mfcc_t> m_block;
    std::array<mfcc_t *, blockFrames> m_rows{};
    std::vector<float> m_cepstra;
};
} // namespace

QString SphinxEngine::wholePass(std::vector<float> cep, const std::function<bool(const QString &)> &step)
{
    const int32 frames = int32(cep.size() / std::size_t(std::max(m_cepstrumSize, 1)));
    std::vector<mfcc_t *> rows(static_cast<std::size_t>(frames));
    for (int32 i = 0; i < frames; ++i)
        rows[std::size_t(i)] = cep.data() + std::size_t(i) * std::size_t(m_cepstrumSize);
    // The model's normalisation over the whole utterance, done here once, so the decoder can take
    // the frames in steps with its own normalisation off.
    if (m_cmnType != CMN_NONE && frames > 0) {
        cmn_t *mean = cmn_init(m_cepstrumSize);
        cmn(mean, rows.data(), FALSE, frames);
        cmn_free(mean);
    }
    feat_t *feat = ps_get_feat(m_decoder);
    ps_start_stream(m_decoder);
    if (feat)
        feat->cmn = CMN_NONE;
    if (ps_start_utt(m_decoder) != 0)
        return {};
    constexpr int32 stepFrames = 10; // a tenth of a second
    for (int32 at = 0; at < frames; at += stepFrames) {
        ps_process_cep(m_decoder, rows.data() + at, std::min(stepFrames, frames - at), FALSE, FALSE);
        if (at + stepFrames < frames) {
            const char *hyp = ps_get_hyp(m_decoder, nullptr);
            if (!step(QString::fromUtf8(hyp ? hyp : ""))) {
                ps_end_utt(m_decoder);
                return {};
            }
        }
    }
    // Taken a few frames at a time, the decoder keeps its last frames back for their dynamic
    // features until more come; in one call it repeats the last frame past the end for them.
    // Repeating it here gives those frames the same features and lets them through.
    if (feat && frames > 0) {
        std::vector<mfcc_t *> pad(std::size_t(feat_window_size(feat)), rows.back());
        ps_process_cep(m_decoder, pad.data(), int32(pad.size()), FALSE, FALSE);
    }
    ps_end_utt(m_decoder);
    const char *hyp = ps_get_hyp(m_decoder, nullptr);
    return QString::fromUtf8(hyp ? hyp : "");
}

QString SphinxEngine::liveWords(bool followsSettled)
{
    const char *hyp = ps_get_hyp(m_decoder, nullptr);
    return piece(QString::fromUtf8(hyp ? hyp : ""), followsSettled);
}

namespace {
// How far (as a distance between cepstral means) the mean a following pass normalises with may be
// from the mean of the whole hold at its end for the pass's words to be the hold's, else the hold
// is decoded again as a whole. The mean of read speech moves by more than 2 within a second even
// 5 s into it. On the recorded test speech, cut every 0.6 s from 4.5 s on and decoded by a
// follower with the mean of 0.25 to 2 s before the cut, the words were as often right as with the
// mean of all of it up to a distance of 4 (a few words differed, as many better as worse).
constexpr double followingDrift = 4.0;
// How far the mean of the sound may move from that of the following pass before a second pass
// begins again with it: a quarter of the distance allowed at the end, so that the pass that has
// caught up is well within it at a release.
constexpr double restartDrift = 1.0;

double distance(const std::vector<float> &a, const std::vector<float> &b)
{
    double sum = 0;
    for (std::size_t k = 0; k < a.size() && k < b.size(); ++k)
        sum += double(a[k] - b[k]) * double(a[k] - b[k]);
    return std::sqrt(sum);
}

// The running sum of a run's cepstra, for their mean.
struct MeanOf {
    std::vector<double> sum;
    std::size_t frames = 0;

    void add(const std::vector<float> &cepstra, std::size_t size)
    {
        sum.resize(size);
        for (std::size_t at = frames * size; at + size <= cepstra.size(); at += size, ++frames)
            for (std::size_t k = 0; k < size; ++k)
                sum[k] += cepstra[at + k];
    }
    std::vector<float> mean() const
    {
        std::vector<float> out(sum.size());
        for (std::size_t k = 0; k < sum.size(); ++k)
            out[k] = float(sum[k] / double(std::max<std::size_t>(frames, 1)));
        return out;
    }
};
} // namespace

void SphinxEngine::run(SphinxRun &run)
{
    // The run is shared with the results posted to the main thread.
    std::shared_ptr<SphinxRun> self;
    {
        std::lock_guard lock(m_mutex);
        self = m_current;
    }
    SoundConverter converter;
    std::vector<qint16> heard; // the run's sound in the decoder's format
    // The whole pass made at the last pause in the speech, and whether anything was said since:
    // a hold released in that pause has its final words ready.
    std::optional<QString> paused;
    bool spokeSincePause = false;
    QString partial;
    constexpr qint64 hypothesisFrames = 1600; // 0.1 s at 16 kHz
    qint64 sinceHypothesis = 0;
    // Past 20 s of sound a whole pass takes seconds, longer than the pause it would fill: the
    // passes at pauses stop there and no following pass begins again; the end decodes the hold as
    // before unless the pass that follows it is still near its mean.
    constexpr std::size_t pausePassLimit = 20 * 16000;
    auto tell = [&](const QString &text) {
        if (text != partial && !text.isEmpty()) {
            partial = text;
            postResult(self, {text, false});
        }
    };

    // The cepstra of all the run's sound, for the whole pass at its end, and shared with the
    // following passes as they are made.
    CepstrumMaker heardCepstra(m_runFrontEnd, m_cepstrumSize);
    const std::size_t size = std::size_t(m_cepstrumSize);
    MeanOf heardMean;
    auto store = std::make_shared<CepstrumStore>(m_cepstrumSize);
    // Once 4 s have been heard, a follower follows the speech with a whole pass over all of it,
    // normalised with the mean of the sound when it began: its words so far are the interim text
    // once it has caught up, and the live search stops then. When the mean of the sound moves
    // away, the other follower begins again over all of it (`catchingUp`) and takes over when it
    // has caught up. Followers load when a hold first lasts a second: short holds never need them.
    SphinxFollower *following = nullptr;
    SphinxFollower *catchingUp = nullptr;
    bool live = true; // the live search runs on the engine's decoder
    constexpr std::size_t followAfter = 400; // 4 s of frames: the mean of less moves too much
    constexpr std::size_t loadFollowersAfter = 100;
    auto other = [&](SphinxFollower *f) {
        return f == m_followers[0].get() ? m_followers[1].get() : m_followers[0].get();
    };
    auto dropFollowers = [&] {
        for (auto &f : m_followers)
            f->drop();
        following = catchingUp = nullptr;
    };

    startLivePass();
    cmn_t *cmn = ps_get_feat(m_decoder) ? ps_get_feat(m_decoder)->cmn_struct : nullptr;
    while (std::optional<SoundBuffer> buffer = run.sound->next()) {
        if (run.cancelled)
            break;
        std::optional<SoundBuffer> sound = converter.convert(*buffer);
        if (!sound)
            continue;
        const auto *samples = reinterpret_cast<const qint16 *>(sound->data.constData());
        heard.insert(heard.end(), samples, samples + sound->frames());
        heardCepstra.add(samples, std::size_t(sound->frames()));
        heardMean.add(heardCepstra.made(), size);
        if (heardMean.frames >= loadFollowersAfter) {
            for (auto &f : m_followers)
                f->load();
            std::lock_guard lock(m_mutex);
            m_followersInUse = true;
        }
        // Frames the followers had before this buffer's: a pass that has decoded them has caught up.
        const std::size_t shared = store->frames();
        if (following || catchingUp) {
            store->update(heardCepstra.made());
            for (SphinxFollower *f : {following, catchingUp})
                if (f)
                    f->more();
        }
        // Once the input has ended only the final words are waited for: the sound still queued
        // (all of a file read at once, or a hold released while the model loaded) goes straight
        // to the whole pass, unless the words of a pause may still be the hold's: then the live
        // search goes on, to learn whether anything was said after it.
        if (run.sound->isFinished() && (!paused || spokeSincePause))
            continue;
        sinceHypothesis += sound->frames();
        bool speaking = false;
        if (live) {
            ps_process_raw(m_decoder, reinterpret_cast<const int16 *>(samples), size_t(sound->frames()), FALSE, FALSE);
            // The live mean follows the sound heard so far.
            if (cmn)
                cmn_live_update(cmn);
            speaking = ps_get_in_speech(m_decoder);
        } else {
            // The front end that makes the run's cepstra tells speech from silence as the
            // decoder's own would.
            speaking = fe_get_vad_state(m_runFrontEnd);
        }
        spokeSincePause = spokeSincePause || speaking;
        // Sound that waited for the model to load is caught up with before anything else.
        if (run.sound->hasQueued())
            continue;
        if (!speaking && spokeSincePause && !run.sound->isFinished() && heard.size() <= pausePassLimit) {
            // The speaker paused: the hold so far is decoded as a whole now, while the key is
            // still down; the followers go on, or the live search starts again after it.
            if (live)
                ps_end_utt(m_decoder);
            CepstrumMaker soFar(m_frontEnd, m_cepstrumSize);
            soFar.add(heard.data(), heard.size());
            paused = piece(wholePass(soFar.finish(), [&](const QString &) { return !run.cancelled; }), false);
            spokeSincePause = false;
            tell(*paused);
            live = !following;
            if (live)
                startLivePass();
            sinceHypothesis = 0;
            continue;
        }
        if (catchingUp && catchingUp->fed() >= shared) {
            // The pass begun again has caught up: it follows from here.
            if (following)
                following->drop();
            following = catchingUp;
            catchingUp = nullptr;
            if (live) {
                ps_end_utt(m_decoder);
                live = false;
            }
        }
        if (speaking && !catchingUp && heardMean.frames >= followAfter && heard.size() <= pausePassLimit) {
            SphinxFollower *next = following ? other(following) : m_followers[0].get();
            std::vector<float> mean = heardMean.mean();
            if (next->ready() && (!following || distance(mean, following->mean()) > restartDrift)) {
                store->update(heardCepstra.made());
                next->begin(store, std::move(mean));
                catchingUp = next;
            }
        }
        // The interim text is a search of its own: at most ten a second of sound.
        if (sinceHypothesis < hypothesisFrames || !speaking)
            continue;
        sinceHypothesis = 0;
        if (following) {
            tell(piece(following->words(), false));
        } else {
            const bool afterPause = paused && !paused->isEmpty();
            tell((afterPause ? *paused : QString()) + liveWords(afterPause));
        }
    }
    if (run.cancelled) {
        dropFollowers();
        if (live)
            ps_end_utt(m_decoder);
        return;
    }
    // Nothing said after the last pause (not even a sound the live search took for speech): the
    // pause's whole pass is the hold's. Else a following pass is finished, if the mean of all the
    // sound is near the one it used, or the whole hold is decoded now.
    QString text;
    bool decided = false;
    if (paused && !spokeSincePause) {
        bool heardSince = false;
        if (live) {
            ps_end_utt(m_decoder);
            live = false;
            heardSince = !liveWords(false).isEmpty();
        }
        if (!heardSince) {
            text = *paused;
            decided = true;
        }
    }
    if (!decided && !heard.empty()) {
        std::vector<float> all = heardCepstra.finish();
        heardMean.add(all, size);
        store->update(all, true);
        const std::vector<float> mean = heardMean.mean();
        SphinxFollower *chosen = nullptr;
        for (SphinxFollower *f : {following, catchingUp})
            if (f && !chosen && distance(mean, f->mean()) <= followingDrift)
                chosen = f;
        for (auto &f : m_followers)
            if (f.get() != chosen)
                f->drop();
        std::optional<QString> followed = chosen ? chosen->finish(run.cancelled) : std::nullopt;
        following = catchingUp = nullptr;
        if (followed) {
            text = piece(*followed, false);
        } else if (!run.cancelled) {
            if (live) {
                ps_end_utt(m_decoder);
                live = false;
            }
            // With no words shown yet (all of a file came at once) the pass shows them as it
            // goes; words already shown stay until the final ones replace them all at once.
            const bool showSteps = partial.isEmpty();
            text = piece(wholePass(std::move(all), [&](const QString &words) {
                             if (showSteps)
                                 tell(piece(words, false));
                             return !run.cancelled;
                         }),
                         false);
        }
    }
    dropFollowers();
    if (!run.cancelled) {
        if (!text.isEmpty())
            postResult(self, {text, true});
        else if (!partial.isEmpty())
            postResult(self, {QString(), false}); // no words after all: the interim text goes
    }
    // The live search's own end comes after the words: no one waits for it.
    if (live)
        ps_end_utt(m_decoder);
}

std::shared_ptr<SpeechEngine> &SpeechEngine::shared()
{
    // Kept to the end of the process: its thread may be loading the model as the application
    // quits (seconds of a processor, which cannot be broken off), and the process's end must not
    // wait for it. Runs are cancelled with their canvas before that.
    static auto *engine = new std::shared_ptr<SpeechEngine>(std::make_shared<SphinxEngine>());
    return *engine;
}

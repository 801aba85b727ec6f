#include "SphinxFollower.h"

#include <cmn.h>
#include <feat.h>
#include <pocketsphinx.h>

#include <algorithm>
#include <array>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

void CepstrumStore::update(const std::vector<float> &cepstra, bool finished)
{
    std::lock_guard lock(m_mutex);
    const std::size_t whole = cepstra.size() - cepstra.size() % m_size;
    if (whole > m_cepstra.size())
        m_cepstra.insert(m_cepstra.end(), cepstra.begin() + std::ptrdiff_t(m_cepstra.size()),
                         cepstra.begin() + std::ptrdiff_t(whole));
    m_finished = m_finished || finished;
}

std::size_t CepstrumStore::frames() const
{
    std::lock_guard lock(m_mutex);
    return m_cepstra.size() / m_size;
}

bool CepstrumStore::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

void CepstrumStore::copy(std::size_t from, std::size_t count, std::vector<float> &out) const
{
    std::lock_guard lock(m_mutex);
    out.assign(m_cepstra.begin() + std::ptrdiff_t(from * m_size),
               m_cepstra.begin() + std::ptrdiff_t((from + count) * m_size));
}

SphinxFollower::SphinxFollower(QList<QByteArray> arguments) : m_arguments(std::move(arguments))
{
    m_arguments << "-fwdflat" << "no";
    m_thread = std::thread([this] { work(); });
}

SphinxFollower::~SphinxFollower()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
    if (m_decoder)
        ps_free(m_decoder);
}

void SphinxFollower::load()
{
    {
        std::lock_guard lock(m_mutex);
        m_unloadAsked = false;
        if (m_loadAsked)
            return;
        m_loadAsked = true;
    }
    m_wake.notify_all();
}

void SphinxFollower::unload()
{
    {
        std::lock_guard lock(m_mutex);
        m_unloadAsked = true;
    }
    m_wake.notify_all();
}

bool SphinxFollower::ready() const
{
    std::lock_guard lock(m_mutex);
    return m_loaded && m_decoder;
}

void SphinxFollower::begin(std::shared_ptr<CepstrumStore> store, std::vector<float> mean)
{
    std::unique_lock lock(m_mutex);
    if (m_running) {
        m_dropAsked = true;
        m_wake.notify_all();
        m_done.wait(lock, [this] { return !m_running; });
    }
    m_store = std::move(store);
    m_mean = std::move(mean);
    m_fed = 0;
    m_words.clear();
    m_dropAsked = m_finishAsked = m_finished = false;
    m_running = true;
    m_wake.notify_all();
}

void SphinxFollower::more()
{
    std::lock_guard lock(m_mutex);
    m_wake.notify_all();
}

std::vector<float> SphinxFollower::mean() const
{
    std::lock_guard lock(m_mutex);
    return m_mean;
}

std::size_t SphinxFollower::fed() const
{
    std::lock_guard lock(m_mutex);
    return m_fed;
}

QString SphinxFollower::words() const
{
    std::lock_guard lock(m_mutex);
    return m_words;
}

void SphinxFollower::drop()
{
    std::lock_guard lock(m_mutex);
    if (m_running) {
        m_dropAsked = true;
        m_wake.notify_all();
    }
}

std::optional<QString> SphinxFollower::finish(const std::atomic<bool> &cancelled)
{
    std::unique_lock lock(m_mutex);
    if (!m_running)
        return std::nullopt;
    m_finishAsked = true;
    m_wake.notify_all();
    // A cancel comes from another thread without telling this one: it is looked for every 10 ms.
    while (m_running) {
        if (cancelled) {
            m_dropAsked = true;
            m_wake.notify_all();
            return std::nullopt;
        }
        m_done.wait_for(lock, std::chrono::milliseconds(10));
    }
    if (!m_finished)
        return std::nullopt;
    return m_words;
}

bool SphinxFollower::hasWork() const
{
    return m_dropAsked || !m_inUtterance || m_store->frames() > m_fed
           || (m_finishAsked && m_store->isFinished());
}

void SphinxFollower::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] {
            return m_quit || (m_loadAsked && !m_loaded) || (m_unloadAsked && !m_running) || (m_running && hasWork());
        });
        if (m_quit)
            return;
        if (m_unloadAsked && !m_running) {
            m_unloadAsked = false;
            m_loadAsked = m_loaded = false;
            ps_decoder_t *decoder = std::exchange(m_decoder, nullptr);
            lock.unlock();
            if (decoder)
                ps_free(decoder);
#ifdef __GLIBC__
            // The model's many small pieces, freed, go back to the system.
            malloc_trim(0);
#endif
            lock.lock();
            continue;
        }
        if (m_loadAsked && !m_loaded) {
            lock.unlock();
            std::vector<char *> argv;
            for (const QByteArray &a : m_arguments)
                argv.push_back(const_cast<char *>(a.constData()));
            ps_decoder_t *decoder = nullptr;
            if (cmd_ln_t *config = cmd_ln_parse_r(nullptr, ps_args(), int32(argv.size()), argv.data(), TRUE)) {
                decoder = ps_init(config);
                cmd_ln_free_r(config); // the decoder keeps its own reference
            }
            lock.lock();
            m_decoder = decoder;
            m_loaded = true;
            continue;
        }
        step(lock);
    }
}

void SphinxFollower::step(std::unique_lock<std::mutex> &lock)
{
    auto stop = [&](bool finished, QString words) {
        m_inUtterance = false;
        m_running = false;
        m_finished = finished;
        m_words = std::move(words);
        m_store.reset();
        m_done.notify_all();
    };
    if (m_dropAsked) {
        if (m_inUtterance) {
            lock.unlock();
            ps_end_utt(m_decoder);
            lock.lock();
        }
        stop(false, QString());
        return;
    }
    if (!m_inUtterance) {
        // The pass normalises the cepstra itself, with its fixed mean.
        ps_start_stream(m_decoder);
        if (feat_t *feat = ps_get_feat(m_decoder))
            feat->cmn = CMN_NONE;
        if (ps_start_utt(m_decoder) != 0) {
            stop(false, QString());
            return;
        }
        m_inUtterance = true;
    }
    const std::size_t available = m_store->frames();
    if (available > m_fed) {
        // Fifty frames at a time at most, so that a drop is seen soon.
        const std::size_t count = std::min<std::size_t>(available - m_fed, 50);
        std::vector<float> frames;
        m_store->copy(m_fed, count, frames);
        lock.unlock();
        feed(frames, count);
        const char *hyp = ps_get_hyp(m_decoder, nullptr);
        QString words = QString::fromUtf8(hyp ? hyp : "");
        lock.lock();
        m_fed += count;
        m_words = std::move(words);
        return;
    }
    if (m_finishAsked && m_store->isFinished()) {
        lock.unlock();
        // Taken a few frames at a time, the decoder keeps its last frames back for their dynamic
        // features until more come; the last frame repeated past the end lets them through, as
        // the decoder does for a whole sound in one call.
        if (feat_t *feat = ps_get_feat(m_decoder); feat && m_fed > 0) {
            std::vector<float> last;
            m_store->copy(m_fed - 1, 1, last);
            for (int32 i = 0; i < feat_window_size(feat); ++i)
                feed(last, 1);
        }
        ps_end_utt(m_decoder);
        const char *hyp = ps_get_hyp(m_decoder, nullptr);
        QString words = QString::fromUtf8(hyp ? hyp : "");
        lock.lock();
        stop(true, std::move(words));
    }
}

void SphinxFollower::feed(const std::vector<float> &frames, std::size_t count)
{
    // m_mean is only written by `begin`, while no pass runs.
    const std::size_t size = m_mean.size();
    // Without the flat pass the decoder keeps few frames' features, and with the phone loop's
    // lookahead (which has the search a few frames behind the newest) it finds no words at all
    // when given more than 7 frames a call; it gives the words of the sound in one call when
    // given 7 or fewer. The lookahead is worth keeping: without it the first pass got 9 fewer of
    // 259 synthetic words right.
    constexpr std::size_t stepFrames = 5;
    std::vector<mfcc_t> block(stepFrames * size);
    std::array<mfcc_t *, stepFrames> rows{};
    for (std::size_t at = 0; at < count; at += stepFrames) {
        const std::size_t n = std::min(stepFrames, count - at);
        for (std::size_t f = 0; f < n; ++f) {
            rows[f] = block.data() + f * size;
            for (std::size_t k = 0; k < size; ++k)
                rows[f][k] = frames[(at + f) * size + k] - m_mean[k];
        }
        ps_process_cep(m_decoder, rows.data(), int32(n), FALSE, FALSE);
    }
}

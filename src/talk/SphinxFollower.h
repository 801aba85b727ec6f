#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct ps_decoder_s;

// The cepstra of one run as they are made, shared by the run's worker, which adds them, and the
// followers that decode them.
class CepstrumStore {
public:
    explicit CepstrumStore(int size) : m_size(std::size_t(size)) {}

    std::size_t size() const { return m_size; }
    // Adds the frames of `cepstra` past those added before; `finished` when they are all.
    void update(const std::vector<float> &cepstra, bool finished = false);
    std::size_t frames() const;
    bool isFinished() const;
    // Frames [from, from + count) into `out`.
    void copy(std::size_t from, std::size_t count, std::vector<float> &out) const;

private:
    const std::size_t m_size;
    mutable std::mutex m_mutex;
    std::vector<float> m_cepstra;
    bool m_finished = false;
};

// A whole pass over a run's sound that follows it as it comes, on a decoder and thread of its own:
// it decodes the store's cepstra less a fixed cepstral mean, a few frames at a time, as they arrive.
// Its decoder has the engine's models with the search's first pass and best path only: the flat
// second pass would go over the whole sound again at the end, after the key is released (0.2 s
// for 6.5 s of speech). Over whole files that pass got 1 fewer of 71 recorded words right, as many
// of 259 synthetic ones, and 3 more of the tests' 54 synthetic words (sentences too short to be
// followed). A decoder is about 90 MB; the two load when a hold first lasts a second and stay.
// Two of them let a pass that starts again with a newer mean catch up on its own thread while the
// other goes on following.
class SphinxFollower {
public:
    explicit SphinxFollower(QList<QByteArray> arguments);
    ~SphinxFollower();

    // Loads the decoder on the follower's thread, once; `ready` when it has.
    void load();
    bool ready() const;
    // Frees the decoder (about 90 MB) on the follower's thread once no pass runs; a later `load`
    // loads it again.
    void unload();

    // Begins a pass over `store` less `mean`, after any pass before has been dropped.
    void begin(std::shared_ptr<CepstrumStore> store, std::vector<float> mean);
    // Wakes the pass for frames just added to its store.
    void more();
    // The mean of the pass begun last.
    std::vector<float> mean() const;
    // Frames the pass has decoded, and its words so far.
    std::size_t fed() const;
    QString words() const;
    // Drops the pass, without waiting for it.
    void drop();
    // Once the store is finished: the pass's words over all its frames, waited for; none if no
    // pass runs, or `cancelled` became true on the way (the pass is dropped then).
    std::optional<QString> finish(const std::atomic<bool> &cancelled);

private:
    void work();
    bool hasWork() const;
    void step(std::unique_lock<std::mutex> &lock);
    void feed(const std::vector<float> &frames, std::size_t count);

    QList<QByteArray> m_arguments;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    bool m_loadAsked = false;
    bool m_loaded = false;
    bool m_unloadAsked = false;
    bool m_quit = false;
    // The pass: its store and mean (set by `begin`, read on the thread), what it has done, and what
    // it was asked.
    std::shared_ptr<CepstrumStore> m_store;
    std::vector<float> m_mean;
    bool m_running = false;
    bool m_inUtterance = false;
    bool m_dropAsked = false;
    bool m_finishAsked = false;
    bool m_finished = false;
    std::size_t m_fed = 0;
    QString m_words;
    // Set and cleared on the thread, under the mutex; used there while a pass runs:
    ps_decoder_s *m_decoder = nullptr;
};

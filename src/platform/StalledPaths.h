#pragma once
#include <QString>

#include <memory>

// Places other programs keep files in (icon folders, application folders, a mount that stops
// answering) where a read may hang: every read there is noted while it lasts, and once one has
// lasted longer than stallMs the place counts as stalled, so that later reads pass it over at
// once instead of hanging beside it. It counts again as soon as that read ends. Any thread.
namespace StalledPaths {

constexpr int stallMs = 2000;

// Held while a read in `area` lasts (a folder, a file, or the root of a search path under which
// the read goes): a null attempt when the area is stalled, and then nothing is to be read there.
class Attempt
{
public:
    explicit Attempt(const QString &area);
    ~Attempt();
    Attempt(const Attempt &) = delete;
    Attempt &operator=(const Attempt &) = delete;
    explicit operator bool() const { return m_started >= 0; }

private:
    QString m_area;
    qint64 m_started = -1;
};

// Whether a read in area has lasted past stallMs and not ended yet.
bool stalled(const QString &area);
// How many reads are past stallMs now (tests, benchmarks).
int stalledReads();

} // namespace StalledPaths

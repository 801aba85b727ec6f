/*
 * Works on the history folder of one BenchApp home, two folders above its log folder. entries()
 * lists the entry folders that hold canvas.json, oldest first; keep() copies them to history-kept,
 * and restore() brings the history back to that set. fill() drives the running application with
 * synthetic keys and drags through capture() until the history holds enough entries. Each capture
 * picks a seeded area, draws an arrow on the canvas and closes it with Escape. waitForMore() polls
 * size() for growth.
 */
#include "UserHistory.h"

#include "BenchApp.h"
#include "ShotBackdrop.h"
#include "XTestInput.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <functional>
#include <random>

namespace {
constexpr uint32_t XK_Shift_L = 0xffe1, XK_Control_L = 0xffe3, XK_2 = 0x32, XK_Escape = 0xff1b;

// Polls until the test holds, at most timeoutMs.
bool waitUntil(const std::function<bool()> &test, int timeoutMs)
{
    // waitFor gives a negative value on timeout.
    return ShotBackdrop::waitFor(test, timeoutMs) >= 0;
}
} // namespace

UserHistory::UserHistory(const BenchApp &app) : m_home(QDir(app.logDir() + QStringLiteral("/../..")).absolutePath()) {}

QString UserHistory::folder() const
{
    return m_home + QStringLiteral("/XDG_DATA_HOME/Vellum/History");
}

QStringList UserHistory::entries() const
{
    QList<QFileInfo> found;
    for (const QFileInfo &info : QDir(folder()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QFileInfo canvas(info.filePath() + QStringLiteral("/canvas.json"));
        if (canvas.exists())
            found << canvas;
    }
    // Oldest first by canvas.json's modification time; std::sort keeps no particular order among
    // equal times.
    std::sort(found.begin(), found.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() < b.lastModified(); });
    QStringList out;
    for (const QFileInfo &canvas : std::as_const(found))
        out << canvas.path();
    return out;
}

namespace {
// Recursive and includes hidden files; copied files get their source's modification time, so
// entries() orders the copies as it ordered the originals. QFile::copy does not overwrite an
// existing target.
void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &info : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = to + QLatin1Char('/') + info.fileName();
        if (info.isDir())
            copyFolder(info.filePath(), target);
        else if (QFile::copy(info.filePath(), target))
            QFile(target).setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
    }
}
} // namespace

void UserHistory::keep() const
{
    const QString kept = m_home + QStringLiteral("/history-kept");
    // Cleared first, so entries removed since the last keep() do not come back.
    QDir(kept).removeRecursively();
    QDir().mkpath(kept);
    for (const QString &entry : entries())
        copyFolder(entry, kept + QLatin1Char('/') + QFileInfo(entry).fileName());
}

void UserHistory::restore() const
{
    const QString kept = m_home + QStringLiteral("/history-kept");
    const QStringList keptNames = QDir(kept).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Removes any folder, hidden ones too, whose name was not kept; kept entries still present are
    // left as they are.
    for (const QFileInfo &info : QDir(folder()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (!keptNames.contains(info.fileName()))
            QDir(info.filePath()).removeRecursively();
    }
    // Put together beside the history and moved into it whole, as the application saves.
    const QString aside = m_home + QStringLiteral("/history-restoring");
    for (const QString &name : keptNames) {
        if (QFileInfo::exists(folder() + QLatin1Char('/') + name))
            continue;
        // Clears leftovers of an earlier restore whose rename did not happen.
        QDir(aside).removeRecursively();
        copyFolder(kept + QLatin1Char('/') + name, aside);
        QDir().rename(aside, folder() + QLatin1Char('/') + name);
    }
}

bool UserHistory::waitForMore(int than) const
{
    return waitUntil([&] { return size() > than; }, 3000);
}

bool UserHistory::fill(int count, XTestInput &input)
{
    // Enough entries already: true without any capture.
    if (size() >= count)
        return true;
    ShotBackdrop screen(ShotBackdrop::Look::busy);
    if (!screen.isValid())
        return false;
    // The first capture a second after the start, as a user's.
    QThread::msleep(1000);
    // Ends only when size() reaches count or a capture fails.
    for (int i = 0; size() < count; ++i) {
        screen.repaint();
        if (!capture(i, input, screen))
            return false;
    }
    return true;
}

bool UserHistory::capture(int index, XTestInput &input, ShotBackdrop &screen)
{
    const QSize size = screen.screenSize();
    const int w = size.width(), h = size.height();
    // Areas of many sizes, from a word to most of the screen, wherever on it.
    std::mt19937 random(uint32_t(index) * 7919u + 17u);
    const double share = std::uniform_real_distribution<double>(0.12, 0.8)(random);
    const QSize wanted(std::max(80, int(w * share)),
                       std::max(60, int(h * share * std::uniform_real_distribution<double>(0.5, 1.2)(random))));
    // Example on 1920 x 1080 with share 0.5 and factor 1.1: wanted is 960 x 594, which fits, and x
    // is drawn from 20 to 940.
    const QSize fits(std::min(wanted.width(), w - 40), std::min(wanted.height(), h - 40));
    // Keeps the area at least 20 px inside each screen edge.
    const QPoint at(20 + int(random() % uint32_t(w - 40 - fits.width() + 1)),
                    20 + int(random() % uint32_t(h - 40 - fits.height() + 1)));
    const QRect area(at, fits);
    const int before = entries().size();

    input.setPace(30);
    input.chord({XK_Control_L, XK_Shift_L}, XK_2);
    // The drag goes ahead even if the dim was not seen within 3 s.
    waitUntil([&] { return screen.dimmed(); }, 3000);
    QThread::msleep(100);
    input.setPace(15);
    input.drag(area.topLeft(), area.bottomRight(), 12);
    // A managed window at the area's middle shows the canvas opened.
    if (waitUntil([&] { return screen.managedAt(area.center()); }, 5000)) {
        // An arrow across the middle of the shot, as a user marks what the capture is about.
        QThread::msleep(250);
        const QPoint from = area.center() - QPoint(area.width() / 5, area.height() / 5);
        input.drag(from, area.center() + QPoint(area.width() / 6, area.height() / 8), 8);
        QThread::msleep(150);
    }
    // Escape ends the arrow's selection first, then closes the canvas, which saves its page.
    bool closed = false;
    // Up to four presses, waiting 600 ms after the first two and 2 s after the others.
    for (int i = 0; i < 4 && !closed; ++i) {
        input.chord({}, XK_Escape);
        closed = waitUntil([&] { return !screen.managedAt(area.center()) && !screen.dimmed(); }, i < 2 ? 600 : 2000);
    }
    // Counts as saved only when the canvas closed and a new entry appeared within 3 s.
    const bool saved = closed && waitForMore(before);
    QThread::msleep(150);
    return saved;
}

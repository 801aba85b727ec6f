#include "Autopilot.h"

#include "Chain.h"
#include "Detail.h"
#include "RunFolder.h"
#include "platform/FileWrites.h"

#include "app/ChromeViews.h"
#include "app/PreferenceReaders.h"
#include "app/SelfCheckFlag.h"
#include "capture/OverlayPool.h"
#include "export/SamplePicture.h"
#include "history/Recents.h"
#include "platform/Preferences.h"
#include "platform/TaskbarPolicy.h"
#include "platform/UnseenWindows.h"

#include <QDir>
#include <QFile>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace Autopilot {
namespace {
QString runFolder;
int failed = 0;
int made = 0;
int notMade = 0;

void writeOut(const QString &line)
{
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Ends the process with the status the summary printed. The history's queue is drained first
// (its writes are the run's history); the canvases that are still open are not torn down, so a
// fault in a teardown cannot turn a passed run into a death by a signal.
void leave(int status)
{
    Recents::queue().sync([] {});
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}
} // namespace

bool isRunning() { return SelfCheckFlag::isSet(); }
QString folder() { return runFolder; }
int failures() { return failed; }
int checksMade() { return made; }
int checksNotMade() { return notMade; }

QList<QPointer<QObject>> &keepAlive()
{
    static QList<QPointer<QObject>> kept;
    return kept;
}

std::function<void(const QString &)> &sink()
{
    static std::function<void(const QString &)> out = writeOut;
    return out;
}

std::function<void(int)> &exitProcess()
{
    static std::function<void(int)> out = leave;
    return out;
}

std::function<QImage()> &stagedPicture()
{
    static std::function<QImage()> draw = [] { return samplePicture(2880, 1800, 0); };
    return draw;
}

void say(const QString &line)
{
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
}

void resetForTesting()
{
    failed = 0;
    made = 0;
    notMade = 0;
    runFolder.clear();
}

void setFolderForTesting(const QString &path)
{
    runFolder = path;
}

void check(const QString &sentence, bool ok, const std::function<QString()> &detail)
{
    ++made;
    if (ok) {
        sink()(QStringLiteral("ok   ") + sentence);
        return;
    }
    ++failed;
    sink()(QStringLiteral("FAIL ") + sentence + QStringLiteral("  ") + (detail ? detail() : QString()));
}

bool Room::missing() const
{
    return needed.width() > has.width() || needed.height() > has.height();
}

QString Room::text() const
{
    // Whole points, the room needed rounded up and the room there is down: a side that lacks room
    // still reads so.
    const auto up = [](QSizeF s) { return QSizeF(std::ceil(s.width()), std::ceil(s.height())); };
    const auto down = [](QSizeF s) { return QSizeF(std::floor(s.width()), std::floor(s.height())); };
    return what + QStringLiteral(" needs ") + Detail::text(up(needed)) + QStringLiteral(" pt, there are ")
           + Detail::text(down(has)) + QStringLiteral(" pt");
}

void notChecked(const QString &sentence, const Room &room)
{
    if (!room.missing()) {
        check(sentence, false, [&] { return QStringLiteral("passed over though the room is there: ") + room.text(); });
        return;
    }
    ++notMade;
    sink()(QStringLiteral("skip ") + sentence + QStringLiteral("  not checked: ") + room.text());
}

void stageFailed(const QString &sentence, const QString &detail)
{
    check(sentence, false, [&detail] { return detail; });
    finish();
}

void finish()
{
    const int status = failed == 0 ? 0 : 1;
    if (notMade > 0)
        sink()(QStringLiteral("     %1 checks made, %2 not made for want of room on this screen").arg(made).arg(notMade));
    sink()(failed == 0 ? QStringLiteral("all checks passed") : QStringLiteral("%1 checks FAILED").arg(failed));
    exitProcess()(status);
}

void notInThisBuild(const QString &name)
{
    sink()(QStringLiteral("     not in this build: ") + name);
}

void writePicture(const QByteArray &png, const QString &name)
{
    writePicture(png, name, runFolder);
}

void writePicture(QWidget *view, const QString &name, const QString &folder)
{
    writePicture(view ? pngSnapshot(view) : QByteArray(), name, folder);
}

void writePicture(const QByteArray &png, const QString &name, const QString &folder)
{
    const QString file = name + QStringLiteral(".png");
    if (png.isEmpty()) {
        sink()(QStringLiteral("could not make ") + file);
        return;
    }
    QString error;
    if (!FileWrites::replaceAtomically(QDir(folder).filePath(file), png, &error))
        sink()(QStringLiteral("could not write ") + file + QStringLiteral(": ") + error);
}

void writePicture(QWidget *view, const QString &name)
{
    writePicture(view ? pngSnapshot(view) : QByteArray(), name);
}

void run(const QString &path)
{
    SelfCheckFlag::set(true);
    runFolder = path;
    // Every line reaches the reader as it is printed, also through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The run's preferences live in memory: nothing it writes reaches the user's file.
    if (!Preferences::shared().inMemoryScope())
        Preferences::shared().useMemoryScope();
    // Nothing of the run is listed where taskbars look: every window it shows skips them.
    TaskbarPolicy::setPolicy(ActivationPolicy::accessory);
    // The run's windows are drawn and read as on the screen, but never shown on it: not even
    // beneath the user's windows, where a desktop without a window of its own shows its
    // background.
    UnseenWindows::keepAllOffScreen();
    // The run's canvases open in their overlays' own windows: no canvas window is made ahead and
    // mapped beneath a capture's overlays (a window the window manager has just let go, mapped
    // again at once, can lose the states it carries to the manager's clean-up).
    OverlayPool::shared().enabled = false;

    const QImage staged = stagedPicture()();
    if (staged.isNull()) {
        say(QStringLiteral("self-check: the staged picture of 2880 × 1800 pixels could not be drawn"));
        exitProcess()(1);
        return;
    }
    if (!RunFolder::prepare(path)) {
        say(QStringLiteral("self-check: %1 was not made by a self-check; choose another folder").arg(path));
        exitProcess()(1);
        return;
    }
    // Every history read and write of the process goes to the folder's own history, emptied
    // first; a failure to delete it is ignored.
    const QString history = QDir(path).absoluteFilePath(QStringLiteral("history"));
    Recents::setFolderOverride(history);
    Recents::removeAll();

    Preferences &prefs = Prefs::store();
    prefs.setValue(QStringLiteral("history.paused"), false);
    prefs.setValue(QStringLiteral("style.color"), 0);
    prefs.setValue(QStringLiteral("style.size"), 2);
    Prefs::rememberFont(QStringLiteral("Menlo-Bold"));

    Handover start;
    start.picture = staged;
    start.folder = path;
    Chain::go(1, start);
}

} // namespace Autopilot

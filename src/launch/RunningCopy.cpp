#include "RunningCopy.h"

#include "launch/QuitRefusal.h"
#include "launch/SingleInstance.h"
#include "launch/ToolkitPlatform.h"
#include "launch/UnfinishedWork.h"
#include "platform/DisplayReach.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

bool RunningCopy::hasEnded(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // "pid (name) S ...": the name may hold spaces and parentheses, the state follows the last ")".
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.size() > close + 2 && line.at(close + 2) == 'Z';
}

int RunningCopy::quit(int waitSeconds)
{
    const CopyOnDisplay copy = CopyOnDisplay::findEarly(SingleInstance::socketPath());
    if (copy.state == CopyOnDisplay::State::none) {
        // A display that cannot be opened hides the mark of any copy there: nothing can be said.
        if (ToolkitPlatform::needsDisplay(qEnvironmentVariable("QT_QPA_PLATFORM")))
            if (const std::optional<QString> problem = DisplayReach::problem()) {
                std::fprintf(stderr, "Quillet\u2122 cannot be asked to quit: %s.\n", qPrintable(*problem));
                return 1;
            }
        return 0;
    }
    const pid_t pid = pid_t(copy.pid);
    if (pid <= 0) {
        std::fprintf(stderr, "%s\n", qPrintable(copy.why));
        return 1;
    }
    std::printf("Quillet\u2122 is running on this display (process %d): asking it to quit; it saves an open canvas first.\n",
                int(pid));
    std::fflush(stdout);
    const QDateTime asked = QDateTime::currentDateTimeUtc();
    if (::kill(pid, SIGTERM) != 0 && errno != ESRCH) {
        std::fprintf(stderr, "Quillet\u2122 (process %d) could not be asked to quit: quit it from its tray menu.\n",
                     int(pid));
        return 1;
    }
    // A copy that finishes a picture the user asked for before it quits is waited for as long as
    // that takes (its note of the work names it); the limit counts only the rest of the time.
    const timespec step{0, 50'000'000};
    bool told = false;
    for (int i = 0; i < waitSeconds * 20;) {
        if (hasEnded(pid))
            return 0;
        // A copy whose open canvas cannot be saved stays, with it: said at once, with the reason.
        if (const std::optional<QuitRefusal::Record> refused = QuitRefusal::read(qint64(pid));
            refused && refused->at >= asked) {
            std::fprintf(stderr,
                         "Quillet\u2122 (process %d) did not quit: its open canvas could not be saved (%s). Make room "
                         "and ask again, or ask again within a minute to quit without saving it.\n",
                         int(pid), qPrintable(refused->why));
            return 1;
        }
        const std::optional<UnfinishedWork::Record> note = UnfinishedWork::read(qint64(pid));
        if (note) {
            if (!told) {
                std::printf("It is finishing %s first, and quits once that is done. (To quit it at once, choose "
                            "Quit in its menu, then Quit Now.)\n",
                            qPrintable(UnfinishedWork::listed(note->pieces)));
                std::fflush(stdout);
                told = true;
            }
        } else {
            ++i;
        }
        ::nanosleep(&step, nullptr);
    }
    if (hasEnded(pid))
        return 0;
    std::fprintf(stderr, "Quillet\u2122 (process %d) has not quit within %d seconds: quit it from its tray menu, "
                         "or end the process.\n", int(pid), waitSeconds);
    return 1;
}

#include "launch/XConnectionLoss.h"

#include "app/ActivityLog.h"
#include "capture/CaptureSession.h"
#include "history/Recents.h"
#include "launch/UnfinishedWork.h"
#include "platform/AskedWork.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cstdio>

namespace XConnectionLoss {
namespace {
QtMessageHandler before = nullptr;
std::atomic<bool> handled{false};

void watch(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && isLoss(message)) {
        const QCoreApplication *app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread() && !handled.exchange(true))
            saveBeforeTheEnd(message);
    }
    if (before)
        before(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}
} // namespace

void install()
{
    static const bool once = [] {
        before = qInstallMessageHandler(watch);
        return true;
    }();
    Q_UNUSED(once);
}

bool isLoss(const QString &message)
{
    return message.startsWith(QLatin1String("The X11 connection broke"));
}

void saveBeforeTheEnd(const QString &message)
{
    activityLog(QStringLiteral("quit: the X server went away (%1); the open canvas is saved before the process ends")
                    .arg(message));
    // Only the files are touched: nothing here talks to the X server, which is gone. What the user
    // asked for that is still being made cannot be finished now: the next start says so.
    if (AskedWork::pending() > 0)
        UnfinishedWork::keep(QStringLiteral("the display's end"), QDateTime::currentDateTime());
    if (CaptureSession *session = CaptureSession::currentSession())
        session->autosave(true);
    Recents::queue().sync([] {});
    activityLog(QStringLiteral("quit: ended with the X connection"));
}

} // namespace XConnectionLoss

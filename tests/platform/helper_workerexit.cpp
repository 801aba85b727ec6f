// Ends its event loop with code 3 while a job of a pool runs on: "drop" starts it on the lowered
// picture pool (a job nobody will use, sleeping 60 s), "wait" on a pool waited for at exit (a job
// of 1 s that writes the file named second once done, with a second job queued behind it).
#include "platform/WorkerPriority.h"

#include <QCoreApplication>
#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const bool drop = args.at(1) == QLatin1String("drop");
    const QString done = args.at(2);
    QSemaphore started;
    QThreadPool *pool = drop ? WorkerPriority::pool() : WorkerPriority::processPool("kept work", 1);
    pool->start([&started, drop, done] {
        started.release();
        QThread::sleep(drop ? 60 : 1);
        QFile file(done);
        (void)file.open(QIODevice::WriteOnly);
    });
    // A job queued behind it (the kept pool has one thread) is never started.
    if (!drop) {
        pool->start([done] {
            QFile file(done + QStringLiteral(".queued"));
            (void)file.open(QIODevice::WriteOnly);
        });
    }
    started.acquire();
    QTimer::singleShot(0, &app, [] { QCoreApplication::exit(3); });
    return WorkerPriority::exitCode(app.exec());
}

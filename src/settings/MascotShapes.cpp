/*
 * Reads the ten melt pictures and works out the clickable region and each stage's covered pixels,
 * once per process, on a thread of Qt's pool behind one shared future. picture() takes its image
 * from that result only once the future has finished and otherwise reads the file itself, so it
 * never waits for the pool.
 */
#include "MascotShapes.h"

#include "HeaderWindow.h"

#include <QImage>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace MascotShapes {

namespace {
QImage read(int stage)
{
    return QImage(QStringLiteral(":/WelcomeQuill/melt-%1.png").arg(stage))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
} // namespace

Shapes make()
{
    Shapes shapes;
    for (int stage = 0; stage < 10; ++stage)
        shapes.pictures << read(stage);
    shapes.clickable = HeaderWindow::opaqueRegion(shapes.pictures, into, margin);
    for (const QImage &picture : std::as_const(shapes.pictures))
        shapes.stages << HeaderWindow::opaquePixels(picture, into);
    return shapes;
}

QImage picture(int stage)
{
    const QFuture<Shapes> made = ahead();
    // isFinished() is checked first because result() on an unfinished future blocks until the
    // pool's work is done; a stage outside 0…9 falls through to read().
    if (made.isFinished() && stage >= 0 && stage < made.result().pictures.size())
        return made.result().pictures.at(stage);
    return read(stage);
}

QFuture<Shapes> ahead()
{
    // A function-local static is built once, and the language makes that thread-safe, so only the
    // first call queues the work.
    static const QFuture<Shapes> future = [] {
        // Shared so that the pool's task keeps the promise alive after this lambda has returned.
        auto promise = std::make_shared<QPromise<Shapes>>();
        QFuture<Shapes> answer = promise->future();
        // Started before the task is queued, so the future counts as running from the first call
        // on.
        promise->start();
        QThreadPool::globalInstance()->start([promise] {
            promise->addResult(make());
            promise->finish();
        });
        return answer;
    }();
    return future;
}

} // namespace MascotShapes

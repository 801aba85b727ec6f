/*
 * Keeps the drawings the user waits on. Each Counted puts its own address in a shared table with
 * its progress while it lives, and least() reads the smallest value there. An AskedDrawing passes
 * its progress to a SlowSign, posting each whole-percent change to the application object's
 * thread.
 */
#include "export/AskedDrawing.h"

#include "capture/SlowSign.h"

#include <QCoreApplication>
#include <QHash>

#include <mutex>

namespace {
// Guards the table returned by underway(); every read and write takes it.
std::mutex lock;
// Each counted drawing under way with its progress.
QHash<const void *, double> &underway()
{
    static QHash<const void *, double> all;
    return all;
}
void tell(const void *drawing, double done)
{
    std::lock_guard hold(lock);
    underway().insert(drawing, done);
}
} // namespace

AskedDrawing::AskedDrawing(std::shared_ptr<SlowSign> sign)
    : m_sign(std::move(sign))
    , m_listening([this](double done) {
        // Only whole-percent changes pass: 0.427 and 0.429 are both 42, so the second is dropped.
        // Starting at -1 lets the first report, at 0, through.
        if (!m_sign || int(done * 100) == m_percent)
            return;
        m_percent = int(done * 100);
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [sign = m_sign, done] { sign->progress(done); }, Qt::QueuedConnection);
    })
{
}

QString AskedDrawing::signText()
{
    return QStringLiteral("Preparing the picture…");
}

std::shared_ptr<SlowSign> AskedDrawing::startSign()
{
    return SlowSign::start(signText(), QCoreApplication::instance());
}

void AskedDrawing::finish(const std::shared_ptr<SlowSign> &sign)
{
    if (!sign)
        return;
    // Without an application instance the sign is left as it is.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [sign] { sign->finish(); }, Qt::QueuedConnection);
}

AskedDrawing::Counted::Counted()
    : m_listening([this, before = PageDrawingProgress::listener()](double done) {
        tell(this, done);
        if (before)
            before(done);
    })
{
    // Registered at 0 straight away, so least() reports 0 before the first progress arrives.
    tell(this, 0);
}

AskedDrawing::Counted::~Counted()
{
    std::lock_guard hold(lock);
    underway().remove(this);
}

std::optional<double> AskedDrawing::least()
{
    std::lock_guard hold(lock);
    // An empty table leaves this empty, so the result is nullopt.
    std::optional<double> least;
    for (const double done : std::as_const(underway()))
        if (!least || done < *least)
            least = done;
    return least;
}

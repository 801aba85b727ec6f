#include "canvas/ChromeLayer.h"

#include "platform/PaintInOnePiece.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QPainter>
#include <QThreadPool>
#include <QWaitCondition>

namespace {
// The picture is laid over the document in runs of pieces this size that hold any pixel.
constexpr int pieceWidth = 64;
constexpr int pieceHeight = 16;
// How long a paint waits for a picture its job is painting before it paints a copy itself. A job
// takes well under a millisecond of a processor.
constexpr std::chrono::microseconds lateAfter{2000};

QColor black(double alpha)
{
    return QColor::fromRgbF(0, 0, 0, float(alpha));
}

QColor tinted(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

void paintGrip(QPainter &p, const ChromeLayer::Grip &g, const QColor &accent)
{
    const double r = g.radius;
    const QPointF c = g.point;
    // A soft shadow all round, then the white dot and its border.
    p.setPen(Qt::NoPen);
    for (int i = 3; i >= 1; --i) {
        p.setBrush(black(0.32 / 4));
        const double s = r + ChromeLayer::shadowRadius * i / 3;
        p.drawEllipse(c, s, s);
    }
    p.setBrush(Qt::white);
    const double width = g.strong ? 1.5 : 0.75;
    p.setPen(QPen(g.strong ? tinted(accent, 1) : black(0.4), width));
    p.drawEllipse(c, r - width / 2, r - width / 2);
}

// A path of its own, with its bounds worked out: painting a path makes and keeps a converted form
// of it in the data copies share, so two threads must never paint one path's data, and bounds
// looked up later only read.
std::optional<QPainterPath> unshared(const std::optional<QPainterPath> &path)
{
    if (!path || path->elementCount() == 0)
        return path;
    QPainterPath own = *path;
    const QPainterPath::Element first = own.elementAt(0);
    own.setElementPositionAt(0, first.x, first.y);
    own.controlPointRect();
    own.boundingRect();
    return own;
}

// Whether any pixel of rect (within the picture) is not clear.
bool holdsPixels(const QImage &picture, const QRect &rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(picture.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (line[x])
                return true;
        }
    }
    return false;
}
} // namespace

// One picture of one scene: painted by whichever comes first, the pool job or the paint that
// needs it; the other waits for it or leaves.
struct ChromeLayer::Picture
{
    explicit Picture(const Scene &of) : scene(of)
    {
        for (std::optional<QPainterPath> *path : {&scene.exportBox, &scene.cropBorder, &scene.textBox, &scene.textHover,
                                                   &scene.selectionOutline, &scene.marquee})
            *path = unshared(*path);
    }

    Scene scene;
    QMutex lock;
    QWaitCondition madeNow;
    bool started = false;
    bool made = false;
    QImage pixels;        // device pixels; null when nothing is drawn
    QPoint origin;        // the device pixel of its top left
    QList<QRect> runs;    // the parts of it that hold pixels, in its own pixels
    std::function<void()> onMaking;

    // Takes the painting on, unless another has.
    bool take()
    {
        QMutexLocker hold(&lock);
        return !std::exchange(started, true);
    }

    void make()
    {
        if (onMaking)
            onMaking();
        const QRect area = scene.device.mapRect(scene.reach()).toAlignedRect().adjusted(-1, -1, 1, 1)
                           & scene.device.mapRect(scene.bounds).toAlignedRect();
        QImage out;
        QList<QRect> held;
        if (!area.isEmpty()) {
            out = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
            out.fill(Qt::transparent);
            {
                QPainter p(&out);
                p.setTransform(scene.device * QTransform::fromTranslate(-area.x(), -area.y()));
                ChromeLayer::paint(p, scene);
            }
            for (int top = 0; top < out.height(); top += pieceHeight) {
                QRect run;
                for (int left = 0; left < out.width(); left += pieceWidth) {
                    const QRect piece = QRect(left, top, pieceWidth, pieceHeight) & out.rect();
                    if (holdsPixels(out, piece)) {
                        run = run.isNull() ? piece : run.united(piece);
                    } else if (!run.isNull()) {
                        held << run;
                        run = QRect();
                    }
                }
                if (!run.isNull())
                    held << run;
            }
        }
        QMutexLocker hold(&lock);
        pixels = out;
        origin = area.topLeft();
        runs = held;
        made = true;
        madeNow.wakeAll();
    }

    // Whether it was made by the time given.
    bool waitUntilMade(QDeadlineTimer until)
    {
        QMutexLocker hold(&lock);
        while (!made) {
            if (!madeNow.wait(&lock, until))
                return made;
        }
        return true;
    }
};

ChromeLayer::ChromeLayer() = default;

// A job still running holds its picture itself; one not started finds it gone.
ChromeLayer::~ChromeLayer() = default;

QRectF ChromeLayer::Scene::reach() const
{
    QRectF r;
    const auto add = [&r](const std::optional<QPainterPath> &path, double width) {
        if (path)
            r = r.united(path->controlPointRect().adjusted(-width, -width, width, width));
    };
    add(exportBox, 1);
    add(cropBorder, 1);
    add(textBox, 3);
    add(textHover, 1);
    add(selectionOutline, 1.5);
    add(marquee, 1);
    for (const Grip &g : grips) {
        const double s = g.radius + ChromeLayer::shadowRadius + 1;
        r = r.united(QRectF(g.point - QPointF(s, s), QSizeF(2 * s, 2 * s)));
    }
    if (trash)
        r = r.united(*trash);
    if (grip)
        r = r.united(*grip);
    if (r.isEmpty())
        return {};
    r.translate(shake);
    r = r.intersected(bounds);
    return canvasArea.isNull() ? r : r.intersected(canvasArea);
}

void ChromeLayer::paint(QPainter &p, const Scene &scene)
{
    p.setRenderHint(QPainter::Antialiasing);
    if (!scene.canvasArea.isNull())
        p.setClipRect(scene.canvasArea);
    p.translate(scene.shake);
    p.setBrush(Qt::NoBrush);
    if (scene.exportBox) {
        QPen pen(black(0.28), 1);
        pen.setDashPattern({5, 4});
        p.setPen(pen);
        p.drawPath(*scene.exportBox);
    }
    if (scene.cropBorder) {
        p.setPen(QPen(black(0.22), 1));
        p.drawPath(*scene.cropBorder);
    }
    if (scene.textBox) {
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.5f), 3));
        p.drawPath(*scene.textBox);
        p.setPen(QPen(black(0.16), 1));
        p.setBrush(black(0.025));
        p.drawPath(*scene.textBox);
    }
    if (scene.textHover) {
        p.setPen(QPen(tinted(scene.accent, 0.45), 1));
        p.setBrush(tinted(scene.accent, 0.07));
        p.drawPath(*scene.textHover);
    }
    p.setBrush(Qt::NoBrush);
    if (scene.selectionOutline) {
        p.setPen(QPen(tinted(scene.accent, 0.85), 1.5));
        p.drawPath(*scene.selectionOutline);
    }
    if (scene.marquee) {
        p.setBrush(tinted(scene.accent, 0.08));
        p.setPen(QPen(tinted(scene.accent, 0.8), 1));
        p.drawPath(*scene.marquee);
    }
    for (const Grip &g : scene.grips)
        paintGrip(p, g, scene.accent);
    if (scene.trash && !scene.trashIcon.isNull())
        p.drawImage(*scene.trash, scene.trashIcon);
    if (scene.grip && !scene.gripIcon.isNull())
        p.drawImage(*scene.grip, scene.gripIcon);
}

std::shared_ptr<ChromeLayer::Picture> ChromeLayer::newPicture(const Scene &scene) const
{
    auto picture = std::make_shared<Picture>(scene);
    picture->onMaking = m_onMaking;
    return picture;
}

void ChromeLayer::prepare(const Scene &scene)
{
    if (m_picture && m_picture->scene == scene)
        return;
    auto picture = newPicture(scene);
    m_picture = picture;
    ++m_made;
    // Queued when no pool thread is free: the paint that needs it first paints it itself. A
    // picture of aids changed again meanwhile is left unpainted.
    QThreadPool::globalInstance()->start([wanted = std::weak_ptr<Picture>(picture)] {
        const std::shared_ptr<Picture> picture = wanted.lock();
        if (picture && picture->take())
            picture->make();
    });
}

void ChromeLayer::draw(QPainter &p, const Scene &scene)
{
    if (!m_picture || !(m_picture->scene == scene)) {
        m_picture = newPicture(scene);
        ++m_made;
        ++m_unforeseen;
    }
    std::shared_ptr<Picture> picture = m_picture;
    // Painted here when no job has taken it: on a free pool thread all the same, so that the
    // engine does not hand it out in pieces.
    if (picture->take()) {
        PaintInOnePiece::run([&picture] { picture->make(); });
    } else if (!picture->waitUntilMade(QDeadlineTimer(lateAfter, Qt::PreciseTimer))) {
        // The job has begun it but is late: on a busy machine its thread can wait for a
        // processor for tens of milliseconds, behind a lowered worker that holds the one it was
        // woken on. A copy is painted here, the same way; a thread woken now is given one at
        // once. The job's picture is left to it and dropped when it is done.
        picture = newPicture(scene);
        picture->take();
        m_picture = picture;
        ++m_repainted;
        PaintInOnePiece::run([&picture] { picture->make(); });
    }
    if (picture->pixels.isNull() || picture->runs.isEmpty())
        return;
    PaintInOnePiece::layOver(p, picture->pixels, picture->origin, picture->runs);
}

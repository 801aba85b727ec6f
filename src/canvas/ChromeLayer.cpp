#include "canvas/ChromeLayer.h"

#include "platform/PaintInOnePiece.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QPainter>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <new>

namespace {
// The picture is laid over the document in runs of pieces this size that hold any pixel.
constexpr int pieceWidth = 64;
constexpr int pieceHeight = 16;
// How long a paint waits for a picture its job is painting before it paints a copy itself. A job
// takes a millisecond or two of a processor; one taken off its processor waits a scheduler tick
// (4 ms at 250 Hz) or more for it again.
constexpr std::chrono::microseconds lateAfter{4000};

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

// Memory pictures are painted in, handed from each picture to the next. A page of fresh memory
// costs a fault into the kernel at its first touch: several microseconds each on a virtual
// machine, so a picture of a few megabytes in fresh memory took longer to fill than to paint,
// and pictures come and go as often as the aids change. It is as large as the chrome, so that any
// picture fits; only the pages painted in are ever touched.
struct ChromeLayer::Room
{
    // Null when the memory cannot be had.
    static std::unique_ptr<Room> of(qsizetype pixels)
    {
        auto room = std::make_unique<Room>();
        room->memory.reset(new (std::nothrow) quint32[size_t(pixels)]);
        room->capacity = pixels;
        return room->memory ? std::move(room) : nullptr;
    }
    qsizetype capacity = 0;
    std::unique_ptr<quint32[]> memory;
};

// One room kept aside for a picture that cannot take its forerunner's: that one is still being
// painted by a late job, which gives its room here when it is done.
struct ChromeLayer::SpareRoom
{
    QMutex lock;
    std::unique_ptr<Room> room;
    std::atomic<int> made = 0; // rooms made for the layer's pictures
};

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

    ~Picture()
    {
        if (!room || !spare)
            return;
        QMutexLocker hold(&spare->lock);
        if (!spare->room)
            spare->room = std::move(room);
    }

    Scene scene;
    QMutex lock;
    QWaitCondition madeNow;
    bool started = false;
    bool made = false;
    QImage pixels;        // device pixels; null when nothing is drawn
    QPoint origin;        // the device pixel of its top left
    QList<QRect> runs;    // the parts of it that hold pixels, in its own pixels
    std::unique_ptr<Room> room; // what pixels are painted in; only its painter touches it
    std::shared_ptr<SpareRoom> spare;
    std::function<void()> onMaking;
    bool late = false; // a paint found its job late (only the paints' thread touches it)

    // Takes the painting on, unless another has.
    bool take()
    {
        QMutexLocker hold(&lock);
        return !std::exchange(started, true);
    }

    // Its room, for the picture that replaces it, unless it is being painted: it is never painted
    // after this, and shows nothing.
    std::unique_ptr<Room> giveUpRoom()
    {
        QMutexLocker hold(&lock);
        if (started && !made)
            return {};
        started = true;
        pixels = QImage();
        runs.clear();
        return std::move(room);
    }

    void make()
    {
        if (onMaking)
            onMaking();
        const QRect whole = scene.device.mapRect(scene.bounds).toAlignedRect();
        const QRect area = scene.device.mapRect(scene.reach()).toAlignedRect().adjusted(-1, -1, 1, 1) & whole;
        QImage out;
        QList<QRect> held;
        if (!area.isEmpty()) {
            const qsizetype needed = qsizetype(area.width()) * area.height();
            if (!room || room->capacity < needed) {
                room = Room::of(std::max(needed, qsizetype(whole.width()) * whole.height()));
                if (!room)
                    room = Room::of(needed);
                if (room && spare)
                    ++spare->made;
            }
            // With no memory to be had nothing is drawn, as with a picture that could not be made.
            if (room)
                out = QImage(reinterpret_cast<uchar *>(room->memory.get()), area.width(), area.height(),
                             qsizetype(area.width()) * 4, QImage::Format_ARGB32_Premultiplied);
        }
        if (!out.isNull()) {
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

ChromeLayer::ChromeLayer() : m_spare(std::make_shared<SpareRoom>()) {}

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
    // Within what the painter is clipped to already (a repaint's region); the engine takes that as
    // the whole clip on a painter that has none.
    if (!scene.canvasArea.isNull())
        p.setClipRect(scene.canvasArea, Qt::IntersectClip);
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
        // The outline of many marks (every mark of a large page selected) is stroked a rectangle
        // at a time: stroked whole, its tens of thousands of crossing edges held the painter (and
        // the canvas waiting for it) for minutes.
        constexpr int fewElements = 4096;
        if (scene.selectionOutline->elementCount() <= fewElements) {
            p.drawPath(*scene.selectionOutline);
        } else {
            for (const QPolygonF &rect : scene.selectionOutline->toSubpathPolygons())
                p.drawPolygon(rect);
        }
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

std::shared_ptr<ChromeLayer::Picture> ChromeLayer::newPicture(const Scene &scene)
{
    auto picture = std::make_shared<Picture>(scene);
    picture->onMaking = m_onMaking;
    picture->spare = m_spare;
    // The picture it replaces shows no more: its room is taken unless a job paints in it.
    if (m_picture)
        picture->room = m_picture->giveUpRoom();
    if (!picture->room) {
        QMutexLocker hold(&m_spare->lock);
        picture->room = std::move(m_spare->room);
    }
    return picture;
}

int ChromeLayer::roomsMade() const
{
    return m_spare->made;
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
    } else if (!picture->waitUntilMade(QDeadlineTimer(picture->late ? std::chrono::microseconds(0) : lateAfter,
                                                      Qt::PreciseTimer))) {
        // The job has begun it but is late: on a busy machine its thread can wait for a
        // processor for tens of milliseconds, behind a lowered worker that holds the one it was
        // woken on. The aids are painted straight over the document instead, the same way, with
        // no picture and so no memory of their own: a picture needs fresh memory while its
        // forerunner's is being painted in, and on a virtual machine filling that took longer
        // than the painting. A later paint of the same scene does not wait for the job again.
        picture->late = true;
        ++m_paintedStraight;
        PaintInOnePiece::run([&p, &scene] {
            p.save();
            p.setTransform(scene.device);
            ChromeLayer::paint(p, scene);
            p.restore();
        });
        return;
    }
    if (picture->pixels.isNull() || picture->runs.isEmpty())
        return;
    PaintInOnePiece::layOver(p, picture->pixels, picture->origin, picture->runs);
}

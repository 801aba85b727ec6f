#include "canvas/ShotItems.h"

#include "canvas/DocumentView.h"
#include "canvas/SmoothShrink.h"
#include "platform/ClipRects.h"
#include "platform/WorkerPriority.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QThreadPool>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {
// At fewer device pixels per picture pixel than this the picture is shown smaller.
constexpr double shrinkBelow = 1 - 1e-6;
} // namespace

ShotClipItem::ShotClipItem(const QRectF &rect, QGraphicsItem *parent) : QGraphicsItem(parent), m_rect(rect)
{
    setFlag(QGraphicsItem::ItemClipsChildrenToShape);
}

void ShotClipItem::setRect(const QRectF &rect)
{
    if (rect == m_rect)
        return;
    prepareGeometryChange();
    m_rect = rect;
}

QPainterPath ShotClipItem::shape() const
{
    QPainterPath path;
    path.addRect(m_rect);
    return path;
}

ShotPictureItem::ShotPictureItem(const QImage &image, const QRectF &frame, QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , m_image(image)
    , m_frame(frame)
{
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
}

ShotPictureItem::~ShotPictureItem()
{
    m_alive->store(false);
    delete m_fader;
}

void ShotPictureItem::setImage(const QImage &image, bool smooth, bool fade)
{
    delete m_fader;
    m_previous = QImage();
    if (fade && !m_image.isNull() && !image.isNull()) {
        m_previous = m_image;
        m_previousSmooth = m_smooth;
        m_fade = 0;
        auto *fader = new QVariantAnimation;
        fader->setStartValue(0.0);
        fader->setEndValue(1.0);
        fader->setDuration(fadeMs);
        connect(fader, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_fade = v.toDouble();
            update();
        });
        connect(fader, &QVariantAnimation::finished, this, [this] {
            m_previous = QImage();
            m_fade = 1;
            update();
        });
        m_fader = fader;
        fader->start(QAbstractAnimation::DeleteWhenStopped);
    }
    m_image = image;
    m_smooth = smooth;
    m_shrunk = QImage();
    m_standIn = QImage();
    m_wanted = QSize();
    ++m_generation;
    update();
}

void ShotPictureItem::setStandIn(const QImage &small)
{
    if (small.isNull() || m_image.isNull() || !m_shrunk.isNull())
        return;
    m_standIn = small;
    update();
}

void ShotPictureItem::setFrame(const QRectF &frame)
{
    if (frame == m_frame)
        return;
    prepareGeometryChange();
    m_frame = frame;
}

QSize ShotPictureItem::shownSize(double devicePerPixel) const
{
    return m_image.isNull() ? m_image.size() : shownSize(m_image.size(), devicePerPixel);
}

QSize ShotPictureItem::shownSize(QSize picture, double devicePerPixel)
{
    if (!(devicePerPixel < shrinkBelow))
        return picture;
    return {std::max(1, int(std::lround(picture.width() * devicePerPixel))),
            std::max(1, int(std::lround(picture.height() * devicePerPixel)))};
}

void ShotPictureItem::makeShrunk()
{
    if (m_making || m_wanted.isEmpty() || m_shrunk.size() == m_wanted)
        return;
    m_making = true;
    QPointer<ShotPictureItem> self(this);
    const quint64 generation = m_generation;
    WorkerPriority::pool()->start([self, generation, image = m_image, size = m_wanted, alive = m_alive] {
        WorkerPriority::lowerThisThread();
        // A picture no longer shown by the time a worker comes to it (its page was left at once)
        // is not shrunk.
        if (!alive->load())
            return;
        // Each pixel of the copy is a weighted mean of the picture's pixels under it.
        const QImage copy = SmoothShrink::shrunk(image, size);
        QMetaObject::invokeMethod(qApp, [self, generation, copy] {
            if (!self)
                return;
            self->m_making = false;
            if (generation == self->m_generation) {
                self->m_shrunk = copy;
                self->m_standIn = QImage();
                ++self->m_copiesMade;
                if (auto *document = qobject_cast<DocumentView *>(self->scene()))
                    document->keepShrunkCopy(self->m_image.cacheKey(), copy);
                self->update();
            }
            // The zoom (or the picture) may have changed meanwhile.
            self->makeShrunk();
        });
    });
}

const QImage &ShotPictureItem::meanwhile()
{
    const qint64 shown = qint64(m_wanted.width()) * m_wanted.height();
    if (shown <= 0 || qint64(m_image.width()) * m_image.height() <= standInAbove * shown)
        return m_image;
    if (m_standIn.isNull()) {
        QSize size = m_wanted;
        if (shown > standInPixels)
            size = (m_wanted * std::sqrt(double(standInPixels) / double(shown))).expandedTo(QSize(1, 1));
        m_standIn = SmoothShrink::sampled(m_image, size);
        ++m_standInsMade;
    }
    return m_standIn.isNull() ? m_image : m_standIn;
}

// A shot is repainted where it was and where it is now: a region of several rectangles, through
// which a picture would be blended span by span, each few dozen rows handed to Qt's painting
// threads and waited for. It is drawn once per rectangle instead: a plain copy at rest.
void ShotPictureItem::draw(QPainter *painter, const QRectF &target, const QImage &image, bool smooth)
{
    const double sx = image.width() / m_frame.width(), sy = image.height() / m_frame.height();
    const QRectF source((target.left() - m_frame.left()) * sx, (target.top() - m_frame.top()) * sy,
                        target.width() * sx, target.height() * sy);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    ClipRects::forEachRect(*painter, target, [&] { painter->drawImage(target, image, source); });
}

bool ShotPictureItem::drawShrunk(QPainter *painter, const QRectF &exposed)
{
    const QTransform &t = painter->deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0)
        return false;
    // The copy's pixels lie on whole device pixels from the frame's rounded top-left corner on.
    const QRectF frameOnDevice = t.mapRect(m_frame);
    const QPoint origin(int(std::lround(frameOnDevice.left())), int(std::lround(frameOnDevice.top())));
    const QRect part = t.mapRect(exposed).toAlignedRect().translated(-origin) & m_shrunk.rect();
    if (part.isEmpty())
        return true;
    const QRectF target = t.inverted().mapRect(QRectF(part.translated(origin)));
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Drawn in device pixels, moved by the origin alone: the raster engine copies the rows as
    // they are. Through the scale of the painter (the screen's, the view's) the same pixels went
    // through its scaling copy, about three times slower for a screen-sized shot.
    const QTransform world = painter->worldTransform();
    const QTransform onDevice =
        QTransform::fromTranslate(origin.x(), origin.y()) * (world.inverted() * t).inverted();
    ClipRects::forEachRect(*painter, target, [&] {
        painter->setWorldTransform(onDevice);
        painter->drawImage(QPointF(part.topLeft()), m_shrunk, QRectF(part));
        painter->setWorldTransform(world);
    });
    return true;
}

void ShotPictureItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    if (m_image.isNull() || m_frame.isEmpty())
        return;
    // Only the exposed part of the frame, taken from the matching part of the picture.
    const QRectF target = option->exposedRect.intersected(m_frame);
    if (target.isEmpty())
        return;
    const QTransform &t = painter->deviceTransform();
    const double deviceScale = std::sqrt(std::abs(t.determinant()));
    const double devicePerPixel = deviceScale * m_frame.width() / m_image.width();
    const bool shrinks = devicePerPixel < shrinkBelow;
    if (!m_previous.isNull()) {
        draw(painter, target, m_previous, m_previousSmooth || shrinks);
        painter->setOpacity(painter->opacity() * m_fade);
    }
    if (!shrinks) {
        draw(painter, target, m_image, m_smooth);
        return;
    }
    m_wanted = shownSize(devicePerPixel);
    // A copy of that size made for this picture before (on an earlier showing of its page).
    if (m_shrunk.size() != m_wanted && !m_making) {
        if (auto *document = qobject_cast<DocumentView *>(scene())) {
            if (const QImage kept = document->shrunkCopy(m_image.cacheKey(), m_wanted); !kept.isNull()) {
                m_shrunk = kept;
                m_standIn = QImage();
            }
        }
    }
    if (m_shrunk.size() == m_wanted && drawShrunk(painter, target))
        return;
    makeShrunk();
    // Meanwhile: linear filtering from the copy of another zoom level, else from the picture or
    // its stand-in. A stand-in at least the size shown (a small copy made on a worker) is drawn
    // without filtering: filtering it on the way down would hand the drawing to Qt's painting
    // threads and wait for them, for a picture shown only until its copy comes.
    const QImage &shown = m_shrunk.isNull() ? meanwhile() : m_shrunk;
    const bool largeStandIn = &shown == &m_standIn && m_standIn.width() >= m_wanted.width()
        && m_standIn.height() >= m_wanted.height();
    draw(painter, target, shown, !largeStandIn);
}

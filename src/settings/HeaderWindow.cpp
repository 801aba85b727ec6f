#include "HeaderWindow.h"

#include "platform/Compositing.h"
#include "platform/WindowFrame.h"
#include "platform/WorkArea.h"
#include "platform/linux/X11WindowState.h"

#include <QMouseEvent>

#include <algorithm>
#include <limits>

HeaderWindow::HeaderWindow(QQmlEngine *engine, QWindow *parent, QSize size, int inset, int rise)
    : QQuickView(engine, nullptr), m_parent(parent), m_inset(inset), m_rise(rise)
{
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus
             | Qt::NoDropShadowWindowHint);
    setTransientParent(parent);
    setColor(Qt::transparent);
    setResizeMode(QQuickView::SizeRootObjectToView);
    resize(size);
    setMinimumSize(size);
    setMaximumSize(size);
    if (parent) {
        // It comes back when the parent moves to where it has room again.
        connect(parent, &QWindow::xChanged, this, [this] { if (m_riding) place(); });
        connect(parent, &QWindow::yChanged, this, [this] { if (m_riding) place(); });
        connect(parent, &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible) {
                m_riding = false;
                hide();
            }
        });
    }
}

QRect HeaderWindow::placement() const
{
    if (!m_parent)
        return geometry();
    QRect frame = m_parent->frameGeometry();
    // Until the window manager has framed the parent (its first show), Qt knows no frame: the
    // title bar and the left border the manager puts on are counted from the start.
    if (frame == m_parent->geometry() && !(m_parent->flags() & Qt::FramelessWindowHint)) {
        frame.setTop(frame.top() - qRound(WindowFrame::titleBarHeight(m_parent->screen())));
        frame.setLeft(frame.left() - qRound(WindowFrame::extents(m_parent->screen()).left()));
    }
    // Where the parent stands too high for the whole mascot above it, the mascot has no place:
    // higher it would go under a panel or off the screen, lower it would cover the parent's
    // title and controls.
    const QRect visible = WorkArea::of(m_parent->screen());
    const int top = frame.top() - m_rise;
    if (!visible.isEmpty() && top < visible.top())
        return {};
    return QRect(QPoint(frame.left() + m_inset, top), size());
}

QRegion HeaderWindow::opaqueRegion(const QList<QImage> &pictures, const QRect &into, int margin)
{
    // In bands a few points high: each band from the leftmost to the rightmost pixel that any
    // picture draws on there, and a margin around.
    constexpr int band = 4;
    QList<std::pair<int, int>> spans(into.height() / band + 1, {std::numeric_limits<int>::max(), -1});
    for (const QImage &picture : pictures) {
        if (picture.isNull())
            continue;
        const QImage fitted = picture.scaled(into.size(), Qt::KeepAspectRatio, Qt::FastTransformation)
                                  .convertToFormat(QImage::Format_ARGB32);
        const QPoint at = into.topLeft() + QPoint((into.width() - fitted.width()) / 2, (into.height() - fitted.height()) / 2);
        for (int y = 0; y < fitted.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(fitted.constScanLine(y));
            auto &span = spans[(at.y() - into.top() + y) / band];
            for (int x = 0; x < fitted.width(); ++x) {
                if (qAlpha(line[x]) == 0)
                    continue;
                span.first = std::min(span.first, at.x() + x);
                span.second = std::max(span.second, at.x() + x);
            }
        }
    }
    QRegion region;
    for (qsizetype i = 0; i < spans.size(); ++i) {
        if (spans[i].second >= spans[i].first)
            region += QRect(QPoint(spans[i].first, into.top() + int(i) * band), QPoint(spans[i].second, into.top() + int(i) * band + band - 1))
                          .adjusted(-margin, -margin, margin, margin);
    }
    return region;
}

QRegion HeaderWindow::opaquePixels(const QImage &picture, const QRect &into)
{
    if (picture.isNull())
        return {};
    const QImage fitted = picture.scaled(into.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32);
    const QPoint at = into.topLeft() + QPoint((into.width() - fitted.width()) / 2, (into.height() - fitted.height()) / 2);
    // Runs of covered points, line by line; equal runs on consecutive lines are one rectangle.
    QRegion region;
    QList<QRect> open;
    for (int y = 0; y <= fitted.height(); ++y) {
        QList<QRect> runs;
        if (y < fitted.height()) {
            const auto *line = reinterpret_cast<const QRgb *>(fitted.constScanLine(y));
            for (int x = 0; x < fitted.width();) {
                if (qAlpha(line[x]) < 128) {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < fitted.width() && qAlpha(line[x]) >= 128)
                    ++x;
                runs << QRect(at.x() + start, at.y() + y, x - start, 1);
            }
        }
        QList<QRect> still;
        for (const QRect &r : std::as_const(open)) {
            const auto same = std::find_if(runs.begin(), runs.end(), [&r](const QRect &n) {
                return n.left() == r.left() && n.width() == r.width();
            });
            if (same != runs.end()) {
                still << r.adjusted(0, 0, 0, 1);
                runs.erase(same);
            } else {
                region += r;
            }
        }
        open = still + runs;
    }
    return region;
}

void HeaderWindow::setShape(const QRegion &shape)
{
    m_shape = shape;
    applyShape();
}

void HeaderWindow::setPlainShape(const QRegion &shape)
{
    m_plainShape = shape;
    applyShape();
}

QRegion HeaderWindow::shownShape() const
{
    return m_plainShape.isEmpty() || Compositing::isActive() ? m_shape : m_plainShape;
}

void HeaderWindow::applyShape()
{
    const QRegion shape = shownShape();
    if (shape == m_applied)
        return;
    m_applied = shape;
    setMask(shape);
}

void HeaderWindow::place()
{
    // With a compositing manager the window is see-through around the picture; without one it
    // is cut to the picture's pixels. It stays away only where it has no place.
    m_riding = true;
    const QRect at = placement();
    if (at.isEmpty()) {
        hide();
        return;
    }
    applyShape();
    setGeometry(at);
    if (!isVisible()) {
        // A part of the settings window: no entry of its own in a taskbar or a pager.
        create();
        X11WindowState::setSkipTaskbar(this, true);
        showNormal();
    }
}

void HeaderWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_dragged = false;
    m_pressGlobal = event->globalPosition().toPoint();
    if (m_parent) {
        m_parentAtPress = m_parent->position();
        m_parent->requestActivate();
        m_parent->raise();
        raise();
    }
    event->accept();
}

void HeaderWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || !m_parent)
        return;
    const QPoint delta = event->globalPosition().toPoint() - m_pressGlobal;
    if (!m_dragged && delta.manhattanLength() < 3)
        return;
    m_dragged = true;
    m_parent->setPosition(m_parentAtPress + delta);
    event->accept();
}

void HeaderWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (!m_dragged && onClick)
        onClick();
    event->accept();
}

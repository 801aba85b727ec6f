/*
 * Answers what part of each screen windows may use, and fits window rectangles into it. A single
 * shared instance asks a replaceable Source (the X11 one unless a test installs another) for each
 * screen's visible frame and clips it to the screen. setSource forwards the source's change
 * callback to changed(), so listeners hear whenever an answer may differ. The static helpers are
 * pure geometry: fittingSize shrinks a content size, centredInside and keepInside place its frame,
 * and Strut::fromValues with freeArea turns raw strut values into a monitor's free rectangle.
 */
#include "platform/WorkArea.h"

#include "platform/linux/X11WorkArea.h"

#include <QScreen>

#include <algorithm>

WorkArea::WorkArea()
{
    setSource(nullptr);
}

WorkArea &WorkArea::shared()
{
    // Made with new and never deleted; the constructor installs the X11 source.
    static WorkArea *area = new WorkArea;
    return *area;
}

QRect WorkArea::of(const QScreen *screen)
{
    return shared().visibleFrame(screen);
}

QRect WorkArea::visibleFrame(const QScreen *screen)
{
    if (!screen)
        return {};
    const QRect whole = screen->geometry();
    // The intersection keeps any answer inside the screen; an empty result (nothing known, or
    // nothing left free) gives the whole screen.
    const QRect free = m_source->visibleFrame(screen) & whole;
    return free.isEmpty() ? whole : free;
}

QRect WorkArea::keepInside(QRect frame, const QRect &visible)
{
    if (visible.isEmpty())
        return frame;
    // min before max: a frame wider than visible ends with its left on visible's left. Example:
    // visible 0..99, frame width 120 at left 30: min(30, -20) is -20, max(-20, 0) is 0.
    frame.moveLeft(std::max(std::min(frame.left(), visible.right() - frame.width() + 1), visible.left()));
    frame.moveTop(std::max(std::min(frame.top(), visible.bottom() - frame.height() + 1), visible.top()));
    return frame;
}

QSize WorkArea::fittingSize(QSize wanted, const QMargins &frame, const QRect &visible, QSize least)
{
    if (visible.isEmpty())
        return wanted;
    const QSize room(visible.width() - frame.left() - frame.right(), visible.height() - frame.top() - frame.bottom());
    // least is first bounded by wanted, so it never grows a window past what it wants. Example:
    // wanted 800x600, frame top 30, visible 1024x500: room 1024x470, result 800x470.
    return wanted.boundedTo(room).expandedTo(least.boundedTo(wanted));
}

QRect WorkArea::centredInside(QSize wanted, const QMargins &frame, const QRect &visible, QSize least)
{
    const QSize size = fittingSize(wanted, frame, visible, least);
    QRect outer(QPoint(), size.grownBy(frame));
    if (!visible.isEmpty())
        outer.moveCenter(visible.center());
    outer = keepInside(outer, visible);
    return outer.marginsRemoved(frame);
}

void WorkArea::setSource(std::unique_ptr<Source> source)
{
    // A null source puts the X11 one back.
    m_source = source ? std::move(source) : std::make_unique<X11WorkArea>();
    // The new source's answers may differ from the old one's, hence the emit right after.
    m_source->onChange = [this] { emit changed(); };
    emit changed();
}

std::optional<WorkArea::Strut> WorkArea::Strut::fromValues(const QList<quint32> &values, QSize rootSize)
{
    // The fields in the order of _NET_WM_STRUT_PARTIAL, each with whether it counts along the
    // root's width (else its height).
    static const std::pair<int Strut::*, bool> fields[12] = {
        {&Strut::left, true},         {&Strut::right, true},       {&Strut::top, false},
        {&Strut::bottom, false},      {&Strut::leftStartY, false}, {&Strut::leftEndY, false},
        {&Strut::rightStartY, false}, {&Strut::rightEndY, false},  {&Strut::topStartX, true},
        {&Strut::topEndX, true},      {&Strut::bottomStartX, true}, {&Strut::bottomEndX, true}};
    if (values.size() != 12 && values.size() != 4)
        return std::nullopt;
    Strut s;
    // _NET_WM_STRUT's bands run the whole length of their edge.
    s.leftEndY = s.rightEndY = rootSize.height() - 1;
    s.topEndX = s.bottomEndX = rootSize.width() - 1;
    // Values past the root (a negative one written as a cardinal too) are cut to it.
    for (qsizetype i = 0; i < values.size(); ++i) {
        // A negative written as a cardinal reads as a huge unsigned value and is cut to the root's
        // length; max with 0 keeps the bound non-negative.
        const int most = std::max(fields[i].second ? rootSize.width() : rootSize.height(), 0);
        s.*fields[i].first = int(std::min<quint32>(values[i], quint32(most)));
    }
    return s;
}

QRect WorkArea::freeArea(const QRect &monitor, QSize rootSize, const QList<Strut> &struts)
{
    // Edges as inclusive pixel rows and columns.
    int x0 = monitor.left(), x1 = monitor.right(), y0 = monitor.top(), y1 = monitor.bottom();
    const auto alongside = [](int start, int end, int from, int to) { return start <= end && start <= to && end >= from; };
    const auto on = [](int v, int from, int to) { return v >= from && v <= to; };
    for (const Strut &s : struts) {
        // A top band counts when its last reserved row (top - 1) lies on the monitor. Example:
        // monitor rows 0..1079, top 30: y0 becomes 30.
        if (s.top > 0 && alongside(s.topStartX, s.topEndX, monitor.left(), monitor.right())
            && on(s.top - 1, monitor.top(), monitor.bottom()) && s.top <= y1)
            y0 = std::max(y0, s.top);
        // The first reserved row at the bottom. Example: root height 2160, bottom 40: 2120, so a
        // monitor on rows 1080..2159 gets y1 = 2119.
        const int bottomEdge = rootSize.height() - s.bottom;
        if (s.bottom > 0 && alongside(s.bottomStartX, s.bottomEndX, monitor.left(), monitor.right())
            && on(bottomEdge, monitor.top(), monitor.bottom()) && bottomEdge > y0)
            y1 = std::min(y1, bottomEdge - 1);
        if (s.left > 0 && alongside(s.leftStartY, s.leftEndY, monitor.top(), monitor.bottom())
            && on(s.left - 1, monitor.left(), monitor.right()) && s.left <= x1)
            x0 = std::max(x0, s.left);
        const int rightEdge = rootSize.width() - s.right;
        if (s.right > 0 && alongside(s.rightStartY, s.rightEndY, monitor.top(), monitor.bottom())
            && on(rightEdge, monitor.left(), monitor.right()) && rightEdge > x0)
            x1 = std::min(x1, rightEdge - 1);
    }
    return QRect(QPoint(x0, y0), QPoint(x1, y1));
}

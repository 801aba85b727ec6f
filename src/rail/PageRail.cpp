#include "rail/PageRail.h"

#include "app/PreferenceReaders.h"
#include "app/StillPointer.h"
#include "platform/DevicePixelCopy.h"
#include "platform/ReduceMotion.h"
#include "platform/PlatformText.h"
#include "platform/Scheduler.h"
#include "rail/RailAnimator.h"
#include "rail/RailDocument.h"
#include "rail/RailEdge.h"
#include "rail/RailScrollBar.h"

#include <QApplication>
#include <QCursor>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QString pageHint = QStringLiteral("  (⌘↑ and ⌘↓ move between shots; ");
const QString pickHint = QStringLiteral("Shift-click picks several)");
const QString recentTip = QStringLiteral("Open this capture here to keep working on it (Shift-click picks several)");

} // namespace

PageRail::PageRail(QWidget *parent) : PageRail(Scheduler::system(), parent) {}

PageRail::PageRail(Scheduler &scheduler, QWidget *parent)
    : QWidget(parent), m_scheduler(scheduler), m_animator(std::make_unique<RailAnimator>(scheduler))
{
    shape = RailGrid::columns(184, 132, std::numeric_limits<double>::max());

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The rail's keys are the canvas's (it moves through the pages on the arrow keys): the
    // scroll area never takes the keyboard, neither by Tab nor by a click.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setVerticalScrollBar(new RailScrollBar);
    m_scroll->setStyleSheet(RailScrollBar::styleSheet());
    m_doc = new RailDocument;
    m_doc->rail = this;
    m_scroll->setWidget(m_doc);
    m_scroll->viewport()->installEventFilter(this);
    setCursor(Qt::ArrowCursor);
    // Cards that a scroll, a glide or a relayout moves under a still pointer take the hover look
    // from it and to it.
    StillPointer::follow(this, [this](QPoint global) { thumbsAt(global); });
}

PageRail::~PageRail()
{
    m_scheduler.cancel(m_wheelEnd);
    // The thumbnails are deleted after the rail's own members, and a thumbnail under the pointer
    // is told the pointer left it as it goes: none may call back into the rail by then.
    for (RailThumb *thumb : findChildren<RailThumb *>())
        thumb->rail = nullptr;
}

void PageRail::showEvent(QShowEvent *)
{
    // Ctrl+wheel over the grip beside the rail sizes the thumbnails too.
    if (QWidget *parent = parentWidget()) {
        for (RailEdge *edge : parent->findChildren<RailEdge *>(Qt::FindDirectChildrenOnly))
            takePinchesFrom(edge);
    }
}

namespace {
// The frosted panel's rounded ends, drawn once per width and pixel ratio for every rail: the rows
// between them are all alike, so a rail of any height is its top end, one row stretched, and its
// bottom end. A canvas opens with its rail shown; the panel's antialiased outline is not drawn
// again for it.
struct PanelEnds {
    QImage picture; // the top end, the row between, the bottom end
    int end = 0;    // pixel rows of each end
};

const PanelEnds &panelEnds(double width, double ratio)
{
    static PanelEnds drawn;
    constexpr double inset = 10, radius = 22;
    const int end = int(std::ceil((inset + radius + 2) * ratio));
    const QSize pixels(int(std::lround(width * ratio)), 2 * end + 1);
    if (drawn.picture.size() == pixels && drawn.picture.devicePixelRatio() == ratio)
        return drawn;
    drawn.end = end;
    drawn.picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    drawn.picture.setDevicePixelRatio(ratio);
    drawn.picture.fill(Qt::transparent);
    QPainter p(&drawn.picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(0, 0, width, pixels.height() / ratio).adjusted(inset, inset, -inset, -inset);
    // a frosted panel: light, slightly translucent, with a hairline edge
    p.setPen(QPen(QColor(255, 255, 255, 150), 1));
    p.setBrush(QColor(238, 238, 242, 218));
    p.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.setPen(QPen(QColor(0, 0, 0, 28), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(panel.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
    return drawn;
}
} // namespace

namespace {
// The whole panel at a rail's size: its ends and the row between stretched, put together once
// per size.
const QImage &wholePanel(QSize size, double ratio)
{
    static QImage panel;
    const QSize pixels = (QSizeF(size) * ratio).toSize();
    if (panel.size() == pixels && panel.devicePixelRatio() == ratio)
        return panel;
    const PanelEnds &ends = panelEnds(size.width(), ratio);
    const double w = size.width(), h = size.height(), end = ends.end / ratio;
    const double pixelWidth = ends.picture.width();
    panel = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    panel.setDevicePixelRatio(ratio);
    panel.fill(Qt::transparent);
    QPainter p(&panel);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (h < 2 * end) {
        p.drawImage(QRectF(0, 0, w, h), ends.picture);
    } else {
        p.drawImage(QRectF(0, 0, w, end), ends.picture, QRectF(0, 0, pixelWidth, ends.end));
        p.drawImage(QRectF(0, end, w, h - 2 * end), ends.picture, QRectF(0, ends.end, pixelWidth, 1));
        p.drawImage(QRectF(0, h - end, w, end), ends.picture, QRectF(0, ends.end + 1, pixelWidth, ends.end));
    }
    return panel;
}
} // namespace

// Shown with plain copies on every paint.
void PageRail::paintEvent(QPaintEvent *event)
{
    if (QRectF(rect()).adjusted(10, 10, -10, -10).isEmpty())
        return;
    const QImage &panel = wholePanel(size(), devicePixelRatioF());
    QPainter p(this);
    // What the event asks for is the rail less the thumbnails' rounded frame: a region of many
    // strips. Clipped to it, the panel would go through the painter's strip-by-strip path, which
    // hands every few dozen rows to another thread and waits for them all; clipped to one of its
    // rectangles at a time, each part is one plain copy.
    for (const QRect &part : event->region()) {
        p.setClipRect(part);
        DevicePixelCopy::draw(p, QPointF(0, 0), panel);
    }
}

void PageRail::warmUp(double pixelRatio, QSize content)
{
    // The stored width as the canvas will clamp it in a window of that size: a width of a million
    // points is no panel of a million points.
    const RailGrid::Shape shape = RailGrid::columns(Prefs::railWidth(), Prefs::railThumb(), content.width());
    const int height = std::clamp(content.height(), 1, 1 << 15);
    wholePanel(QSize(int(shape.width), height), pixelRatio);
    // The first page's card as the rail lays it out, drawn into the kept thumbnails; and an
    // earlier capture's label, whose font is loaded by it.
    const QList<double> heights{RailGrid::thumbHeight(shape.thumb, 0.62), RailGrid::thumbHeight(shape.thumb, 0.62)};
    const RailGrid::Frames grid = RailGrid::frames(heights, shape.columns, shape.width, shape.thumb);
    QWidget host;
    host.resize(int(shape.width), 400);
    const QStringList badges{QStringLiteral("1"), QStringLiteral("now")};
    for (int i = 0; i < 2; ++i) {
        RailThumb thumb(badges[i], &host);
        RailThumb::Look look;
        look.badge = badges[i];
        look.isCurrent = i == 0;
        thumb.apply(look, false);
        thumb.setCardFrame(grid.frames.value(i));
        QImage drawn(thumb.size() * pixelRatio, QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(pixelRatio);
        thumb.render(&drawn);
    }
}

void PageRail::resizeEvent(QResizeEvent *)
{
    const QRect inner = rect().adjusted(10, 10, -10, -10);
    m_scroll->setGeometry(inner.isValid() ? inner : QRect());
    if (inner.isValid()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, inner.width(), inner.height()), 22, 22);
        m_scroll->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    resizeDocument();
}

void PageRail::resizeDocument()
{
    const QSize vp = m_scroll->viewport()->size();
    m_doc->resize(vp.width(), int(std::ceil(std::max(m_docHeight, double(vp.height())))));
}

double PageRail::visibleTop() const
{
    return m_scroll->verticalScrollBar()->value();
}

void PageRail::scrollTo(double y)
{
    m_scroll->verticalScrollBar()->setValue(int(std::round(y)));
}

std::optional<double> PageRail::ratioFor(const Key &key) const
{
    const auto it = m_shapes.constFind(key);
    if (it == m_shapes.cend())
        return std::nullopt;
    return *it;
}

double PageRail::shapeRatio(const Key &key, const QImage &picture)
{
    const bool has = !picture.isNull() && picture.width() > 0;
    const double fresh = has ? std::max(double(picture.height()) / picture.width(), 0.5) : 0.62;
    const auto it = m_shapes.constFind(key);
    if (it != m_shapes.cend() && (!has || std::abs(fresh - *it) <= *it * 0.02))
        return *it;
    if (has)
        m_shapes.insert(key, fresh);
    return fresh;
}

QString PageRail::agoText(const QDateTime &date, const QDateTime &now)
{
    return AgoBadges::text(date, now);
}

QString PageRail::tipWords(const QString &text)
{
    if (const auto kept = m_tipWords.constFind(text); kept != m_tipWords.cend())
        return *kept;
    if (m_tipWords.size() >= 512)
        m_tipWords.clear();
    return *m_tipWords.insert(text, PlatformText::words(text));
}

void PageRail::reload(const QList<QImage> &pictures, const QList<Key> &keys, int current,
                      const QList<Recent> &recents, const QSet<int> &done,
                      const std::optional<QList<Row>> &rows)
{
    // The current page's card is kept in view when the current page changes, and when it was in
    // view before; a rail the user has scrolled away from it stays where it is.
    const std::optional<Key> currentBefore = currentKey();
    const RailThumb *currentThumb = currentBefore ? m_thumbs.value(*currentBefore) : nullptr;
    const bool currentWasInView = currentThumb && inView(currentThumb);

    m_count = int(pictures.size());
    QHash<QString, const Recent *> byId;
    for (const Recent &r : recents) {
        if (!byId.contains(r.id))
            byId.insert(r.id, &r);
    }
    QList<Row> shown;
    if (rows) {
        shown = *rows;
    } else {
        for (int i = 0; i < m_count; ++i)
            shown.append(Row::ofPage(i));
        for (const Recent &r : recents)
            shown.append(Row::ofRecent(r.id));
    }

    m_badges.begin(QDateTime::currentDateTimeUtc());
    QList<Entry> entries;
    QSet<Key> used;
    QHash<Key, double> remembered;
    for (const Row &row : shown) {
        Entry e;
        e.row = row;
        if (row.isPage()) {
            const int i = row.page;
            if (i < 0 || i >= m_count)
                continue;
            e.key = i < keys.size() ? keys.at(i) : QString::number(i);
            const QString n = QString::number(i + 1);
            const bool isDone = done.contains(i);
            e.look.badge = isDone ? QStringLiteral("✓ ") + n : n;
            e.look.picture = pictures.at(i);
            e.look.isCurrent = i == current;
            e.look.tip = tipWords(QStringLiteral("Shot ") + n + (isDone ? QStringLiteral(", done") : QString())
                                  + pageHint + pickHint);
        } else {
            const Recent *r = byId.value(row.recent);
            if (!r)
                continue;
            e.key = r->key;
            e.look.badge = m_badges.badge(r->id, r->date);
            e.look.picture = r->picture;
            e.look.tip = recentTip;
        }
        if (used.contains(e.key))
            e.key = e.key + QLatin1Char(' ') + QString::number(entries.size());
        used.insert(e.key);
        e.ratio = shapeRatio(e.key, e.look.picture);
        if (const auto kept = m_shapes.constFind(e.key); kept != m_shapes.cend())
            remembered.insert(e.key, *kept);
        entries.append(e);
    }
    m_shapes = remembered;

    QHash<Key, RailThumb *> thumbs;
    QList<RailThumb *> order;
    QSet<RailThumb *> fresh;
    QList<std::pair<int, RailThumb *>> pages;
    for (const Entry &e : std::as_const(entries)) {
        RailThumb *thumb = m_thumbs.value(e.key);
        if (!thumb) {
            thumb = new RailThumb(e.key, m_doc);
            thumb->rail = this;
            thumb->show();
            fresh.insert(thumb);
        }
        thumb->row = e.row;
        thumbs.insert(e.key, thumb);
        order.append(thumb);
        if (e.row.isPage())
            pages.append({e.row.page, thumb});
    }
    std::stable_sort(pages.begin(), pages.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<RailThumb *> pageThumbs;
    for (const auto &p : pages)
        pageThumbs.append(p.second);

    const bool animate = canAnimate();
    for (RailThumb *old : std::as_const(m_order)) {
        if (!thumbs.contains(old->key) || thumbs.value(old->key) != old)
            removeLeaving(old, animate);
    }
    m_thumbs = thumbs;
    m_order = order;
    m_pageThumbs = pageThumbs;
    m_entries = entries;

    for (auto it = m_picked.begin(); it != m_picked.end();) {
        if (m_thumbs.contains(*it))
            ++it;
        else
            it = m_picked.erase(it);
    }
    if (m_anchorKey && !m_thumbs.contains(*m_anchorKey))
        m_anchorKey.reset();
    if (m_leadKey && !m_thumbs.contains(*m_leadKey))
        m_leadKey.reset();

    restyle();
    layoutThumbs(true, false, fresh);
    queueLayersAhead();

    if (m_count >= 2) {
        for (int i = 0; i < m_entries.size(); ++i) {
            if (m_entries.at(i).look.isCurrent) {
                if (m_entries.at(i).key != currentBefore || currentWasInView)
                    scrollIntoView(m_order.at(i));
                break;
            }
        }
    }
}

void PageRail::queueLayersAhead()
{
    // The cards a key reaches first: those on either side of the current one, nearest first.
    constexpr int ahead = 8;
    qsizetype at = 0;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).look.isCurrent) {
            at = i;
            break;
        }
    }
    m_layersAhead.clear();
    for (qsizetype d = 0; d <= ahead && m_layersAhead.size() < 2 * ahead + 1; ++d) {
        for (const qsizetype i : {at - d, at + d}) {
            if (i >= 0 && i < m_order.size() && (d > 0 || i == at) && !m_layersAhead.contains(m_order.at(i)))
                m_layersAhead.append(m_order.at(i));
        }
    }
    if (m_layersAheadQueued || m_layersAhead.isEmpty())
        return;
    m_layersAheadQueued = true;
    QTimer::singleShot(0, this, [this] { drawNextLayersAhead(); });
}

void PageRail::drawNextLayersAhead()
{
    m_layersAheadQueued = false;
    while (!m_layersAhead.isEmpty()) {
        const QPointer<RailThumb> thumb = m_layersAhead.takeFirst();
        if (!thumb || thumb->leaving())
            continue;
        thumb->drawLayersAhead();
        break;
    }
    if (m_layersAhead.isEmpty())
        return;
    m_layersAheadQueued = true;
    QTimer::singleShot(0, this, [this] { drawNextLayersAhead(); });
}

bool PageRail::canAnimate() const
{
    return m_laidOut && isVisible() && !ReduceMotion::isOn();
}

void PageRail::removeLeaving(RailThumb *thumb, bool animate)
{
    thumb->setLeaving(true);
    if (!animate) {
        m_animator->forget(thumb);
        thumb->hide();
        thumb->deleteLater();
        return;
    }
    QPointer<RailThumb> guard(thumb);
    m_animator->leave(thumb, [guard] {
        if (guard) {
            guard->hide();
            guard->deleteLater();
        }
    });
}

void PageRail::restyle()
{
    for (int i = 0; i < m_order.size() && i < m_entries.size(); ++i)
        m_order.at(i)->apply(m_entries.at(i).look, m_picked.contains(m_entries.at(i).key));
}

QList<PageRail::Key> PageRail::entryKeys() const
{
    QList<Key> keys;
    keys.reserve(m_entries.size());
    for (const Entry &e : m_entries)
        keys.append(e.key);
    return keys;
}

std::optional<PageRail::Key> PageRail::currentKey() const
{
    for (const Entry &e : m_entries) {
        if (e.look.isCurrent)
            return e.key;
    }
    return std::nullopt;
}

void PageRail::scrollIntoView(RailThumb *thumb)
{
    const QRectF f = thumb->cardFrame().adjusted(0, -10, 0, 10);
    const double top = visibleTop();
    const double height = m_scroll->viewport()->height();
    if (f.top() < top)
        scrollTo(f.top());
    else if (f.bottom() > top + height)
        scrollTo(std::min(f.top(), f.bottom() - height));
}

bool PageRail::inView(const RailThumb *thumb) const
{
    const QRectF f = thumb->cardFrame();
    const double top = visibleTop();
    return f.top() >= top && f.bottom() <= top + m_scroll->viewport()->height();
}

void PageRail::followPointer(bool ask)
{
    thumbsAt(isVisible() && (ask || underMouse()) ? StillPointer::lastSeen() : std::nullopt);
}

void PageRail::thumbsAt(std::optional<QPoint> global)
{
    const QWidget *under = global ? StillPointer::under(*global) : nullptr;
    for (RailThumb *t : std::as_const(m_order))
        t->pointerAt(under == t ? global : std::nullopt);
}

QList<double> PageRail::thumbHeights() const
{
    QList<double> out;
    for (const RailThumb *t : m_order)
        out.append(t->cardFrame().height());
    return out;
}

QList<QRectF> PageRail::thumbFrames() const
{
    QList<QRectF> out;
    for (const RailThumb *t : m_order)
        out.append(t->cardFrame());
    return out;
}

QPointF PageRail::centerOfThumb(const RailThumb *thumb) const
{
    const QPointF inDoc = thumb->cardFrame().translated(thumb->shownOffset()).center();
    const QPointF global = m_doc->mapToGlobal(inDoc);
    return parentWidget() ? parentWidget()->mapFromGlobal(global) : mapFromGlobal(global);
}

std::optional<QPointF> PageRail::pageThumbCenter(int page) const
{
    if (page < 0 || page >= m_pageThumbs.size())
        return std::nullopt;
    return centerOfThumb(m_pageThumbs.at(page));
}

int PageRail::glidingCount() const
{
    return m_animator->glidingCount();
}

/*
 * Keeps only the aids it was last handed and repaints just the regions they leave or enter. Each
 * setter compares the new value with the stored one, then passes the union of the old and new
 * areas to dirty(). dirty() shifts that area by the shake, schedules the repaint and calls
 * prepareSoon(). prepareSoon() asks ChromeLayer for a picture once per event-loop turn, either
 * from a posted call or when the window's repaint begins. paintEvent() then draws the same scene.
 * Grip growth runs on animations that dirty each step.
 */
#include "canvas/CanvasChrome.h"

#include "app/PreferenceReaders.h"
#include "platform/IdleServerSync.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {
// The scale a hot grip grows to, reached in growMs milliseconds.
constexpr double hotScale = 1.5;
constexpr int growMs = 120;
} // namespace

CanvasChrome::CanvasChrome(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setGeometry(frame);
    // Every event passes through to the views below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // The view lies over the whole canvas and is repainted with every change there (a page
    // switch, a stroke): after each, the wait for the X server is taken while nothing else runs.
    IdleServerSync::watch(this);
}

CanvasChrome::~CanvasChrome() = default;

// Empty areas are skipped; the rest is shifted by the shake, since everything is drawn shifted by
// it.
void CanvasChrome::dirty(const QRectF &rect)
{
    if (rect.isEmpty())
        return;
    update(rect.translated(m_shake).toAlignedRect());
    prepareSoon();
}

// An unchanged path repaints nothing. Otherwise the old and new control-point rects are joined and
// grown by the line width plus 2, so a width of 3 adds 5 on every side.
void CanvasChrome::set(std::optional<QPainterPath> &field, const std::optional<QPainterPath> &path, double width)
{
    if (field == path)
        return;
    QRectF area;
    if (field)
        area = field->controlPointRect();
    if (path)
        area = area.united(path->controlPointRect());
    field = path;
    const double m = width + 2;
    dirty(area.adjusted(-m, -m, m, m));
}

void CanvasChrome::setCropBorder(const std::optional<QPainterPath> &path)
{
    set(m_cropBorder, path, 1);
}

// A new canvas area changes the clip of every aid, so the whole view is repainted.
void CanvasChrome::setCanvasArea(const QRectF &area)
{
    if (area == m_canvasArea)
        return;
    m_canvasArea = area;
    update();
    prepareSoon();
}

void CanvasChrome::setExportBox(const std::optional<QPainterPath> &path)
{
    set(m_exportBox, path, 1);
}

void CanvasChrome::setSelectionOutline(const std::optional<QPainterPath> &path)
{
    set(m_selectionOutline, path, 1.5);
}

void CanvasChrome::setMarquee(const std::optional<QPainterPath> &path)
{
    set(m_marquee, path, 1);
}

void CanvasChrome::setTextBox(const std::optional<QPainterPath> &path)
{
    set(m_textBox, path, 3);
}

void CanvasChrome::setTextHover(const std::optional<QPainterPath> &path)
{
    set(m_textHover, path, 1);
}

void CanvasChrome::setShake(QPointF offset)
{
    if (offset == m_shake)
        return;
    m_shake = offset;
    // The shake moves the whole drawing, so all of it is repainted.
    update();
    prepareSoon();
}

// ---- grips ----

QRectF CanvasChrome::gripArea(const GripLayer &g) const
{
    // Using the larger of the scale on screen and the target covers the circle through the whole
    // growth. Radius 6 aiming at 1.5 gives 9, plus the shadow and 2.
    const double r = g.mark.radius * std::max(g.scale, g.target) + ChromeLayer::shadowRadius + 2;
    return QRectF(g.mark.point - QPointF(r, r), QSizeF(2 * r, 2 * r));
}

void CanvasChrome::showGrips(const QList<GripMark> &grips, std::optional<int> hot)
{
    // Layers are never removed, only hidden, so later calls reuse them and gripsMade only grows.
    while (m_grips.size() < grips.size())
        m_grips.append(GripLayer{});
    for (qsizetype i = 0; i < m_grips.size(); ++i) {
        GripLayer &layer = m_grips[i];
        const QRectF before = layer.shown ? gripArea(layer) : QRectF();
        // Surplus layers are hidden, their growth is stopped and their scales return to 1, and the
        // area they covered is repainted.
        if (i >= grips.size()) {
            if (!layer.shown)
                continue;
            layer.shown = false;
            layer.hot = false;
            if (layer.grow)
                layer.grow->stop();
            layer.target = layer.scale = 1;
            dirty(before);
            continue;
        }
        const GripMark &mark = grips.at(i);
        const bool isHot = hot && *hot == i;
        // same tells whether anything drawn changed; when nothing did, no repaint is needed.
        const bool same = layer.shown && layer.hot == isHot && layer.mark.point == mark.point
                          && layer.mark.radius == mark.radius && layer.mark.accent == mark.accent;
        layer.mark = mark;
        layer.shown = true;
        layer.hot = isHot;
        const double t = isHot ? hotScale : 1;
        // A growth starts only when the target changes. It starts from the scale on screen, so a
        // reversal runs on from where the grip is.
        if (std::abs(layer.target - t) > 0.001) {
            // Grows from the size on screen, replacing a growth still running.
            if (layer.grow)
                layer.grow->stop();
            auto *grow = new QVariantAnimation(this);
            grow->setStartValue(layer.scale);
            grow->setEndValue(t);
            grow->setDuration(growMs);
            grow->setEasingCurve(QEasingCurve::OutCubic);
            const int index = int(i);
            // The lambda captures the index rather than a reference, because appending can move
            // the layers; an index past the end is ignored.
            connect(grow, &QVariantAnimation::valueChanged, this, [this, index](const QVariant &v) {
                if (index >= m_grips.size())
                    return;
                GripLayer &g = m_grips[index];
                const QRectF old = gripArea(g);
                g.scale = v.toDouble();
                dirty(old.united(gripArea(g)));
            });
            layer.target = t;
            layer.grow = grow;
            ++m_growths;
            // The animation deletes itself when it stops, and the QPointer grow then reads null.
            grow->start(QAbstractAnimation::DeleteWhenStopped);
        }
        if (!same)
            dirty(before.united(gripArea(layer)));
    }
}

// Uses the target rather than the scale on screen, so it reports sizes before the animations end.
QList<double> CanvasChrome::shownGripSizes() const
{
    QList<double> sizes;
    for (const GripLayer &g : m_grips) {
        if (g.shown)
            sizes << 2 * g.mark.radius * g.target;
    }
    return sizes;
}

// ---- comment controls ----

void CanvasChrome::showCommentControls(const std::optional<QRectF> &trash, const std::optional<QRectF> &grip,
                                       std::optional<CommentControls::Part> hot)
{
    // Without a native window the icons are made at ratio 2.
    const double scale = window() && window()->windowHandle() ? devicePixelRatioF() : 2;
    const auto place = [&](std::optional<QRectF> &field, QImage &icon, const std::optional<QRectF> &rect,
                           CommentControls::Part part) {
        std::optional<QRectF> placed;
        QImage picture;
        if (rect) {
            // Only the position is rounded to whole points; the size is kept.
            placed = QRectF(QPointF(std::round(rect->x()), std::round(rect->y())), rect->size());
            picture = CommentControls::icon(part, hot == part, scale);
        }
        // Identical cache keys mean the same icon picture, so an unchanged part repaints nothing;
        // otherwise the old and new rects are both dirtied.
        if (placed == field && picture.cacheKey() == icon.cacheKey())
            return;
        if (field)
            dirty(field->adjusted(-1, -1, 1, 1));
        if (placed)
            dirty(placed->adjusted(-1, -1, 1, 1));
        field = placed;
        icon = picture;
    };
    place(m_trash, m_trashIcon, trash, CommentControls::Part::trash);
    place(m_grip, m_gripIcon, grip, CommentControls::Part::grip);
}

std::optional<QPainterPath> CanvasChrome::textBoxPath(const std::optional<QRectF> &rect)
{
    // The !(> 0) tests also reject NaN sizes.
    if (!rect || rect->isNull() || !(rect->width() > 0) || !(rect->height() > 0))
        return std::nullopt;
    // std::round takes halves away from zero.
    const QRectF r(std::round(rect->x()) + 0.5, std::round(rect->y()) + 0.5, std::round(rect->width()),
                   std::round(rect->height()));
    // The radius is at most 7 and never more than half of either side: 30 × 10 gives a radius of
    // 5.
    const double radius = std::min({7.0, r.width() / 2, r.height() / 2});
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// ---- painting ----

ChromeLayer::Scene CanvasChrome::scene(const QTransform &device) const
{
    ChromeLayer::Scene scene;
    scene.exportBox = m_exportBox;
    scene.cropBorder = m_cropBorder;
    scene.textBox = m_textBox;
    scene.textHover = m_textHover;
    scene.selectionOutline = m_selectionOutline;
    scene.marquee = m_marquee;
    for (const GripLayer &g : m_grips) {
        if (g.shown)
            scene.grips << ChromeLayer::Grip{g.mark.point, g.mark.radius * g.scale, g.mark.accent || g.hot};
    }
    scene.trash = m_trash;
    scene.grip = m_grip;
    // An icon goes into the scene only while its rect is shown.
    if (m_trash)
        scene.trashIcon = m_trashIcon;
    if (m_grip)
        scene.gripIcon = m_gripIcon;
    scene.canvasArea = m_canvasArea;
    scene.shake = m_shake;
    scene.accent = Prefs::accentColor();
    scene.bounds = QRectF(rect());
    scene.device = device;
    return scene;
}

// Where the window's repaint will put this view: its place in the window, in the window's
// device pixels.
QTransform CanvasChrome::windowDevice() const
{
    const double ratio = devicePixelRatioF();
    const QPoint at = mapTo(window(), QPoint());
    // With ratio 2 and the view at (0, 40) in the window, the transform scales by 2 and moves by
    // (0, 80).
    return QTransform(ratio, 0, 0, ratio, at.x() * ratio, at.y() * ratio);
}

void CanvasChrome::prepareSoon()
{
    // Many changes in one turn lead to a single prepare.
    if (m_preparing)
        return;
    m_preparing = true;
    // Posted events come before the repaint's, which waits at low priority: the picture is
    // started once all of this turn's changes are in, and painted while the document is drawn.
    QMetaObject::invokeMethod(this, [this] { prepareNow(); }, Qt::QueuedConnection);
    // A graphics view sends its window's pending repaint at once from a call queued on its
    // scene's first change, so on a page switch the repaint can come before that posted start:
    // the start is then taken as the window's repaint begins, before the document is drawn.
    QWidget *top = window();
    // The filter moves to the current top window, so only one window is watched; a view that is
    // its own window is not watched.
    if (top != this && top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        top->installEventFilter(this);
        m_watchedWindow = top;
    }
}

void CanvasChrome::prepareNow()
{
    // Whichever path comes second finds the flag cleared and does nothing. A hidden view clears
    // the flag without preparing.
    if (!m_preparing)
        return;
    m_preparing = false;
    if (isVisible())
        m_layer.prepare(scene(windowDevice()));
}

bool CanvasChrome::eventFilter(QObject *watched, QEvent *event)
{
    // The window's UpdateRequest starts the picture before the document is drawn. The event then
    // goes on as usual.
    if (event->type() == QEvent::UpdateRequest && watched == m_watchedWindow)
        prepareNow();
    return QWidget::eventFilter(watched, event);
}

void CanvasChrome::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Draws with the painter's real device transform, which may differ from the one the picture
    // was prepared for.
    m_layer.draw(p, scene(p.deviceTransform()));
}

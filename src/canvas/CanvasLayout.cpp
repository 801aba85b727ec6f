// The division of the canvas window (rail, canvas area, command sidebar, toolbar and hint line),
// the rail's width and thumbnail size, the page thumbnail's timing, the edge-pan area and the
// jolt.
#include "canvas/CanvasController.h"

#include "app/PreferenceReaders.h"
#include "app/SelfCheckFlag.h"
#include "canvas/CanvasChrome.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/CommandSidebar.h"
#include "canvas/DisplayImages.h"
#include "canvas/Toolbar.h"
#include "document/RailGrid.h"
#include "document/Trim.h"
#include "rail/RailEdge.h"
#include "platform/DisplayProfile.h"
#include "platform/Preferences.h"
#include "platform/ReduceMotion.h"

#include <QElapsedTimer>
#include <QEasingCurve>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {
// The hint line as it fits in width. While it is too long, whole entries are left out, the latest
// first, but never the first two gestures nor the copy and send keys, which stand in for the
// hidden sidebar's commands; what still does not fit is elided.
QString fittedHint(const QString &full, const QFontMetrics &metrics, int width)
{
    const QString gap = QStringLiteral("    ");
    QStringList entries = full.split(gap);
    const qsizetype copy = entries.indexOf(QStringLiteral("Return: copy"));
    const QStringList commands = copy >= 0 ? entries.mid(copy, 2) : QStringList();
    for (qsizetype i = entries.size() - 1; i >= 2 && metrics.horizontalAdvance(entries.join(gap)) > width; --i) {
        if (!commands.contains(entries.at(i)))
            entries.removeAt(i);
    }
    return metrics.elidedText(entries.join(gap), Qt::ElideRight, width);
}

// The hint line as it fits on label, worked out again only when its text, its room or its font
// (with the screen's DPI the font is measured at) changed: every layout of the canvas (each page
// shown, each capture opened) asks for it, and measuring the line shapes its whole text again.
// The font is kept as its description: a font kept past the application would let go of its
// glyphs after the font system is gone.
QString fittedHint(const QString &full, const QLabel &label, int width)
{
    struct Fitted
    {
        QString full;
        int width = -1;
        QString font;
        int dpiX = 0, dpiY = 0;
        QString shown;
    };
    static Fitted last;
    const QString font = label.font().key();
    const int dpiX = label.logicalDpiX(), dpiY = label.logicalDpiY();
    if (last.width != width || last.dpiX != dpiX || last.dpiY != dpiY || last.full != full || last.font != font)
        last = {full, width, font, dpiX, dpiY, fittedHint(full, label.fontMetrics(), width)};
    return last.shown;
}

constexpr double toolbarBottom = 34;
constexpr double hintBottom = 10;
constexpr int barInset = 8; // the least room beside the toolbar and the hint line
constexpr double barShare = 0.2; // the most of the canvas area's height the toolbar takes
constexpr double edgeGripWidth = 22;
constexpr double edgeGripInset = 14;
constexpr double glideSeconds = 0.3;
constexpr int glideTickMs = 8; // about 1/120 s
constexpr double minThumb = 96, maxThumb = 360;
constexpr double joltAmplitude = 7;
constexpr int joltMs = 340;

// A toolbar of the canvas's kind that is never shown, at the style a new canvas starts with: it
// measures the rows the bar wraps to in an area of a given width.
Toolbar *measuringBar()
{
    static QPointer<Toolbar> bar;
    if (!bar) {
        bar = new Toolbar;
        const CanvasController::Style style = CanvasController::startingStyle();
        bar->update(0, style.size, style.font, std::nullopt, false, false, 1.0);
    }
    return bar;
}

int oneRowBarHeight()
{
    static const int height = [] {
        Toolbar *bar = measuringBar();
        bar->setRoom(0);
        return bar->height();
    }();
    return height;
}

double roundHalfAway(double v)
{
    return std::round(v);
}

// The shots and every mark, in document coordinates; empty when there is nothing.
QRectF contentBounds(const CanvasController &c)
{
    QList<QRectF> frames;
    for (const Item &item : c.markup.items) {
        const QRectF r = c.itemFrame(item);
        if (!r.isNull())
            frames << r;
    }
    const QRectF bounds = Trim::contentBounds(frames, c.markup.shotsBounds(), 0);
    return bounds.width() > 0 && bounds.height() > 0 ? bounds : QRectF();
}

// The part of the canvas area above the toolbar, and so above the hint line (host coordinates).
QRectF clearRoom(const CanvasController &c)
{
    const QRectF area = c.visibleArea();
    return QRectF(area.left(), area.top(), area.width(), std::max(c.toolbar->geometry().top() - area.top(), 0.0));
}

// The content where the host shows it, when all of it lies in room (clear of the toolbar and the
// hint line); else none.
std::optional<QRectF> clearContent(const CanvasController &c, const QRectF &room)
{
    const QRectF bounds = contentBounds(c);
    if (bounds.isEmpty())
        return std::nullopt;
    const QRectF shown = c.toHost(bounds);
    if (!room.adjusted(-0.5, -0.5, 0.5, 0.5).contains(shown))
        return std::nullopt;
    return shown;
}

// After the window changed size: content that lay clear of the toolbar and the hint line (where
// `before` says) does again, where it was as near as the room above them lets it stay, or zoomed
// to fit where it no longer fits in that room at its zoom.
void keepClear(CanvasController &c, const QRectF &before)
{
    const QRectF room = clearRoom(c);
    if (room.isEmpty() || clearContent(c, room))
        return;
    if (before.width() > room.width() + 0.5 || before.height() > room.height() + 0.5) {
        c.zoomToFit();
        return;
    }
    QRectF kept = before;
    kept.moveLeft(std::clamp(kept.left(), room.left(), room.right() - kept.width()));
    kept.moveTop(std::clamp(kept.top(), room.top(), room.bottom() - kept.height()));
    c.scrollView->showDocumentRect(contentBounds(c), kept.translated(-QPointF(c.scrollView->pos())));
}
} // namespace

double CanvasController::railRoom() const
{
    if (!host)
        return 0;
    return host->width() - (sidebarShown() ? sidebarWidth : 0);
}

bool CanvasController::sidebarShown() const
{
    return host && host->width() - sidebarWidth - oneColumnRail >= canvasRoom;
}

bool CanvasController::sidebarHidden() const
{
    return commands && commands->isHidden();
}

QRectF CanvasController::visibleArea() const
{
    if (!host)
        return {};
    const double railWidth =
        rail && !rail->isHidden() ? RailGrid::columns(railAsked, railThumb, railRoom()).width : 0;
    return QRectF(railWidth, 0, host->width() - railWidth - (sidebarShown() ? sidebarWidth : 0), host->height());
}

int CanvasController::barRows(double areaHeight)
{
    // The bar takes at most a fifth of the area's height, one row at least: a row of controls is
    // 34 pt and the bar's margins 8 pt more.
    return std::max(1, int((areaHeight * barShare - 8) / 34));
}

double CanvasController::wrappedBarHeight(double areaWidth, double areaHeight)
{
    const int oneRow = oneRowBarHeight();
    Toolbar *bar = measuringBar();
    bar->setRoom(std::max(int(areaWidth) - 2 * barInset, 1), barRows(areaHeight));
    return std::max(bar->height() - oneRow, 0);
}

double CanvasController::wrappedBar() const
{
    return toolbar ? std::max(toolbar->height() - oneRowBarHeight(), 0) : 0;
}

void CanvasController::layout()
{
    if (!host)
        return;
    // A window made another size keeps in view, clear of the toolbar, what was so before: once
    // the resize has been handled, the toolbar's rows and the hint line rewritten for the new
    // width.
    if (m_laidOutFor.isValid() && m_laidOutFor != host->size() && !m_keepClearOf) {
        m_keepClearOf = clearContent(*this, m_clearRoom);
        if (m_keepClearOf)
            QMetaObject::invokeMethod(this, [this] {
                const QRectF before = *m_keepClearOf;
                m_keepClearOf.reset();
                keepClear(*this, before);
            }, Qt::QueuedConnection);
    }
    m_laidOutFor = host->size();
    const double w = host->width(), h = host->height();
    const QRectF area = visibleArea();
    scrollView->setGeometry(area.toRect().translated(m_shake.toPoint()));
    // A scroll view lays its viewport out once it is shown; the canvas is built and its first
    // comment placed in what the viewport shows before the window shows, so the viewport takes
    // its size now (without frame or scroll bars it is the whole view).
    if (!scrollView->isVisible())
        scrollView->viewport()->resize(scrollView->maximumViewportSize());
    chrome->setGeometry(QRect(m_shake.toPoint(), host->size()));
    chrome->setCanvasArea(area);
    const RailGrid::Shape shape = RailGrid::columns(railAsked, railThumb, railRoom());
    const double widest = std::max(railRoom() - canvasRoom, narrowestRail);
    commands->setGeometry(QRect(int(w - sidebarWidth), 0, int(sidebarWidth), int(h)));
    commands->setHidden(!sidebarShown());
    rail->setGeometry(QRect(0, 0, int(shape.width), int(h)));
    rail->widest = widest;
    if (!(rail->shape == shape)) {
        const bool columnsChanged = rail->shape.columns != shape.columns;
        rail->shape = shape;
        rail->layoutThumbs(columnsChanged, true);
    }
    railEdge->setGeometry(QRect(int(shape.width - edgeGripInset), 0, int(edgeGripWidth), int(h)));
    railEdge->setRailWidth(shape.width);
    railEdge->setLimits(shape.width > narrowestRail + 0.5, shape.width < widest - 0.5);
    railEdge->setHidden(rail->isHidden() || widest <= narrowestRail + 0.5);
    // The toolbar and the hint line keep inside the canvas area, off the rail and the sidebar.
    toolbar->setRoom(int(area.width()) - 2 * barInset, barRows(area.height()));
    const QRectF toolbarFrame(roundHalfAway(area.center().x() - toolbar->width() / 2.0),
                              h - toolbar->height() - toolbarBottom, toolbar->width(), toolbar->height());
    toolbar->move(toolbarFrame.topLeft().toPoint());
    const QString shownHint = fittedHint(m_hintText, *hint, std::max(int(area.width()) - 2 * barInset, 0));
    if (hint->text() != shownHint)
        hint->setText(shownHint);
    hint->adjustSize();
    hint->move(int(roundHalfAway(area.center().x() - hint->width() / 2.0)), int(h - hint->height() - hintBottom));
    m_clearRoom = clearRoom(*this);
}

void CanvasController::setRailSize(double width, double thumbnail)
{
    const RailGrid::Shape before = RailGrid::columns(railAsked, railThumb, railRoom());
    const QRectF oldArea = visibleArea();
    railAsked = width;
    railThumb = thumbnail;
    const RailGrid::Shape after = RailGrid::columns(railAsked, railThumb, railRoom());
    if (after == before && rail->shape == after)
        return;
    layout();
    visibleAreaChanged(oldArea, visibleArea());
    updateChrome();
}

void CanvasController::writeRailPreferences()
{
    Prefs::store().setValue(QStringLiteral("canvas.railWidth"), railAsked);
    Prefs::store().setValue(QStringLiteral("canvas.railThumb"), std::clamp(railThumb, minThumb, maxThumb));
}

void CanvasController::stopGlide()
{
    if (!railGlide)
        return;
    railGlide->stop();
    railGlide->deleteLater();
    railGlide = nullptr;
}

void CanvasController::setRailColumns(int n)
{
    stopGlide();
    const RailGrid::Shape now = RailGrid::columns(railAsked, railThumb, railRoom());
    const double current = now.width;
    const int columns = std::max(n, 1);
    const double target = std::min(std::max(railRoom() - canvasRoom, narrowestRail),
                                   now.thumb * columns + 52 + (columns - 1) * 18.0);
    if (std::abs(target - current) > 0.5 && !SelfCheckFlag::isSet() && !ReduceMotion::isOn()) {
        railGlide = new QTimer(this);
        railGlide->setInterval(glideTickMs);
        railGlide->setTimerType(Qt::PreciseTimer);
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        connect(railGlide, &QTimer::timeout, this, [this, started, current, target] {
            const double t = std::min(started->elapsed() / 1000.0 / glideSeconds, 1.0);
            setRailSize(current + (target - current) * (1 - std::pow(1 - t, 3)), railThumb);
            if (t >= 1) {
                stopGlide();
                writeRailPreferences();
            }
        });
        railGlide->start();
        return;
    }
    setRailSize(target, railThumb);
    writeRailPreferences();
}

void CanvasController::setRailWidth(double x, bool save)
{
    stopGlide();
    const double room = railRoom();
    const double w = std::min(std::max(room - canvasRoom, narrowestRail), std::max(x, narrowestRail));
    double thumb = railThumb;
    if (w < railThumb + 52)
        thumb = std::clamp(std::floor(w - 52), minThumb, maxThumb);
    setRailSize(w, thumb);
    if (save)
        writeRailPreferences();
}

void CanvasController::scaleRailThumbnails(double factor, bool save)
{
    stopGlide();
    const double room = railRoom();
    double thumb = std::clamp(railThumb * factor, minThumb, maxThumb);
    thumb = std::min(thumb, std::max(std::max(room - canvasRoom, narrowestRail) - 52, minThumb));
    setRailSize(railAsked, thumb);
    if (save)
        writeRailPreferences();
}

void CanvasController::resetRailSize()
{
    stopGlide();
    setRailSize(oneColumnRail, 132);
    writeRailPreferences();
}

void CanvasController::refreshRail(bool pagesOnly)
{
    const bool wasHidden = rail->isHidden();
    if (!pagesOnly)
        recentShown = recentsToShow();
    const bool hidden = pages.size() <= 1 && recentShown.isEmpty() && !m_recentsComing;
    rail->setHidden(hidden);
    QList<QImage> pictures;
    QList<PageRail::Key> keys;
    QSet<int> done;
    QHash<qint64, QImage> railCopies;
    QHash<QString, QImage> standIns;
    for (int i = 0; i < pages.size(); ++i) {
        const Page &page = pages[i];
        const Markup &m = i == currentPage ? markup : page.markup;
        keys << (m.shots.isEmpty() ? QString::number(i) : m.shots.first().id.toString(QUuid::WithoutBraces));
        QImage picture = page.picture.value_or(QImage());
        if (picture.isNull() && !hidden) {
            picture = m_railStandIns.value(keys.last());
            if (picture.isNull())
                picture = railStandIn(i);
            if (!picture.isNull())
                standIns.insert(keys.last(), picture);
        }
        if (const auto copy = m_railCopies.constFind(picture.cacheKey()); copy != m_railCopies.cend() && !picture.isNull()) {
            railCopies.insert(copy.key(), *copy);
            picture = *copy;
        }
        pictures << picture;
        if (page.done)
            done.insert(i);
    }
    // Copies of pictures no page shows any more go, and so do stand-ins of pages pictured since.
    m_railCopies = railCopies;
    m_railStandIns = standIns;
    rail->reload(pictures, keys, currentPage, recentShown, done, railRows());
    if (hidden != wasHidden)
        layout();
    // The page keys come and go with the second page, whenever the rail was shown.
    if ((hidden != wasHidden && !pagesOnly) || (pages.size() > 1) != m_hintHasPages)
        updateHint();
}

void CanvasController::scheduleThumbnail(bool markStale, int tries, double delay)
{
    if (markStale)
        pictureStale = true;
    Scheduler &clock = *scheduler();
    const double due = clock.now() + delay;
    if (thumbnailDue && thumbnailWork && *thumbnailDue <= due)
        return;
    clock.cancel(thumbnailWork);
    thumbnailDue = due;
    QPointer<CanvasController> self(this);
    thumbnailWork = clock.after(delay, [self, tries] {
        if (self)
            self->runThumbnail(tries);
    });
}

void CanvasController::runThumbnail(int tries)
{
    thumbnailDue.reset();
    thumbnailWork = 0;
    if (currentPage < 0 || currentPage >= pages.size())
        return;
    if (samplersReady() || tries > 11) {
        makePagePictureOnWorker();
        return;
    }
    scheduleThumbnail(false, tries + 1, 0.15);
}

QColorSpace CanvasController::displaySpace() const
{
    return DisplayProfile::colorSpace();
}

void CanvasController::warmDisplayImages()
{
    display->setSpace(displaySpace());
    QList<int> order;
    for (int i = 0; i < pages.size(); ++i)
        order << i;
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return std::abs(a - currentPage) < std::abs(b - currentPage); });
    QList<DisplayImages::Job> urgent, all;
    for (int k = 0; k < order.size(); ++k) {
        const int i = order[k];
        const bool live = i == currentPage;
        const Markup &m = live ? markup : pages[i].markup;
        const ShotImages &pictures = live ? images : pages[i].images;
        for (const Shot &shot : m.shots) {
            const auto found = pictures.constFind(shot.id);
            if (found == pictures.constEnd())
                continue;
            all << DisplayImages::Job{shot.id, *found};
            if (k < 7)
                urgent << DisplayImages::Job{shot.id, *found};
        }
    }
    display->update(urgent, all);
}

// ---- the edge-pan area and the jolt ----

QRectF CanvasController::panArea() const
{
    const QRectF bounds(scrollView->rect());
    if (!host)
        return bounds;
    const QRectF tb(scrollView->mapFrom(host, toolbar->geometry().topLeft()), QSizeF(toolbar->size()));
    if (tb.center().y() > bounds.center().y())
        return QRectF(bounds.left(), bounds.top(), bounds.width(), std::max(tb.top() - bounds.top(), 0.0));
    return QRectF(bounds.left(), tb.bottom(), bounds.width(), std::max(bounds.bottom() - tb.bottom(), 0.0));
}

double CanvasController::joltOffset(double t)
{
    // Key frames 0, 1, -0.5, 0.22, 0 at 0, 0.2, 0.5, 0.78 and 1 of the run, eased out between.
    static const double times[] = {0, 0.2, 0.5, 0.78, 1};
    static const double values[] = {0, 1, -0.5, 0.22, 0};
    t = std::clamp(t, 0.0, 1.0);
    int i = 0;
    while (i < 3 && t > times[i + 1])
        ++i;
    const double local = (t - times[i]) / (times[i + 1] - times[i]);
    const double eased = QEasingCurve(QEasingCurve::OutQuad).valueForProgress(local);
    return values[i] + (values[i + 1] - values[i]) * eased;
}

void CanvasController::jolt(int dx, int dy)
{
    ++joltsForTest;
    // No haptic feedback on this desktop; the shake is all there is.
    if (ReduceMotion::isOn())
        return;
    if (m_jolt)
        m_jolt->stop();
    auto *run = new QVariantAnimation(this);
    run->setStartValue(0.0);
    run->setEndValue(1.0);
    run->setDuration(joltMs);
    // The canvas and the chrome shake together, 7 screen points at most.
    connect(run, &QVariantAnimation::valueChanged, this, [this, dx, dy](const QVariant &v) {
        const double w = joltOffset(v.toDouble()) * joltAmplitude;
        m_shake = QPointF(dx * w, dy * w);
        layout();
    });
    connect(run, &QVariantAnimation::finished, this, [this] {
        m_shake = QPointF();
        layout();
    });
    m_jolt = run;
    run->start(QAbstractAnimation::DeleteWhenStopped);
}

/*
 * Draws the sidebar's two command rows and the rounded panel behind them, and passes row clicks
 * out through callbacks. Each CommandRow tracks hover and a left-button press, calls onClick only
 * when the button is released inside the row, and can briefly swap its title and icon for a green
 * tick and text. That text is cleared by a job on the shared scheduler. CommandSidebar builds a
 * copy row and a send row. It fills the send row's title and icon from the current destination and
 * the previously active application, then stacks the rows in an inner content widget. Rows are
 * sized so that a flash never changes their height.
 */
#include "canvas/CommandSidebar.h"

#include "app/PreferenceReaders.h"
#include "canvas/ToolbarIcons.h"
#include "export/Destination.h"
#include "export/Destinations.h"
#include "platform/PaintInOnePiece.h"
#include "platform/PlatformText.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace {
constexpr double iconSide = 22;
constexpr double textLeft = 42;
constexpr double capHeight = 24;
constexpr double capGap = 5;
const QColor systemGreen(52, 199, 89);
const QString copiedText = QStringLiteral("Copied to clipboard");

// Sizes are given in points, which are pixels here.
QFont pointFont(double points, QFont::Weight weight)
{
    QFont f;
    // Converts to the point size Qt expects, so that the font's size in pixels matches the number
    // given at 96 per inch. For example, 13.5 becomes 10.125.
    f.setPointSizeF(points * 72.0 / 96.0);
    f.setWeight(weight);
    return f;
}

const QFont &wordsFont()
{
    // Built once on first use and shared by every row, so text measurement and painting use the
    // same font.
    static const QFont f = pointFont(13.5, QFont::DemiBold);
    return f;
}

const QFont &capFont()
{
    static const QFont f = pointFont(13, QFont::Medium);
    return f;
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// A symbol in one colour, or an application's own icon, fitted and centred in rect.
void drawIcon(QPainter &p, const QString &symbol, const QIcon &icon, const QColor *tint, const QRectF &rect,
              double pixelScale)
{
    QImage image;
    // A non-empty symbol takes priority over the icon, and only this branch reads tint.
    if (!symbol.isEmpty())
        image = ToolbarIcons::picture(symbol, *tint, int(rect.width()), pixelScale);
    else if (!icon.isNull())
        image = icon.pixmap(rect.size().toSize(), pixelScale).toImage();
    if (image.isNull())
        return;
    const QSizeF size = image.deviceIndependentSize();
    // Keeps the aspect ratio by taking the smaller of the width and height ratios, so the image
    // fits inside rect. The width is clamped to 1 so that a degenerate image cannot divide by
    // zero.
    const double scale = std::min(rect.width() / std::max(size.width(), 1.0),
                                  size.height() <= 1 ? rect.height() : rect.height() / size.height());
    const QSizeF drawn = size * scale;
    p.drawImage(QRectF(rect.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), image);
}
} // namespace

Scheduler *&CommandRow::scheduler()
{
    // The static pointer is returned by reference, so assigning through scheduler() replaces the
    // clock for every row at once.
    static Scheduler *s = &Scheduler::system();
    return s;
}

CommandRow::CommandRow(const QString &title_, QWidget *parent) : QWidget(parent), title(title_)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

double CommandRow::textHeight(const QString &text, double width)
{
    // The 1000-point-high box only bounds the wrapped layout. The result is rounded up, so row
    // heights and text frames stay on whole points.
    return std::ceil(QFontMetricsF(wordsFont())
                         .boundingRect(QRectF(0, 0, width, 1000), Qt::TextWordWrap | Qt::AlignLeft, text)
                         .height());
}

QList<QRectF> CommandRow::capRects(double h) const
{
    QList<QRectF> out;
    const QFontMetricsF metrics(capFont());
    double x = textLeft;
    // Caps start 22 below the taller of the text and the icon. Because the text begins at 12, this
    // leaves a 10-point gap under it.
    const double y = std::max(h, iconSide) + 22;
    for (const QString &key : keys) {
        // Each cap is the key text's advance plus 8 on each side, and never narrower than 28. A
        // key with a 7.2-point advance gives ceil 8 + 16 = 24, which is widened to 28.
        const double w = std::max(std::ceil(metrics.horizontalAdvance(key)) + 16, 28.0);
        out.append(QRectF(x, y, w, capHeight));
        x += w + capGap;
    }
    return out;
}

void CommandRow::flash(const QString &text)
{
    // Cancelling the earlier job keeps it from clearing the new text before its own 1.6 s have
    // passed.
    if (m_flashWork)
        scheduler()->cancel(m_flashWork);
    flashed = text;
    update();
    // The scheduled job may run after the row has been destroyed. The QPointer turns that job into
    // a no-op.
    QPointer<CommandRow> self(this);
    m_flashWork = scheduler()->after(flashSeconds, [self] {
        if (!self)
            return;
        // Zeroing the ticket means a later flash does not try to cancel a job that has already
        // run.
        self->m_flashWork = 0;
        self->flashed.reset();
        self->update();
    });
}

void CommandRow::setHot(bool value)
{
    if (hot == value)
        return;
    hot = value;
    update();
}

void CommandRow::setPressed(bool value)
{
    if (pressed == value)
        return;
    pressed = value;
    update();
}

void CommandRow::enterEvent(QEnterEvent *)
{
    setHot(true);
}

void CommandRow::leaveEvent(QEvent *)
{
    setHot(false);
}

void CommandRow::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        setPressed(true);
}

void CommandRow::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    // While the left button is held, pressed follows whether the pointer is inside, so the row's
    // look matches what a release would do.
    if (event->buttons() & Qt::LeftButton)
        setPressed(rect().contains(event->position().toPoint()));
}

void CommandRow::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    setPressed(false);
    // A release outside the row ends the press without acting.
    if (rect().contains(event->position().toPoint()) && onClick)
        onClick();
}

void CommandRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    QColor fill, stroke;
    // During a flash, the green tint replaces both the hover and pressed looks.
    if (flashed) {
        fill = withAlpha(systemGreen, 0.16);
        stroke = withAlpha(systemGreen, 0.45);
    } else {
        fill = pressed ? withAlpha(Prefs::accentColor(), 0.18) : withAlpha(Qt::white, hot ? 0.92 : 0.66);
        stroke = withAlpha(Qt::black, hot ? 0.12 : 0.07);
    }
    PaintInOnePiece::run([&] {
        p.fillPath(shape, fill);
        p.strokePath(shape, QPen(stroke, 1));
    });

    const QString text = flashed ? *flashed : title;
    // Text width is the row minus 54: 42 to the text's left edge plus 12 on the right. It must
    // match the width used in layoutRows.
    const double h = textHeight(text, w - 54);
    const QColor label = palette().color(QPalette::WindowText);
    const QRectF iconRect(12, 12, iconSide, iconSide);
    if (flashed)
        drawIcon(p, QStringLiteral("check"), {}, &systemGreen, iconRect, devicePixelRatioF());
    else if (iconIsSymbol)
        drawIcon(p, symbol, {}, &label, iconRect, devicePixelRatioF());
    else
        drawIcon(p, {}, icon, nullptr, iconRect, devicePixelRatioF());
    p.setFont(wordsFont());
    p.setPen(label);
    // Text shorter than the icon is centred against it. For example, h = 18 puts the text at 12 +
    // (22 − 18) / 2 = 14.
    p.drawText(QRectF(textLeft, 12 + std::max(0.0, (iconSide - h) / 2), w - 54, h),
               Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);

    // The key caps side by side, each over its own shadow, their shapes in one piece; then the
    // words on them.
    const QList<QRectF> caps = capRects(h);
    PaintInOnePiece::run([&] {
        for (const QRectF &cap : caps) {
            QPainterPath shadow;
            shadow.addRoundedRect(cap.translated(0, 1.5), 6, 6);
            p.fillPath(shadow, withAlpha(Qt::black, 0.16));
            QPainterPath face;
            face.addRoundedRect(cap, 6, 6);
            p.fillPath(face, Qt::white);
            p.strokePath(face, QPen(withAlpha(Qt::black, 0.14), 0.75));
        }
    });
    p.setFont(capFont());
    p.setPen(label);
    // caps was built from keys, so both share the same index.
    for (int i = 0; i < caps.size(); ++i)
        p.drawText(caps[i], Qt::AlignCenter, keys[i]);
}

CommandSidebar::CommandSidebar(const QRect &frame, QWidget *parent)
    : QWidget(parent), m_copyRow(nullptr), m_sendRow(nullptr), m_content(new QWidget(this))
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_NoMousePropagation);
    m_copyRow = new CommandRow(QStringLiteral("Copy to clipboard"), m_content);
    // The empty title is filled in by refreshSendRow at the end of the constructor.
    m_sendRow = new CommandRow(QString(), m_content);
    m_copyRow->keys = {QStringLiteral("Return")};
    m_copyRow->symbol = QStringLiteral("copy");
    m_sendRow->keys = {PlatformText::words(QStringLiteral("⌘")), QStringLiteral("Return")};
    QPointer<CommandSidebar> self(this);
    // The rows may outlive a click's delivery to a destroyed sidebar. The QPointer check drops
    // such clicks, as well as clicks made while no callback is set.
    m_copyRow->onClick = [self] {
        if (self && self->onCopy)
            self->onCopy();
    };
    m_sendRow->onClick = [self] {
        if (self && self->onSend)
            self->onSend();
    };
    setGeometry(frame);
    refreshSendRow();
}

void CommandSidebar::refresh()
{
    refreshSendRow();
    m_copyRow->update();
}

void CommandSidebar::refreshSendRow()
{
    // If previous is not set, the destination is resolved with no known previous application.
    const std::optional<RunningApp> before = previous ? previous() : std::nullopt;
    const std::optional<QString> id = Destination::current().bundleID(before);
    // If a destination application is found, its own icon is shown. Otherwise the row falls back
    // to copying, with the clipboard symbol.
    if (id) {
        m_sendRow->title = QStringLiteral("Paste into ") + Destinations::displayName(*id, before);
        m_sendRow->icon = Destinations::appIcon(*id, int(iconSide));
        m_sendRow->iconIsSymbol = false;
    } else {
        m_sendRow->title = QStringLiteral("Copy to clipboard");
        m_sendRow->icon = QIcon();
        m_sendRow->symbol = QStringLiteral("clipboard");
        m_sendRow->iconIsSymbol = true;
    }
    m_sendRow->update();
    // The new title may wrap differently, so the rows are re-stacked.
    layoutRows();
}

void CommandSidebar::layoutRows()
{
    // 12 points of margin on each side inside the content widget. At 40 or less, the text width w
    // − 54 would not be positive, so layout is skipped until a resize makes room.
    const double w = m_content->width() - 24;
    if (w <= 40)
        return;
    const double t = w - 54;
    const auto rowHeight = [t](const CommandRow *row) {
        // Each row is as tall as the tallest of its title, the flash text and the icon, so
        // flashing never resizes it. The extra 58 is 12 above the text, a 22 gap plus 24 of cap
        // height, and 12 below the caps. A 1-line title 18 high gives 22 + 58 = 80.
        return std::max({CommandRow::textHeight(row->title, t), CommandRow::textHeight(copiedText, t), iconSide}) + 58;
    };
    const double copyHeight = rowHeight(m_copyRow);
    m_copyRow->setGeometry(12, 12, int(w), int(copyHeight));
    // The send row sits 10 points under the copy row.
    m_sendRow->setGeometry(12, int(12 + copyHeight + 10), int(w), int(rowHeight(m_sendRow)));
}

void CommandSidebar::resizeEvent(QResizeEvent *)
{
    // The content widget is inset by 10 on every side, and the panel in paintEvent is drawn around
    // its geometry.
    m_content->setGeometry(rect().adjusted(10, 10, -10, -10));
    layoutRows();
}

void CommandSidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(m_content->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
    const QColor glass = withAlpha(palette().color(QPalette::Window), 0.72);
    // A panel the window's height and its outline: drawn in one piece (see PaintInOnePiece).
    PaintInOnePiece::run([&] {
        p.fillPath(panel, glass);
        p.strokePath(panel, QPen(withAlpha(Qt::black, 0.08), 1));
    });
}

// Presses between the rows stop here.
void CommandSidebar::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void CommandSidebar::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void CommandSidebar::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

// The panel keeps mouse events from its parent, and with them the menu request that a
// right-click makes: that one is handed on, from the parent up as usual.
void CommandSidebar::contextMenuEvent(QContextMenuEvent *event)
{
    QWidget *parent = parentWidget();
    if (!parent) {
        event->ignore();
        return;
    }
    // The position is remapped into the parent's coordinates, while the global position stays the
    // same.
    QContextMenuEvent onward(event->reason(), parent->mapFromGlobal(event->globalPos()), event->globalPos(),
                             event->modifiers());
    QCoreApplication::sendEvent(parent, &onward);
    // The parent's answer is reported back on the original event, so an unanswered request keeps
    // propagating as usual.
    event->setAccepted(onward.isAccepted());
}

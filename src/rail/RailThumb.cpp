/*
 * Paints one rail thumbnail as a cached image and passes its pointer input to the owning rail.
 * apply(), the hover setter and a change of card size drop the cached thumbnail through redraw(),
 * and the next paintEvent takes it from the shared DrawnThumbs cache or builds it with paintCard.
 * paintCard stacks the shared CardLayers under and over layers around this card's own picture
 * layer and the label text. The picture layer rests on m_scaled, which is rebuilt only when its
 * wanted pixel size changes, so apply must clear both when the picture changes. Presses, drags,
 * releases, wheel turns and menus reach the rail only while it is set.
 */
#include "rail/RailThumb.h"

#include "platform/ClipRects.h"
#include "platform/DevicePixelCopy.h"
#include "platform/PaintInOnePiece.h"

#include "app/PreferenceReaders.h"
#include "rail/CardLayers.h"
#include "rail/DrawnThumbs.h"
#include "rail/PageRail.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

QFont badgeFont()
{
    QFont f;
    f.setPixelSize(11); // points are logical pixels here
    f.setWeight(QFont::DemiBold);
    return f;
}

} // namespace

RailThumb::RailThumb(const QString &key, QWidget *parent) : QWidget(parent), key(key)
{
    // Mouse tracking delivers move events with no button held, which mouseMoveEvent turns into
    // hover changes.
    setMouseTracking(true);
    // Qt does not fill a background before paintEvent; the cached image, transparent around the
    // card, is all that gets drawn.
    setAttribute(Qt::WA_NoSystemBackground);
}

void RailThumb::setCardFrame(const QRectF &frame)
{
    // Only a change of size redraws; a move just places the widget, since the cached image does
    // not depend on position.
    const bool resized = frame.size() != m_frame.size();
    m_frame = frame;
    const QRectF shown = frame.translated(m_offset);
    // Position is floored and size ceiled so the integer widget covers the whole fractional card,
    // then grown by margin on every side; e.g. a frame at x 10.6, width 100.2, offset 0 gives x 10
    // − 9 = 1 and width 101 + 18 = 119.
    setGeometry(QRect(int(std::floor(shown.x())) - margin, int(std::floor(shown.y())) - margin,
                      int(std::ceil(frame.width())) + 2 * margin, int(std::ceil(frame.height())) + 2 * margin));
    if (resized)
        redraw();
}

void RailThumb::setShownOffset(QPointF offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    // Placing again through setCardFrame moves the widget to frame + offset; the size is
    // unchanged, so nothing is redrawn.
    setCardFrame(m_frame);
}

void RailThumb::setLeaving(bool on)
{
    m_leaving = on;
    // Mouse events then pass through to whatever lies beneath, and the hover look is dropped at
    // once.
    setAttribute(Qt::WA_TransparentForMouseEvents, on);
    if (on)
        setHovered(false);
}

void RailThumb::setOpacity(double opacity)
{
    // Opacity is applied at paint time over the cached image, so a fade step only repaints and
    // never redraws the card.
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void RailThumb::redraw()
{
    // A null image never matches the widget's pixel size, so the next paintEvent rebuilds it.
    m_drawn = QImage();
    update();
}

bool RailThumb::fills(QSize pixels, QSizeF cell)
{
    if (pixels.isEmpty())
        return false;
    // Cross-multiplied aspect test: fills when the card's width/height is at most 1.03 times the
    // picture's; e.g. a 100×100 picture in a 100×102 card gives 10000 ≤ 10506, true, while a
    // 100×200 picture in a 60×100 card gives 12000 ≤ 10300, false.
    return cell.width() * pixels.height() <= cell.height() * pixels.width() * 1.03;
}

QRectF RailThumb::pictureRect(QSize pixels, const QRectF &cell)
{
    // An empty picture or cell would divide by zero, so the cell itself is returned.
    if (pixels.isEmpty() || cell.isEmpty())
        return cell;
    const double sx = cell.width() / pixels.width();
    const double sy = cell.height() / pixels.height();
    // Filling takes the larger scale, so the picture covers the cell and is cut; otherwise the
    // smaller, so it fits whole. E.g. a 200×100 picture in a 100×100 cell at the origin fills with
    // s = 1, giving 200×100 centred at x −50.
    const double s = fills(pixels, cell.size()) ? std::max(sx, sy) : std::min(sx, sy);
    const QSizeF size(pixels.width() * s, pixels.height() * s);
    return QRectF(cell.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void RailThumb::apply(const Look &newLook, bool picked)
{
    // The early return only applies once styled, so the first call always draws, even for a look
    // equal to the default one.
    if (styled && newLook == look && picked == isSelected)
        return;
    // Decided before look is overwritten; a new picture drops the scaled copy and its rounded
    // layer, which pictureLayer would otherwise reuse since they are checked only against size and
    // frame.
    const bool pictureChanged = !styled || !samePicture(newLook.picture, look.picture);
    look = newLook;
    isSelected = picked;
    styled = true;
    ++restyledForTest;
    if (pictureChanged) {
        ++pictureChangesForTest;
        m_scaled = QImage();
        m_pictureLayer = QImage();
    }
    // A picked card shows the selection ring rather than the hover ring.
    if (picked)
        m_hoverRing = false;
    if (toolTip() != look.tip)
        setToolTip(look.tip);
    redraw();
}

QRectF RailThumb::card() const
{
    // The card starts margin pixels in from the widget's corner.
    return QRectF(margin, margin, m_frame.width(), m_frame.height());
}

bool RailThumb::onCard(QPointF p) const
{
    return card().contains(p);
}

void RailThumb::pointerAt(std::optional<QPoint> global)
{
    // No point, a leaving card or a point off the card each clear the hover look.
    setHovered(global && !m_leaving && onCard(mapFromGlobal(*global)));
}

void RailThumb::setHovered(bool on)
{
    if (on == m_hovered)
        return;
    m_hovered = on;
    // The hover ring only shows on unpicked cards, while m_hovered still records the hover for the
    // cursor and the drawn-thumbnail key.
    m_hoverRing = on && !isSelected;
    if (on)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    redraw();
}

// The thumbnail is drawn once into a picture of its own and that picture is shown on every paint
// (a scroll of the rail repaints every thumbnail in view); any change of what it shows draws it
// again.
void RailThumb::paintEvent(QPaintEvent *event)
{
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // Rebuilt after redraw cleared it, or when the widget's size or device pixel ratio changed.
    if (m_drawn.size() != pixels || m_drawn.devicePixelRatio() != ratio) {
        // Another rail may have drawn the same thumbnail already.
        const DrawnThumbs::Key drawn{look.badge, look.picture.isNull() ? 0 : look.picture.cacheKey(), m_frame.size(), pixels, ratio,
                                     Prefs::accentColor().rgba(), look.isCurrent, isSelected, m_hovered, m_hoverRing};
        // The key holds what paintCard reads: label, picture identity (0 for none), card and pixel
        // size, ratio, accent colour and the state flags, so equal keys give the same pixels.
        m_drawn = DrawnThumbs::find(drawn);
        if (m_drawn.isNull()) {
            m_drawn = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_drawn.setDevicePixelRatio(ratio);
            // Cleared to transparent because the margin stays see-through apart from shadow and
            // rings.
            m_drawn.fill(Qt::transparent);
            QPainter card(&m_drawn);
            paintCard(card);
            card.end();
            // Stored so other thumbnails with the same key can reuse it.
            DrawnThumbs::keep(drawn, m_drawn);
        }
    }
    // The card is copied one rectangle of the region at a time (a neighbour's shadow over it
    // makes a region of several).
    QPainter p(this);
    p.setOpacity(m_opacity);
    for (const QRectF &r : ClipRects::of(p, event->region())) {
        p.setClipRect(r);
        // Drawn at the origin covering the whole widget; the clip limits each pass to one
        // rectangle.
        DevicePixelCopy::draw(p, QPointF(0, 0), m_drawn);
    }
}

CardLayers::Frame RailThumb::layerFrame() const
{
    const double ratio = devicePixelRatioF();
    return {(QSizeF(size()) * ratio).toSize(), ratio, card()};
}

QRectF RailThumb::capsule() const
{
    const QRectF c = card();
    const double labelWidth = QFontMetricsF(badgeFont()).horizontalAdvance(look.badge);
    // Capsule width is the label plus 14, at least 20, and at most the card less 14 (but at least
    // 20); e.g. a card 120 wide and a label 40 wide give min(106, 54) = 54.
    const double width = std::min(std::max(c.width() - 14, 20.0), std::max(labelWidth + 14, 20.0));
    // It sits 7 in from the card's left and bottom edges and is 20 high.
    return QRectF(c.left() + 7, c.bottom() - 7 - 20, width, 20);
}

void RailThumb::paintCard(QPainter &p)
{
    const QRgb accent = Prefs::accentColor().rgba();
    const CardLayers::Frame frame = layerFrame();
    // Layers stack bottom up: the shared card layer, the picture, the shared capsule layer, then
    // the label text.
    DevicePixelCopy::draw(p, QPointF(0, 0), CardLayers::under(frame, accent, isSelected, m_hovered, m_hoverRing));
    if (!look.picture.isNull())
        DevicePixelCopy::draw(p, QPointF(0, 0), pictureLayer(frame));

    const QFont font = badgeFont();
    const QFontMetricsF fm(font);
    const QRectF label = capsule();
    DevicePixelCopy::draw(p, QPointF(0, 0), CardLayers::over(frame, label, accent, look.isCurrent));
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font);
    p.setPen(look.isCurrent ? QColor(Qt::white) : QColor::fromRgbF(0.12f, 0.12f, 0.12f));
    // The label is elided to the capsule less 8 of padding, never below zero.
    const QString text = fm.elidedText(look.badge, Qt::ElideRight, std::max(0.0, label.width() - 8));
    p.drawText(label, Qt::AlignCenter, text);
}

void RailThumb::drawLayersAhead()
{
    // Nothing to draw before the card has been placed and sized.
    if (m_frame.isEmpty() || size().isEmpty())
        return;
    const QRgb accent = Prefs::accentColor().rgba();
    const CardLayers::Frame frame = layerFrame();
    // Results are discarded: the calls fill the shared layers for an unhovered card and for the
    // capsule in both current and non-current states.
    CardLayers::under(frame, accent, isSelected, false, false);
    const QRectF label = capsule();
    CardLayers::over(frame, label, accent, true);
    CardLayers::over(frame, label, accent, false);
    if (!look.picture.isNull())
        pictureLayer(frame);
}

const QImage &RailThumb::pictureLayer(const CardLayers::Frame &frame)
{
    const QRectF target = pictureRect(look.picture.size(), frame.card);
    const QSize want = (target.size() * frame.ratio).toSize();
    // Rescaled only when the wanted pixel size differs; apply clears m_scaled when the picture
    // changes.
    if (m_scaled.isNull() || m_scaledFor != want) {
        // A picture already at the wanted size is used as is, without resampling.
        if (look.picture.size() == want)
            m_scaled = look.picture;
        else
            PaintInOnePiece::run(
                [&] { m_scaled = look.picture.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation); });
        m_scaled.setDevicePixelRatio(frame.ratio);
        m_scaledFor = want;
        // The rounded layer was made from the old scaled copy, so it is dropped too.
        m_pictureLayer = QImage();
    }
    // The canvas hands earlier captures over at the size thumbnails had then.
    if (want.width() > look.picture.width() && want.width() > m_enlargedTo && row.isRecent() && rail
        && rail->onSmallPicture) {
        // Recording the width calls onSmallPicture once per larger width, not again on every
        // paint.
        m_enlargedTo = want.width();
        rail->onSmallPicture(row.recent);
    }
    // The picture inside the card's rounded shape, drawn once per picture and card.
    if (m_pictureLayer.isNull() || m_pictureFrame != frame) {
        m_pictureLayer = QImage(frame.pixels, QImage::Format_ARGB32_Premultiplied);
        m_pictureLayer.setDevicePixelRatio(frame.ratio);
        m_pictureLayer.fill(Qt::transparent);
        // Through the card's rounded clip the picture is blended row by row: in one piece on a
        // pool thread, not handed out to all of them.
        PaintInOnePiece::run([&] {
            QPainter p(&m_pictureLayer);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setClipPath(CardLayers::cardShape(frame.card));
            p.drawImage(target, m_scaled);
        });
        m_pictureFrame = frame;
    }
    return m_pictureLayer;
}

bool RailThumb::event(QEvent *e)
{
    // Where the help event was asked for, as it carries it: no round trip to the X server.
    if (e->type() == QEvent::ToolTip && !onCard(mapFromGlobal(static_cast<QHelpEvent *>(e)->globalPos())))
        return true;
    // A tool tip event off the card is taken as handled above, so the tip shows only over the card
    // itself.
    return QWidget::event(e);
}

void RailThumb::mousePressEvent(QMouseEvent *event)
{
    // Presses in the margin or with other buttons are ignored so they go on to the parent.
    if (!onCard(event->position()) || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // m_pressed turns later moves into drags and lets only this widget's release end them.
    m_pressed = true;
    if (rail)
        rail->pressThumb(this, event->scenePosition(), event->modifiers());
}

void RailThumb::mouseMoveEvent(QMouseEvent *event)
{
    // With no press underway, or once the left button is up, a move only updates hover.
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)) {
        setHovered(onCard(event->position()));
        return;
    }
    if (rail)
        rail->dragThumb(this, event->scenePosition());
}

void RailThumb::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = false;
    if (rail)
        rail->releaseThumb(this);
    // Hover is taken again at the release point, since the drag may have ended elsewhere.
    setHovered(onCard(event->position()));
}

void RailThumb::leaveEvent(QEvent *)
{
    setHovered(false);
    // The card that has the hover look may be another one, moved under the pointer since.
    if (rail)
        rail->followPointer(true);
}

void RailThumb::wheelEvent(QWheelEvent *event)
{
    if (rail)
        rail->wheel(event, this);
    else
        event->ignore();
}

void RailThumb::contextMenuEvent(QContextMenuEvent *event)
{
    if (!onCard(event->pos()) || !rail) {
        event->ignore();
        return;
    }
    QMenu *menu = rail->menuFor(this);
    // The rail may give no menu; the event then stays accepted and nothing opens.
    if (!menu)
        return;
    // The menu deletes itself once closed, since popup returns at once.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

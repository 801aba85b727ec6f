/*
 * Builds small one-colour symbols on a 16-by-16 grid as painter paths, made by uniting and
 * subtracting rounded rectangles and stroked lines. icon() fills a path with a colour into an
 * image of the requested size and pixel ratio and caches the result per combination. description()
 * gives each symbol's text.
 */
#include "export/DestinationSymbols.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace DestinationSymbols {
namespace {
QPainterPath roundedRect(const QRectF &r, qreal radius)
{
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return p;
}

// A stroke of the given width along a path, as a fillable outline.
QPainterPath stroked(const QPainterPath &line, qreal width)
{
    // Round caps and joins, and createStroke returns the stroke's outline, so the line can be
    // united with or cut from filled shapes.
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(line);
}
} // namespace

QPainterPath path(Symbol symbol)
{
    switch (symbol) {
    case Symbol::Clipboard: {
        // The outer card minus the inner one leaves a ring 1.5 wide; the clip at the top is added
        // over it.
        QPainterPath board = roundedRect({2.5, 2.5, 11, 12.5}, 2).subtracted(roundedRect({4, 4, 8, 9.5}, 1));
        board = board.united(roundedRect({5, 1, 6, 3}, 1));
        return board.simplified();
    }
    case Symbol::Copy: {
        const QPainterPath back = roundedRect({5, 1, 10, 11}, 2).subtracted(roundedRect({6.5, 2.5, 7, 8}, 1));
        const QPainterPath front = roundedRect({1, 4.5, 10, 11}, 2);
        // The back sheet is cut by the front sheet grown by 1 on every side, leaving a gap between
        // the two outlines, and then the front sheet's own ring is added.
        return back.subtracted(front.united(roundedRect({0, 3.5, 12, 13}, 2.5)))
            .united(front.subtracted(roundedRect({2.5, 6, 7, 8}, 1)))
            .simplified();
    }
    case Symbol::Back: {
        QPainterPath frame = roundedRect({1, 1, 14, 14}, 3).subtracted(roundedRect({2.5, 2.5, 11, 11}, 2));
        QPainterPath arrow;
        arrow.moveTo(6.5, 5);
        arrow.lineTo(4.5, 7);
        arrow.lineTo(6.5, 9);
        QPainterPath turn;
        turn.moveTo(4.8, 7);
        turn.lineTo(9, 7);
        turn.cubicTo(12, 7, 12, 11.5, 9, 11.5);
        turn.lineTo(7, 11.5);
        // A frame ring 1.5 wide with an arrow head and a curved tail, both stroked 1.4 wide.
        return frame.united(stroked(arrow, 1.4)).united(stroked(turn, 1.4)).simplified();
    }
    case Symbol::Tick: {
        QPainterPath disc;
        disc.addEllipse(QRectF(1, 1, 14, 14));
        QPainterPath tick;
        tick.moveTo(4.8, 8.2);
        tick.lineTo(7, 10.4);
        tick.lineTo(11.2, 5.8);
        // The tick is cut out of the disc, so it shows as transparent through the fill.
        return disc.subtracted(stroked(tick, 1.8)).simplified();
    }
    }
    // Reached only for a value outside the enum; the empty path draws nothing.
    return {};
}

QIcon icon(Symbol symbol, const QColor &color, int points, qreal pixelRatio)
{
    // Drawn once per look: the symbols' outlines are built from several shapes joined and cut,
    // which took a millisecond or two of every canvas's opening.
    static QHash<QString, QIcon> drawn;
    // Symbol, ARGB colour, size and ratio make the key, so each distinct look is drawn once.
    const QString key = QStringLiteral("%1 %2 %3 %4").arg(int(symbol)).arg(color.rgba()).arg(points).arg(pixelRatio);
    if (const auto it = drawn.constFind(key); it != drawn.cend())
        return *it;
    // At least one pixel. For example, 16 points at ratio 1.5 give 24 pixels.
    const int pixels = qMax(1, qRound(points * pixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in this block so that it has ended before the image is converted.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Maps the 16-unit grid onto the image: 24 pixels scale by 1.5.
        painter.scale(pixels / 16.0, pixels / 16.0);
        painter.fillPath(path(symbol), color);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    // With the ratio set, the pixmap is shown at the requested size in points.
    pixmap.setDevicePixelRatio(pixelRatio);
    return *drawn.insert(key, QIcon(pixmap));
}

QString description(Symbol symbol)
{
    switch (symbol) {
    case Symbol::Clipboard: return QStringLiteral("Clipboard");
    case Symbol::Copy: return QStringLiteral("Copy");
    case Symbol::Back: return QStringLiteral("Back");
    case Symbol::Tick: return QStringLiteral("Done");
    }
    // Reached only for a value outside the enum.
    return {};
}
} // namespace DestinationSymbols

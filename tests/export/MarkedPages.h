#pragma once
#include "ExportFixture.h"

#include <QRandomGenerator>

// Pages crowded with marks for the drawing tests: arrows and boxes of every colour and size at
// fractional places, short and long, some sticking out of the shots; redactions under them and
// comments over them on request; one shot or two of different pixel scales.
namespace MarkedPages {
using ExportFixture::Page;

struct Recipe {
    double scale = 2; // the first shot's pixels per point
    int arrows = 0;
    int boxes = 0;
    int redactions = 0;
    int comments = 0;
    double secondScale = 0; // a second shot beside the first at this scale; 0: none
    quint32 seed = 1;
};

inline Page page(const Recipe &r)
{
    const QSizeF size(300, 200);
    Page p = ExportFixture::page(ExportFixture::pattern(int(size.width() * r.scale), int(size.height() * r.scale), 3),
                                 r.scale);
    QRectF area(QPointF(), size);
    if (r.secondScale > 0) {
        const QSizeF second(160, 120);
        const Shot shot = p.markup.addShot(second, QRectF(QPointF(), second), 10);
        p.images.insert(shot.id, ShotImage{ExportFixture::pattern(int(second.width() * r.secondScale),
                                                                  int(second.height() * r.secondScale), 9),
                                           r.secondScale});
        area = area.united(shot.rect);
    }
    QRandomGenerator random(r.seed);
    const auto between = [&](double low, double high) { return low + random.generateDouble() * (high - low); };
    const auto at = [&](double out) {
        return QPointF(area.left() - out + random.generateDouble() * (area.width() + 2 * out),
                       area.top() - out + random.generateDouble() * (area.height() + 2 * out));
    };
    for (int i = 0; i < r.redactions; ++i)
        p.markup.items.append(Item::withRect(ItemKind::redaction, QRectF(at(10), QSizeF(20 + i * 7 % 60, 15 + i * 11 % 50)),
                                             0, 2));
    for (int i = 0; i < r.arrows + r.boxes; ++i) {
        const QPointF from = at(12);
        if (i < r.arrows) {
            // Every third arrow long, across much of the page; the others short.
            const QPointF to = i % 3 == 0 ? at(0) : from + QPointF(between(-60, 60), between(-60, 60));
            p.markup.items.append(Item::arrowFrom(from, to, i % 6, i % 4));
        } else {
            p.markup.items.append(Item::withRect(ItemKind::box, QRectF(from, QSizeF(between(2, 120),
                                                                                    between(2, 90))),
                                                 i % 6, i % 4));
        }
    }
    for (int i = 0; i < r.comments; ++i) {
        Item note = Item::noteAt(at(0), TextSide(TextSide::Value(i % 4)), 90, QString(), i % 6, i % 4);
        note.string = QStringLiteral("Comment %1 over the marks, long enough to wrap").arg(i);
        p.markup.items.append(note);
    }
    return p;
}
} // namespace MarkedPages

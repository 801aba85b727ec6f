#pragma once
#include "history/Recents.h"

#include <QDateTime>
#include <QImage>
#include <QUuid>

#include <functional>

// One canvas of `count` pages put in the history as the application saves it (one group, its
// pages in order, the newest last), each page a shot of picture(page) at the given scale: for the
// tests and benchmarks that start the application with --reopen. False when a page was not saved.
inline bool saveCanvasHistory(int count, const std::function<QImage(int page)> &picture, double scale)
{
    const QString group = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QDateTime first = QDateTime::currentDateTime().addSecs(-600);
    for (int i = 0; i < count; ++i) {
        const QImage image = picture(i).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QSizeF points(image.width() / scale, image.height() / scale);
        Markup markup;
        const Shot shot(QUuid::createUuid(), QPointF(0, 0), points, QRectF(QPointF(0, 0), points));
        markup.shots.append(shot);
        ShotImages images;
        images.insert(shot.id, ShotImage{image, scale});
        if (!Recents::save(markup, images, image, std::nullopt, group, i, first.addSecs(i), true))
            return false;
    }
    return true;
}

#pragma once
// History entries that hold many marks, and canvases opened on them in this process as --reopen
// opens them: for the benchmarks that time the main thread with large pages.
#include "capture/CaptureSession.h"
#include "capture/OverlayCanvas.h"
#include "capture/OverlayView.h"
#include "history/Recents.h"

#include "BenchSupport.h"
#include "StallMeter.h"

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>

#include <optional>

namespace MarkedEntries {

// The picture of the entries' one shot: 1600 x 1000 pixels, shown at scale 2.
inline QImage shotPicture()
{
    QImage picture(1600, 1000, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 7 & 255, y * 3 & 255, (x ^ y) & 255));
    return picture;
}

// A page of that shot with `count` arrows over it, each towards the middle of the shot (or, with
// `short`, as long as a pointer at a detail: 32 points); with `letters`, the marks are comments of
// that many characters (words of ten letters) instead.
inline Recents::Loaded markedPage(int count, int letters = 0, bool shortArrows = false)
{
    static const QImage picture = shotPicture();
    const QSizeF points(800, 500);
    Markup markup = Markup::single(QRectF(QPointF(), points), points, 1);
    const QString words = QStringLiteral("abcdefghi ").repeated(letters / 10);
    for (int i = 0; i < count; ++i) {
        const QPointF at(10 + i % 700, 10 + (i / 700) % 450);
        Item mark = letters > 0 ? Item::noteAt(at, TextSide::right, 300, QString(), i % 6, 2)
                                : Item::arrowFrom(at, shortArrows ? at + QPointF(30, 12) : QPointF(400, 250), i % 6, i % 4);
        mark.string = letters > 0 ? words : QString();
        markup.items.append(mark);
    }
    ShotImages images;
    images.insert(markup.shots.first().id, ShotImage{picture, 2});
    return {markup, images};
}

// Entries of markedPage(count, letters), several of each, saved with their shot as their picture
// (so that they have their small pictures, as the app's entries do): taken in turn, each read is
// a first read (the history keeps the last few documents it decoded).
inline QString entryWith(int count, int letters = 0, bool shortArrows = false)
{
    static QHash<QString, QStringList> made;
    static int turn = 0;
    QStringList &entries = made[QStringLiteral("%1 %2 %3").arg(count).arg(letters).arg(shortArrows)];
    if (entries.size() == 6)
        return entries.at(turn++ % entries.size());
    const Recents::Loaded page = markedPage(count, letters, shortArrows);
    const std::optional<QString> id =
        Recents::save(page.markup, page.images, page.images.begin()->image, {}, {}, 0, {}, true);
    entries.append(id.value_or(QString()));
    return entryWith(count, letters, shortArrows);
}

inline QList<ScreenInfo> screens()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return {{1, s->name(), s->geometry(), s->devicePixelRatio(), QRect()}};
}

// The page's canvas made, as --reopen does (a new picture's without an id), made the current
// session and its events handled until its first frame is painted.
inline CaptureSession *openUntilPainted(const std::optional<QString> &id, const Recents::Loaded &loaded)
{
    auto *session = new CaptureSession(loaded.markup, loaded.images, id, std::nullopt, screens());
    CaptureSession::setCurrentSession(session);
    OverlayCanvas *canvas = session->active()->canvas();
    PaintSeen painted;
    static_cast<QAbstractScrollArea *>(canvas->documentWidget())->viewport()->installEventFilter(&painted);
    while (!painted.seen)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return session;
}

// Closes what is left of the current session and waits until the history has written it,
// unmeasured.
inline void closeReopened()
{
    for (int i = 0; i < 3 && CaptureSession::currentSession(); ++i) {
        StallMeter::idle(1600); // a second close within 1.5 s of the first is not taken as the answer
        if (CaptureSession *s = CaptureSession::currentSession())
            s->end(false);
    }
    Recents::queue().sync([] {});
    StallMeter::idle(300);
}

} // namespace MarkedEntries

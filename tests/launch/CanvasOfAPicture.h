#pragma once
// The real application with a canvas of one green picture (500 x 320) opened from a file, focused,
// for the tests of quitting from a canvas; and what the history keeps of it.
#include "../canvas/CanvasApp.h"
#include "ScreenPixels.h"

#include "history/Recents.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

struct CanvasOfAPicture
{
    QTemporaryDir files;
    QProcess app;
    CanvasApp::Desktop desktop;
    xcb_window_t canvas = 0;
    QRect shown; // the picture on the screen

    // Starts the application with the picture; the problem, or empty once the canvas shows it
    // with the keyboard.
    QString open(QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels)
    {
        QImage picture(500, 320, QImage::Format_RGB32);
        picture.fill(qRgb(30, 140, 90));
        if (!picture.save(files.filePath(QStringLiteral("shot.png"))))
            return QStringLiteral("the picture was not written");
        const int opened = CanvasApp::logCount("app.log", "canvas opened");
        app.setProcessChannelMode(channels);
        app.start(AppUnderTest::appPath(), {files.filePath(QStringLiteral("shot.png"))});
        if (!app.waitForStarted())
            return QStringLiteral("the application did not start");
        if (!QTest::qWaitFor([&] { return CanvasApp::logCount("app.log", "canvas opened") > opened; }, 15000))
            return QStringLiteral("no canvas opened");
        if (!QTest::qWaitFor([&] { return (canvas = desktop.window(QStringLiteral("Quillet™"))) != 0; }, 10000))
            return QStringLiteral("no canvas window");
        if (!QTest::qWaitFor([&] { return desktop.focus() == canvas; }, 10000))
            return QStringLiteral("the canvas has no keyboard");
        if (!QTest::qWaitFor([&] { return (shown = ScreenPixels::find(qRgb(30, 140, 90), 100).bounds).width() > 200; },
                             10000))
            return QStringLiteral("the picture is not shown");
        return {};
    }

    // An arrow across the picture, where the canvas shows it.
    void drawArrow(XTestInput &input) { input.drag(shown.center() + QPoint(-80, -40), shown.center() + QPoint(60, 50)); }

    ~CanvasOfAPicture()
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
    }
};

// The kinds of the items the only entry of the history holds; none when it holds another count.
inline std::optional<QStringList> keptKinds()
{
    const QList<Recents::Entry> kept = Recents::list();
    if (kept.size() != 1)
        return std::nullopt;
    const QJsonObject markup = QJsonDocument::fromJson(AppUnderTest::readFile(kept.first().folder + "/canvas.json"))
                                   .object()
                                   .value(QStringLiteral("markup"))
                                   .toObject();
    QStringList kinds;
    for (const QJsonValue &item : markup.value(QStringLiteral("items")).toArray())
        kinds << item.toObject().value(QStringLiteral("kind")).toString();
    return kinds;
}

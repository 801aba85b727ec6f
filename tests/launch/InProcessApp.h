#pragma once
// The application run in the test's own process on the test's X server as a user has it
// (welcomed, with a tray, one 1920 × 1080 display), and what the tests reach for in it.
#include "launch/AppDelegate.h"
#include "capture/CaptureSession.h"
#include "capture/Importer.h"
#include "history/Recents.h"
#include "platform/Preferences.h"

#include "OneScreen.h"

#include <QAction>
#include <QImage>
#include <QMenu>

#include <memory>

namespace InProcessApp {

// The delegate with its launch run.
inline std::unique_ptr<AppDelegate> launch()
{
    qputenv("QT_QUICK_BACKEND", "software");
    Preferences::shared().setValue(QStringLiteral("onboarding.done"), true);
    Preferences::shared().setValue(QStringLiteral("onboarding.permissionsSeen"), true);
    auto delegate = std::make_unique<AppDelegate>(QStringList{"quillet"}, oneScreen());
    delegate->clipboardPicture = [] { return false; };
    delegate->trayAvailable = [] { return true; };
    delegate->applicationDidFinishLaunching();
    return delegate;
}

// The application taken down at the test's end as its quit does: the canvas ends and the test
// waits until the history has written it. A write still going on a worker thread as the process
// exits would meet the toolkit's image writers already taken down.
inline void quit(std::unique_ptr<AppDelegate> &delegate)
{
    if (CaptureSession *session = CaptureSession::currentSession())
        session->end(false);
    Recents::queue().sync([] {});
    delegate.reset();
    Recents::queue().sync([] {});
}

// A menu's item with that title, or none.
inline QAction *item(QMenu *menu, const QString &title)
{
    for (QAction *a : menu->actions())
        if (a->text() == title)
            return a;
    return nullptr;
}

// A plain picture to open on a canvas.
inline Importer::Picture picture()
{
    QImage image(640, 420, QImage::Format_RGB32);
    image.fill(qRgb(40, 120, 200));
    return {image, 1.0, std::nullopt};
}

} // namespace InProcessApp

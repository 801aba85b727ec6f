#include "DispatchSupport.h"

#include "capture/FreezeError.h"
#include "capture/OverlayPool.h"
#include "capture/OverlayView.h"
#include "app/FrontBeforeCapture.h"
#include "canvas/CanvasController.h"
#include "canvas/CommandSidebar.h"
#include "canvas/Toolbar.h"
#include "rail/PageRail.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>

namespace DispatchSupport {

double mediaTime()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(clock.nsecsElapsed()) / 1e9;
}

std::optional<RunningApp> frontmostApp()
{
    return FrontBeforeCapture::now();
}

QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FreezeError &e) {
        return e.description();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void warmCanvasChrome()
{
    // A host like the canvas's, never shown; the image it is drawn into goes with it.
    QWidget host;
    host.setPalette(OverlayView::canvasPalette());
    host.resize(1200, 800);
    auto *toolbar = new Toolbar;
    toolbar->setParent(&host);
    auto *commands = new CommandSidebar(QRect(0, 0, 228, 800));
    commands->setParent(&host);
    commands->move(host.width() - commands->width(), 0);
    auto *hint = new QLabel(QStringLiteral("Drag to draw an arrow"), &host);
    hint->move(400, 700);
    QImage drawn(host.size(), QImage::Format_ARGB32_Premultiplied);
    host.render(&drawn);
    // The bar that measures how the toolbar wraps in a canvas area is made now too.
    CanvasController::wrappedBarHeight(host.width());
    // The first canvas's rail is as tall as its window's content on the first screen.
    PageRail::warmUp(qApp->devicePixelRatio(), OverlayPool::canvasFrames().value(0, QRect(0, 0, 0, 800)).height());
}

} // namespace DispatchSupport

#include "DispatchSupport.h"

#include "capture/CaptureSession.h"
#include "capture/FreezeError.h"
#include "capture/OverlayLayout.h"
#include "capture/OverlayPool.h"
#include "app/ChromeViews.h"
#include "capture/OverlayView.h"
#include "app/FrontBeforeCapture.h"
#include "canvas/CanvasController.h"
#include "canvas/CommandSidebar.h"
#include "canvas/Toolbar.h"
#include "document/Item.h"
#include "export/Destination.h"
#include "export/TextLayout.h"
#include "platform/AppLooks.h"
#include "rail/PageRail.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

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
    const std::optional<RunningApp> front = FrontBeforeCapture::now();
    // The canvas names the application and shows its icon: both are made ready while the user
    // chooses the area, on the next turn of the event loop (the freeze has started by then).
    if (front && !front->identifier.isEmpty()) {
        QTimer::singleShot(0, qApp, [id = front->identifier] { AppLooks::warm(id); });
    }
    return front;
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

void warmPointerLabel()
{
    const double ratio = qApp->devicePixelRatio();
    PointerLabel label(QRect(0, 0, 40, 16));
    label.setText(OverlayLayout::pointerText(QPointF(1234, 5678), ratio) + QStringLiteral(" 90"));
    QImage drawn((QSizeF(label.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(ratio);
    // At the screen's dots per inch, which give the font its size in pixels, as on screen.
    drawn.setDotsPerMeterX(qRound(label.logicalDpiX() / 0.0254));
    drawn.setDotsPerMeterY(qRound(label.logicalDpiY() / 0.0254));
    drawn.fill(Qt::transparent);
    label.render(&drawn);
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
    // The toolbar shows the canvas's starting style, and a comment in that style is laid out and
    // drawn: the first canvas would load their fonts otherwise (2-4 ms of its first frame).
    const CanvasController::Style style = CanvasController::startingStyle();
    toolbar->update(0, style.size, style.font, std::nullopt, false, false, 1.0);
    QImage drawn(host.size(), QImage::Format_ARGB32_Premultiplied);
    host.render(&drawn);
    QTextDocument note;
    TextLayout::configure(note, Item::noteAt(QPointF(), TextSide::right, 240, style.font, 0, style.size), 1.0);
    note.setPlainText(QStringLiteral("Enter text"));
    QPainter painter(&drawn);
    note.drawContents(&painter);
    // The bar that measures how the toolbar wraps in a canvas area is made now too.
    CanvasController::wrappedBarHeight(host.width(), host.height());
    // The application Ctrl+Return sends to, and the one the user is in now: their names and icons.
    if (const Destination destination = Destination::current(); destination.kind() == Destination::Kind::App)
        AppLooks::warm(destination.appId());
    if (const std::optional<RunningApp> front = FrontBeforeCapture::now())
        AppLooks::warm(front->identifier);
    // The first canvas's rail is as tall as its window's content on the first screen, and no wider
    // than that content leaves it.
    PageRail::warmUp(qApp->devicePixelRatio(), OverlayPool::canvasFrames().value(0, QRect(0, 0, 1280, 800)).size());
}

void drawFirstFrames(const CaptureSession *session)
{
    constexpr int longestWaitMs = 100;
    const auto drawn = [session] {
        const QList<OverlayView *> views = session->views();
        return std::all_of(views.cbegin(), views.cend(),
                           [](const OverlayView *v) { return !v || !v->isVisible() || v->hasDrawn(); });
    };
    QElapsedTimer waited;
    waited.start();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (drawn())
        return;
    // The frame comes with the X server's expose event; the timer wakes the wait when it does not.
    QTimer wake;
    wake.start(longestWaitMs);
    while (!drawn() && waited.elapsed() < longestWaitMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace DispatchSupport

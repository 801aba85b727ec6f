/*
 * Drives the selection overlay with scripted presses, drags, hovers and keys, and checks what it
 * selects and captures. overlayChecks stages a fresh overlay for each scenario: hover and click
 * over staged windows, Shift squaring, Alt growing from the centre, Space moving, F taking the
 * full display, and cropping to whole pixels. It then runs the crop-edge nudge check, writes a
 * picture of the settings window and hands on to chain step 1. selectingStage writes a picture of
 * a selection in mid-drag and hands the overlay, its window and its canvas on to step 2. Modifiers
 * reach every overlay through overlayModifiers, a replaceable function kept in a static.
 */
#include "OverlayChecks.h"

#include "Autopilot.h"
#include "Detail.h"
#include "PicturesCanvas.h"
#include "ScriptedInput.h"

#include "app/ChromeViews.h"
#include "app/HotKeyCenter.h"
#include "app/PreferenceReaders.h"
#include "canvas/CanvasController.h"
#include "capture/OverlayView.h"
#include "capture/OverlayWindow.h"
#include "platform/InertKeyGrabber.h"
#include "platform/KeyTable.h"
#include "platform/Preferences.h"
#include "platform/fake/MemoryShortcutStore.h"
#include "settings/SettingsWindowController.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cmath>

namespace Autopilot {
namespace {

// The staged desktop of the first overlay, front to back (points).
const QList<QRectF> stagedWindows = {QRectF(300, 200, 500, 320), QRectF(100, 80, 1100, 700)};

// Rounds to the nearest device pixel at scale: at scale 2, x 100.3 gives round(200.6) / 2 = 100.5.
QPointF snapped(QPointF p, double scale)
{
    return QPointF(std::round(p.x() * scale) / scale, std::round(p.y() * scale) / scale);
}

// Scripted pointer and keys on an overlay, through its own event handlers.
struct OverlayHand
{
    // The overlay the events go to; the hand holds a plain pointer and never deletes it.
    OverlayView *view;

    void press(QPointF p) const { sendMouse(view, view, QEvent::MouseButtonPress, p); }
    void dragTo(QPointF p) const { sendMouse(view, view, QEvent::MouseMove, p); }
    void release(QPointF p) const { sendMouse(view, view, QEvent::MouseButtonRelease, p); }
    // Hover calls the overlay's pointer tracking directly instead of sending a move event.
    void hover(QPointF p) const { view->trackPointer(true, p); }
    // Eight drag events along from → from + by, each on the pixel grid.
    void stepDrag(QPointF from, QPointF by) const
    {
        // i runs from 1 to 8, so the press point is not sent again and the last step lands on from
        // + by, rounded to the grid. For example, from (100,100) by (200,60) steps by (25, 7.5).
        for (int i = 1; i <= 8; ++i)
            dragTo(snapped(from + by * (i / 8.0), view->pixelScale()));
    }
    // With modifiers (none: the live ones), a press at from and an eight-step drag by by.
    void pressAndStep(std::optional<Qt::KeyboardModifiers> modifiers, QPointF from, QPointF by) const
    {
        // Set before the press, so the press and every drag step are made with them held.
        if (modifiers)
            overlayModifiers()(view, modifiers);
        press(from);
        stepDrag(from, by);
    }
    void key(int keyCode, const QString &characters, QEvent::Type type = QEvent::KeyPress) const
    {
        const auto event = keyEvent(keyCode, characters, 0, type);
        // When takenByKeyFault returns true for the event, the event is not sent to the overlay.
        if (!takenByKeyFault(view, *event))
            QCoreApplication::sendEvent(view, event.get());
    }
};

QString stageName(const OverlayView *view)
{
    return view->stage() == OverlayView::Stage::Canvas ? QStringLiteral("canvas") : QStringLiteral("selecting");
}

QString chipDetail(const OverlayView *view)
{
    // The chip's label, or "no chip" while it is hidden, used as a failed hover check's detail.
    return view->chip()->isHidden() ? QStringLiteral("no chip") : view->chip()->label()->text();
}

bool chipReads(const OverlayView *view, const QString &text)
{
    return !view->chip()->isHidden() && view->chip()->label()->text() == text;
}

void checkSelection(const QString &sentence, const OverlayView *view, const QRectF &want)
{
    const std::optional<QRectF> got = view->selection();
    // The optional selection is compared exactly with want; no selection never equals a rectangle.
    check(sentence, got == want, [got] { return Detail::text(got); });
}

QByteArray pngOf(const QImage &image)
{
    // A null image or a failed PNG encoding both give an empty array.
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "PNG") ? bytes : QByteArray();
}

// A shortcut centre of the run: the statuses are worked out over a grabber that takes nothing
// from the display and a desktop store in memory, so no global key is grabbed and the desktop's
// settings are never written. Kept to the end of the process.
HotKeyCenter &runShortcutCentre()
{
    // Static pointers, made on the first call and never deleted. The grabber and store are made
    // before the centre that takes them by reference, so the centre's references stay valid.
    static InertKeyGrabber *grabber = new InertKeyGrabber;
    static MemoryShortcutStore *store = new MemoryShortcutStore;
    static HotKeyCenter *centre = new HotKeyCenter(*grabber, *store);
    return *centre;
}

void settingsPicture()
{
    // The window is drawn, never shown: by the software scene graph, which needs no display
    // (in effect only before the process's first Quick window, which this is in a run).
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    HotKeyCenter &centre = runShortcutCentre();
    centre.registerAll();
    auto *controller = new SettingsWindowController(centre);
    // Appended to keepAlive() so that nothing here deletes the controller or the window it
    // provides.
    keepAlive().append(controller);
    QQuickView *window = controller->window();
    // Without a window no picture is written.
    if (!window)
        return;
    writePicture(pngOf(window->grabWindow()), QStringLiteral("4-settings"));
}

// Selects from (400,300) to (800,600) and releases into the canvas, then drags the shot's
// bottom-right corner 20 points left. Right and then Shift+Right must widen the shot by 1 + 10 =
// 11 pixels.
void nudgeCheck(const QImage &picture, QSize screen)
{
    const StagedOverlay g = stageOverlay(picture, screen.width(), screen.height());
    const OverlayHand hand{g.view};
    hand.pressAndStep(std::nullopt, QPointF(400, 300), QPointF(400, 300));
    hand.release(QPointF(800, 600));
    CanvasController *canvas = canvasOf(g.view);
    if (!canvas) {
        // Fails the check and stops, since the crop steps need a canvas.
        check(QStringLiteral("canvas opened for the nudge check"), false);
        return;
    }
    const QRectF r = canvas->markup.shotRect();
    const QPointF corner = r.bottomRight();
    canvas->mouseDown({}, 1, corner);
    canvas->mouseDragged({}, corner - QPointF(20, 0));
    canvas->mouseUp({}, corner - QPointF(20, 0));
    // w1 is read after the corner drag, so only the two key presses count towards the growth.
    const double w1 = canvas->markup.shotRect().width();
    canvas->keyDown(keyEvent(KeyCode::Right).get());
    canvas->keyDown(keyEvent(KeyCode::Right, {}, EventFlag::Shift).get());
    const double w2 = canvas->markup.shotRect().width();
    // Converted to pixels: at pixelScale 2 a widening of 5.5 points reads 11; the 0.01 margin
    // absorbs rounding.
    const double grew = (w2 - w1) * g.view->pixelScale();
    check(QStringLiteral("arrow keys nudge the crop edge 1 px then 10 px"), std::abs(grew - 11) < 0.01,
          [grew] { return QStringLiteral("grew ") + Detail::text(grew) + QStringLiteral(" px"); });
}

} // namespace

std::function<void(OverlayView *, std::optional<Qt::KeyboardModifiers>)> &overlayModifiers()
{
    // One function object, returned by reference so a caller can replace how modifiers are
    // applied. By default it passes them, std::nullopt included, to the overlay's
    // setTestModifiers.
    static std::function<void(OverlayView *, std::optional<Qt::KeyboardModifiers>)> hand =
        [](OverlayView *view, std::optional<Qt::KeyboardModifiers> modifiers) { view->setTestModifiers(modifiers); };
    return hand;
}

void overlayChecks(const Handover &handover)
{
    const QImage &picture = handover.picture;
    const QSize screen = handover.screen;
    // Each call stages a new overlay over the same picture and screen, so no scenario sees
    // another's state.
    auto staged = [&] { return stageOverlay(picture, screen.width(), screen.height()); };

    Preferences &prefs = Prefs::store();
    // The rail width and thumbnail size are written to the run's preferences before any overlay is
    // staged.
    prefs.setValue(QStringLiteral("canvas.railWidth"), 184);
    prefs.setValue(QStringLiteral("canvas.railThumb"), 132);

    // Hovering and clicking the staged windows.
    const StagedOverlay a = staged();
    a.view->setWindows(stagedWindows, {});
    const OverlayHand onA{a.view};
    onA.hover(QPointF(420, 300));
    // (420,300) lies in the front 500×320 window; the chip reads twice its point size in each
    // direction.
    check(QStringLiteral("hover shows the front window's size"), chipReads(a.view, QStringLiteral("1000 × 640")),
          [&] { return chipDetail(a.view); });
    writePicture(a.view, QStringLiteral("0-hover"));
    onA.hover(QPointF(150, 120));
    // (150,120) is outside the front window but inside the back 1100×700 one, which reads 2200 ×
    // 1400.
    check(QStringLiteral("hover falls through to the window behind"), chipReads(a.view, QStringLiteral("2200 × 1400")),
          [&] { return chipDetail(a.view); });
    onA.hover(QPointF(420, 300));
    onA.press(QPointF(420, 300));
    // A move of 2 by 1 points between press and release must still count as a click that takes the
    // whole window.
    onA.dragTo(QPointF(422, 301));
    onA.release(QPointF(422, 301));
    {
        const CanvasController *canvas = canvasOf(a.view);
        const std::optional<QRectF> shot = canvas ? std::optional<QRectF>(canvas->markup.shotRect()) : std::nullopt;
        check(QStringLiteral("a click takes the window"),
              a.view->stage() == OverlayView::Stage::Canvas && shot == QRectF(300, 200, 500, 320),
              [&] { return stageName(a.view) + QLatin1Char(' ') + Detail::text(shot); });
    }

    // Shift squares the drag; letting go of it gives the plain rectangle back. Alt grows it
    // from the centre.
    const StagedOverlay b = staged();
    const OverlayHand onB{b.view};
    // From (100,100), a Shift drag by (200,60) is checked as a square of the longer side, 200×200.
    onB.pressAndStep(Qt::ShiftModifier, QPointF(100, 100), QPointF(200, 60));
    checkSelection(QStringLiteral("Shift drag is square"), b.view, QRectF(100, 100, 200, 200));
    // Shift is dropped mid-drag; the next move to (300,160) must give the plain 200×60.
    overlayModifiers()(b.view, Qt::NoModifier);
    onB.dragTo(QPointF(300, 160));
    checkSelection(QStringLiteral("letting go of Shift unsquares it"), b.view, QRectF(100, 100, 200, 60));
    const StagedOverlay c = staged();
    // An Alt drag by (60,30) from (500,400) must span that much on both sides: 120×60 centred on
    // the press.
    OverlayHand{c.view}.pressAndStep(Qt::AltModifier, QPointF(500, 400), QPointF(60, 30));
    checkSelection(QStringLiteral("Option drag grows from the centre"), c.view, QRectF(440, 370, 120, 60));

    // Space moves the selection; the drag then resizes from the moved corner.
    const StagedOverlay d = staged();
    const OverlayHand onD{d.view};
    // A drag from (100,100) to (300,200). With Space held, a move to (350,260) shifts the 200×100
    // rectangle by (50,60), to (150,160).
    onD.pressAndStep(std::nullopt, QPointF(100, 100), QPointF(200, 100));
    onD.key(KeyCode::Space, QStringLiteral(" "));
    onD.dragTo(QPointF(350, 260));
    checkSelection(QStringLiteral("Space moves the selection"), d.view, QRectF(150, 160, 200, 100));
    onD.key(KeyCode::Space, QStringLiteral(" "), QEvent::KeyRelease);
    // With Space released, the moved top-left stays put and the corner follows the pointer: x 400
    // gives width 250.
    onD.dragTo(QPointF(400, 260));
    checkSelection(QStringLiteral("then resizing resumes from the moved corner"), d.view, QRectF(150, 160, 250, 100));
    onD.release(QPointF(400, 260));

    const StagedOverlay e = staged();
    const OverlayHand onE{e.view};
    // This overlay was given no windows, so a click at (10,10) must leave it selecting.
    onE.press(QPointF(10, 10));
    onE.release(QPointF(10, 10));
    check(QStringLiteral("a click on no window keeps selecting"), e.view->stage() == OverlayView::Stage::Selecting);
    onE.key(KeyCode::F, QStringLiteral("f"));
    {
        // The shot is the whole staged display, to within the pixel grid.
        const CanvasController *canvas = canvasOf(e.view);
        const std::optional<QRectF> shot = canvas ? std::optional<QRectF>(canvas->markup.shotRect()) : std::nullopt;
        const QRectF display(QPointF(0, 0), QSizeF(screen));
        // One device pixel in points, never more than one point: 0.5 at scale 2.
        const double hair = 1 / std::max(e.view->pixelScale(), 1.0);
        const bool whole = shot && std::abs(shot->left() - display.left()) < hair && std::abs(shot->top() - display.top()) < hair
                           && std::abs(shot->right() - display.right()) < hair
                           && std::abs(shot->bottom() - display.bottom()) < hair;
        check(QStringLiteral("F takes the full display"), e.view->stage() == OverlayView::Stage::Canvas && whole, [&] {
            return stageName(e.view) + QLatin1Char(' ') + Detail::text(shot) + QStringLiteral(" of ")
                   + Detail::text(display);
        });
    }

    const StagedOverlay f = staged();
    // At scale 2, x 10.25 falls at pixel 20.5, so 100 points wide may cover 200 or 201 whole
    // pixels; 50 points high must be exactly 100.
    const QImage cropped = f.view->croppedImage(QRectF(10.25, 10, 100, 50));
    check(QStringLiteral("area to clipboard is whole pixels"),
          !cropped.isNull() && (cropped.width() == 200 || cropped.width() == 201) && cropped.height() == 100,
          [&] { return QStringLiteral("%1x%2").arg(cropped.width()).arg(cropped.height()); });

    nudgeCheck(picture, screen);
    settingsPicture();
    Chain::next(1, handover);
}

void selectingStage(const Handover &handover)
{
    const StagedOverlay staged = stageOverlay(handover.picture, handover.screen.width(), handover.screen.height());
    const OverlayHand hand{staged.view};
    // The picture is written before the release, so it shows the overlay still selecting.
    hand.press(QPointF(270, 60));
    hand.dragTo(QPointF(700, 300));
    hand.dragTo(QPointF(1030, 460));
    writePicture(staged.view, QStringLiteral("1-selecting"));
    hand.release(QPointF(1030, 460));
    // The copy carries the overlay, its window and the canvas the release opened on to step 2.
    Handover on = handover;
    on.overlay = staged.view;
    on.window = staged.window;
    on.controller = canvasOf(staged.view);
    Chain::next(2, on);
}

} // namespace Autopilot

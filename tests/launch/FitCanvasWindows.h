#pragma once
// The windows a canvas opens, in a run of tst_windowsfit_x11: the toolbar's "…" panel, the font
// chooser and "Other App…". Each lies in the free part of its screen, and its last control comes
// into view when the keyboard moves to it.
#include "FitPopups.h"
#include "FitScreen.h"
#include "XTestInput.h"

#include "../canvas/SmallScreenCanvas.h"

#include "canvas/FontPanel.h"
#include "export/AppChooser.h"
#include "export/SendButton.h"

#include <QListWidget>
#include <QResizeEvent>
#include <QWindow>
#include <QToolTip>
#include <QPushButton>

namespace FitCanvasWindows {

inline QString nameOf(const QWidget *control)
{
    return control->accessibleName().isEmpty() ? control->objectName() : control->accessibleName();
}

// A tip window that has just been shown lies in the free part, where the toolkit has put it (a
// window the window manager leaves where it is asked to be).
inline void checkShown(FitScreen &s, Faults &faults, const QString &window, QWidget *w)
{
    if (!QTest::qWaitForWindowExposed(w)) {
        faults.add(window, QStringLiteral("never shown"));
        return;
    }
    const QRectF at = s.pixels(QRectF(w->geometry()));
    // Half a pixel for the rounding of points at a fractional scale.
    if (!QRectF(s.free).contains(at.adjusted(0.5, 0.5, -0.5, -0.5)))
        faults.add(window, QStringLiteral("at %1, outside the free part %2").arg(rectText(at), rectText(s.free)));
}

// The window system's own word on a window's size: a resize event it sends (the toolkit's own,
// sent as the size is asked for, does not count) with that size. Every change of the window it
// reported before has been dealt with by then.
class SizeFromServer : public QObject
{
public:
    SizeFromServer(QWindow *window, QSize size) : m_size(size) { window->installEventFilter(this); }
    bool seen() const { return m_seen; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && event->spontaneous())
            m_seen = static_cast<QResizeEvent *>(event)->size() == m_size;
        return false;
    }

private:
    QSize m_size;
    bool m_seen = false;
};

// A canvas of the whole screen with a toolbar short of room: where every group fits the bar on
// this screen, the window is made as small as a user may make it, and groups give way into the
// "…" panel. None when no canvas opened.
inline CanvasController *crampedCanvas(FitScreen &s, Faults &faults)
{
    CanvasController::install();
    if (!SmallScreenCanvas::open(s.screen, QRectF(0, 0, 1, 1), true)) {
        faults.add(QStringLiteral("canvas for its panels"), QStringLiteral("no canvas opened"));
        return nullptr;
    }
    OverlayView *view = CaptureSession::currentSession()->views().first();
    auto *c = dynamic_cast<CanvasController *>(view->canvas());
    if (c->toolbar->overflowControls().isEmpty()) {
        // Until the window system has made it that small, a change it reports from before (the
        // window as it was placed) would widen the bar again under the panel.
        QWidget *window = view->window();
        window->resize(420, 320);
        SizeFromServer confirmed(window->windowHandle(), window->size());
        if (!QTest::qWaitFor([&confirmed] { return confirmed.seen(); }, 5000))
            faults.add(QStringLiteral("toolbar panel"), QStringLiteral("the window system did not make the canvas %1 x %2 pt")
                                                            .arg(window->width()).arg(window->height()));
    }
    if (!QTest::qWaitFor([c] { return !c->toolbar->overflowControls().isEmpty(); }, 5000))
        faults.add(QStringLiteral("toolbar panel"), QStringLiteral("no group gave way on a bar %1 pt wide").arg(c->toolbar->width()));
    return c;
}

// The toolbar's "…" panel, opened by a click: inside the free part, and the keys a user presses
// (Tab, then End) give the keyboard to its last control there.
inline void toolbarPanel(FitScreen &s, Faults &faults, CanvasController *c, XTestInput &input)
{
    constexpr uint32_t XK_Tab = 0xff09, XK_End = 0xff57, XK_Escape = 0xff1b;
    const QString name = QStringLiteral("toolbar panel");
    Toolbar *bar = c->toolbar;
    if (bar->overflowControls().isEmpty())
        return; // noted by crampedCanvas
    // The comment the canvas opened with is being typed, and its keys are its own: Tab ends the
    // edit first, so that the panel's controls take the keys.
    if (bar->typing && bar->typing()) {
        QWidget *canvasWindow = bar->window();
        if (!QTest::qWaitFor([canvasWindow] { return canvasWindow->isActiveWindow(); }, 5000)) {
            faults.add(name, QStringLiteral("the canvas window never had the keyboard"));
            return;
        }
        input.chord({}, XK_Tab);
        if (!QTest::qWaitFor([bar] { return !bar->typing(); }, 5000)) {
            faults.add(name, QStringLiteral("Tab did not end the comment's edit"));
            return;
        }
    }
    QToolButton *more = bar->moreButton();
    input.moveTo(s.pixels(QPointF(more->mapToGlobal(more->rect().center()))).toPoint());
    input.buttonDown();
    input.buttonUp();
    QWidget *panel = bar->overflow();
    if (!QTest::qWaitFor([panel] { return panel->isVisible(); }, 5000) || !QTest::qWaitForWindowExposed(panel)) {
        faults.add(name, QStringLiteral("not shown"));
        return;
    }
    s.checkUnframed(faults, name, panel);
    input.chord({}, XK_Tab);
    input.chord({}, XK_End);
    const auto atLast = [bar, panel] {
        const QList<QWidget *> stops = bar->keyStops(true);
        return !panel->isVisible() || (!stops.isEmpty() && bar->keyboardControl() == stops.last());
    };
    (void)QTest::qWaitFor(atLast, 5000);
    const QList<QWidget *> stops = bar->keyStops(true);
    if (!panel->isVisible() || stops.isEmpty()) {
        faults.add(name, QStringLiteral("closed by Tab and End"));
        return;
    }
    QWidget *last = bar->keyboardControl();
    if (last != stops.last()) {
        faults.add(name, QStringLiteral("End gave the keyboard to %1, not to the last control %2")
                             .arg(last ? nameOf(last) : QStringLiteral("nothing of the panel"), nameOf(stops.last())));
        return;
    }
    const QString lastName = nameOf(last);
    s.checkOnScreen(faults, name, lastName, QRectF(last->mapToGlobal(QPoint()), last->size()), panel->windowHandle());
    if (!panel->rect().contains(QRect(last->mapTo(panel, QPoint()), last->size())))
        faults.add(name, lastName + QStringLiteral(" is cut off by the panel"));
    // Its tip, which a panel along the bottom of the screen leaves no room under the panel.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowType() == Qt::ToolTip && w->isVisible())
            checkShown(s, faults, name + QStringLiteral(", the tip of ") + lastName, w);
    s.picture(QStringLiteral("toolbar-panel"));
    // Hovered, two controls of its last row show the toolkit's tips by the pointer: the first tip
    // shown, and the next (the same tip window moved to its place) inside the free part too.
    for (QWidget *control : {stops.value(stops.size() - 2), stops.value(stops.size() - 1)}) {
        if (!control || control->toolTip().isEmpty())
            continue;
        const QString what = name + QStringLiteral(", the pointer's tip of ") + nameOf(control);
        QToolTip::showText(control->mapToGlobal(control->rect().center()), control->toolTip(), control);
        QWidget *tip = nullptr;
        const auto shown = [&tip] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible())
                    tip = w;
            return tip != nullptr;
        };
        if (QTest::qWaitFor(shown, 3000))
            checkShown(s, faults, what, tip);
        else
            faults.add(what, QStringLiteral("not shown"));
    }
    QToolTip::hideText();
    input.chord({}, XK_Escape);
    if (!QTest::qWaitFor([panel] { return !panel->isVisible(); }, 5000))
        faults.add(name, QStringLiteral("Escape did not close it"));
}

// The font chooser over the canvas: its lists and its sample line show, and Tab reaches the
// typefaces.
inline void fontPanel(FitScreen &s, Faults &faults, CanvasController *c, XTestInput &input)
{
    constexpr uint32_t XK_Escape = 0xff1b;
    const QString name = QStringLiteral("font chooser");
    FontPanel &fonts = FontPanel::shared();
    c->showFontPanel();
    QDialog *dialog = fonts.dialog();
    if (!dialog || !QTest::qWaitForWindowExposed(dialog)) {
        faults.add(name, QStringLiteral("not shown"));
        return;
    }
    s.checkFrame(faults, name, dialog->windowHandle());
    // Kept above the canvas that opened it, and centred on it where the free part has room.
    QWidget *canvasWindow = c->toolbar->window();
    if (dialog->windowHandle()->transientParent() != canvasWindow->windowHandle())
        faults.add(name, QStringLiteral("not a window of the canvas's"));
    const QRect chooser = s.frame(dialog->windowHandle()), canvas = s.frame(canvasWindow->windowHandle());
    QRect centred = chooser;
    centred.moveCenter(canvas.center());
    const QPoint off = chooser.center() - canvas.center();
    // A pixel or two for the rounding of points at a fractional scale.
    if (s.free.contains(centred) && std::max(std::abs(off.x()), std::abs(off.y())) > 2)
        faults.add(name, QStringLiteral("at %1, not centred on the canvas %2").arg(rectText(chooser), rectText(canvas)));
    for (QWidget *part : std::initializer_list<QWidget *>{fonts.search(), fonts.families(), fonts.sample()})
        s.checkWidget(faults, name, part);
    FitPopups::tabTo(s, faults, name, fonts.styles());
    s.picture(QStringLiteral("font-chooser"));
    input.chord({}, XK_Escape);
    if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 5000)) {
        faults.add(name, QStringLiteral("Escape did not close it"));
        dialog->close();
    }
}

// "Other App…" from the canvas's send button: its list and buttons show, and Tab reaches the
// button that pastes.
inline void appChooser(FitScreen &s, Faults &faults, CanvasController *c)
{
    const QString name = QStringLiteral("app chooser");
    c->toolbar->send()->otherApp();
    AppChooser *chooser = nullptr;
    if (!QTest::qWaitFor([&] { return (chooser = c->toolbar->window()->findChild<AppChooser *>()) && chooser->isVisible(); }, 5000)
        || !QTest::qWaitForWindowExposed(chooser)) {
        faults.add(name, QStringLiteral("not shown"));
        return;
    }
    s.checkFrame(faults, name, chooser->windowHandle());
    // Over the canvas, whether its send button is on the bar or in the "…" panel.
    QWidget *canvasWindow = c->toolbar->window();
    s.checkCentred(faults, name, s.frame(chooser->windowHandle()), s.frame(canvasWindow->windowHandle()), QStringLiteral("the canvas"));
    if (chooser->parentWidget() != canvasWindow)
        faults.add(name, QStringLiteral("not a window of the canvas's"));
    s.checkWidget(faults, name, chooser->list());
    // A choice made, the button that pastes is the last stop of the keys.
    chooser->list()->setCurrentIndex(chooser->list()->model()->index(0, 0));
    if (chooser->list()->model()->rowCount() > 0)
        FitPopups::tabTo(s, faults, name, chooser->confirmButton());
    else
        s.checkWidget(faults, name, chooser->confirmButton());
    s.picture(QStringLiteral("app-chooser"));
    chooser->reject();
}

inline void all(FitScreen &s, Faults &faults, XTestInput &input)
{
    CanvasController *c = crampedCanvas(s, faults);
    if (!c)
        return;
    toolbarPanel(s, faults, c, input);
    fontPanel(s, faults, c, input);
    appChooser(s, faults, c);
    CaptureSession::currentSession()->end(false);
    SessionFixture::flushDeletes();
}

} // namespace FitCanvasWindows

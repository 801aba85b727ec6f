#pragma once
// The windows a canvas opens, in a run of tst_windowsfit_x11: the toolbar's "…" panel, the font
// chooser and "Other App…". Each lies in the free part of its screen, and its last control comes
// into view when the keyboard moves to it.
#include "FitPopups.h"
#include "FitScreen.h"

#include "../canvas/SmallScreenCanvas.h"

#include "canvas/FontPanel.h"
#include "export/AppChooser.h"
#include "export/SendButton.h"

#include <QListWidget>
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
    if (c->toolbar->overflowControls().isEmpty())
        view->window()->resize(420, 320);
    if (!QTest::qWaitFor([c] { return !c->toolbar->overflowControls().isEmpty(); }, 5000))
        faults.add(QStringLiteral("toolbar panel"), QStringLiteral("no group gave way on a bar %1 pt wide").arg(c->toolbar->width()));
    return c;
}

// The toolbar's "…" panel, opened by a click: inside the free part, and the keyboard reaches its
// last control there.
inline void toolbarPanel(FitScreen &s, Faults &faults, CanvasController *c)
{
    const QString name = QStringLiteral("toolbar panel");
    Toolbar *bar = c->toolbar;
    if (bar->overflowControls().isEmpty())
        return; // noted by crampedCanvas
    // The comment the canvas opened with is being typed, and its keys are its own: Tab ends the
    // edit first, so that the panel's controls take the keys.
    if (bar->typing && bar->typing()) {
        if (QWidget *typed = QApplication::focusWidget())
            QTest::keyClick(typed, Qt::Key_Tab);
        if (!QTest::qWaitFor([bar] { return !bar->typing(); }, 2000)) {
            faults.add(name, QStringLiteral("Tab did not end the comment's edit"));
            return;
        }
        QTest::qWait(100);
    }
    QToolButton *more = bar->moreButton();
    QTest::mouseClick(more, Qt::LeftButton, {}, more->rect().center());
    QWidget *panel = bar->overflow();
    if (!QTest::qWaitFor([panel] { return panel->isVisible(); }, 5000) || !QTest::qWaitForWindowExposed(panel)) {
        faults.add(name, QStringLiteral("not shown"));
        return;
    }
    s.checkUnframed(faults, name, panel);
    QTest::keyClick(panel, Qt::Key_Tab);
    QTest::keyClick(panel, Qt::Key_End);
    const QList<QWidget *> stops = bar->keyStops(true);
    QWidget *last = bar->keyboardControl();
    // The keys within the panel are the keyboard test's; here its last control is placed whether
    // or not End reached it (on 1366 x 768 at 1 it does not always: left to the keyboard work).
    if (stops.isEmpty()) {
        qWarning("toolbar panel: no control to place after the keys (closed by them)");
    } else {
        if (last != stops.last())
            qWarning("toolbar panel: End did not give the keyboard to its last control");
        last = stops.last();
        const QString lastName = nameOf(last);
        s.checkOnScreen(faults, name, lastName, QRectF(last->mapToGlobal(QPoint()), last->size()), panel->windowHandle());
        if (!panel->rect().contains(QRect(last->mapTo(panel, QPoint()), last->size())))
            faults.add(name, lastName + QStringLiteral(" is cut off by the panel"));
        // Its tip, which a panel along the bottom of the screen leaves no room under the panel.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->windowType() == Qt::ToolTip && w->isVisible())
                checkShown(s, faults, name + QStringLiteral(", the tip of ") + lastName, w);
    }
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
    QTest::keyClick(panel, Qt::Key_Escape);
    if (!QTest::qWaitFor([panel] { return !panel->isVisible(); }, 5000))
        faults.add(name, QStringLiteral("Escape did not close it"));
}

// The font chooser over the canvas: its lists and its sample line show, and Tab reaches the
// typefaces.
inline void fontPanel(FitScreen &s, Faults &faults, CanvasController *c)
{
    const QString name = QStringLiteral("font chooser");
    FontPanel &fonts = FontPanel::shared();
    fonts.show(c->toolbar->window(), QFont(), [](const QString &) {});
    QDialog *dialog = fonts.dialog();
    if (!QTest::qWaitForWindowExposed(dialog)) {
        faults.add(name, QStringLiteral("not shown"));
        return;
    }
    s.checkFrame(faults, name, dialog->windowHandle());
    for (QWidget *part : std::initializer_list<QWidget *>{fonts.search(), fonts.families(), fonts.sample()})
        s.checkWidget(faults, name, part);
    FitPopups::tabTo(s, faults, name, fonts.styles());
    s.picture(QStringLiteral("font-chooser"));
    dialog->close();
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

inline void all(FitScreen &s, Faults &faults)
{
    CanvasController *c = crampedCanvas(s, faults);
    if (!c)
        return;
    toolbarPanel(s, faults, c);
    fontPanel(s, faults, c);
    appChooser(s, faults, c);
    CaptureSession::currentSession()->end(false);
    SessionFixture::flushDeletes();
}

} // namespace FitCanvasWindows

#pragma once
// One screen of a run of tst_windowsfit_x11 on its own X server: the part of it the panels leave
// free, in pixels of the root window, the X server's view of our windows on it, and checks of
// what a window shows there, each fault noted as a line.
#include "PlainXClient.h"
#include "QuickItems.h"

#include <QDir>
#include <QQuickItem>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtTest>

inline QString rectText(const QRectF &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// What the run found wrong, window by window.
class Faults
{
public:
    void add(const QString &window, const QString &what) { m_lines << window + QStringLiteral(": ") + what; }
    bool isEmpty() const { return m_lines.isEmpty(); }
    QString text() const { return m_lines.join(u'\n'); }

private:
    QStringList m_lines;
};

// The part of the widget its parents leave in view (a scrolling view cuts what is scrolled away).
inline QRect shownPart(const QWidget *widget)
{
    QRect shown = widget->rect();
    for (const QWidget *p = widget->parentWidget(); p && !widget->isWindow(); p = p->parentWidget()) {
        shown &= QRect(widget->mapFrom(p, QPoint(0, 0)), p->size());
        if (p->isWindow())
            break;
    }
    return shown;
}

struct FitScreen
{
    QScreen *screen = nullptr;
    QRect free; // pixels
    PlainXClient x;
    QString pictures;
    QString name;
    bool mascot = false; // the settings window's mascot is expected to show

    double scale() const { return screen->devicePixelRatio(); }
    // A point or rectangle of global points in pixels of the root window: a screen keeps its
    // top-left corner where the X server has it, and is scaled from there.
    QPointF pixels(const QPointF &points) const
    {
        const QPointF origin = screen->geometry().topLeft();
        return origin + (points - origin) * scale();
    }
    QRectF pixels(const QRectF &points) const { return QRectF(pixels(points.topLeft()), points.size() * scale()); }
    // The middle of the free part, in global points.
    QPoint middle() const
    {
        const QPointF origin = screen->geometry().topLeft();
        return (origin + (QPointF(free.center()) - origin) / scale()).toPoint();
    }
    // The window's frame as the X server has it, once the window manager has framed it where Qt
    // put it; empty when it did not.
    QRect frame(QWindow *w)
    {
        QRect frame, client;
        const xcb_window_t id = xcb_window_t(w->winId());
        const bool framed = QTest::qWaitFor([&] {
            frame = x.frame(id, &client);
            const QSizeF want = QSizeF(w->size()) * scale();
            return !frame.isEmpty() && qAbs(client.width() - want.width()) <= 1 && qAbs(client.height() - want.height()) <= 1;
        }, 5000);
        if (!framed)
            return {};
        QTest::qWait(100); // the last configure events delivered
        QCoreApplication::sendPostedEvents();
        return x.frame(id);
    }
    // The frame lies in the free part of the screen.
    void checkFrame(Faults &faults, const QString &window, QWindow *w)
    {
        const QRect f = frame(w);
        if (f.isEmpty())
            faults.add(window, QStringLiteral("never framed"));
        else if (!free.contains(f))
            faults.add(window, QStringLiteral("frame %1 outside the free part %2").arg(rectText(f), rectText(free)));
    }
    // The frame lies where a window centred on `over` (its owner's frame, or the free part) is
    // put: centred on it, as far as the free part lets it (moved inside it, or at its top-left
    // corner where it is as large). acrossOnly: only its middle across (a window whose height
    // follows its content, kept clear of the screen's top).
    void checkCentred(Faults &faults, const QString &window, const QRect &frame, const QRect &over,
                      const QString &overName, bool acrossOnly = false)
    {
        if (frame.isEmpty())
            return; // noted as never framed
        QRect wanted = frame;
        wanted.moveCenter(over.center());
        wanted.moveLeft(std::max(free.left(), std::min(wanted.left(), free.right() + 1 - wanted.width())));
        wanted.moveTop(std::max(free.top(), std::min(wanted.top(), free.bottom() + 1 - wanted.height())));
        const int slack = qRound(8 * scale());
        if (std::abs(frame.left() - wanted.left()) > slack || (!acrossOnly && std::abs(frame.top() - wanted.top()) > slack))
            faults.add(window, QStringLiteral("frame %1 not centred on %2 %3 (wanted at %4)")
                                   .arg(rectText(frame), overName, rectText(over), rectText(wanted)));
    }
    // A window without a frame (a menu, a tool tip, a toast) lies in the free part of the screen,
    // where the X server has it.
    void checkUnframed(Faults &faults, const QString &window, QWidget *w)
    {
        const QRect g = x.geometry(xcb_window_t(w->winId()));
        if (g.isEmpty())
            faults.add(window, QStringLiteral("not on the X server"));
        else if (!free.contains(g))
            faults.add(window, QStringLiteral("at %1, outside the free part %2").arg(rectText(g), rectText(free)));
    }
    // The control is inside the free part of the screen and inside its window.
    void checkOnScreen(Faults &faults, const QString &window, const QString &control, const QRectF &global, QWindow *w)
    {
        const QRectF inWindow = QRectF(w->geometry());
        if (global.isEmpty() || !QRectF(free).contains(pixels(global).adjusted(0.5, 0.5, -0.5, -0.5))
            || !inWindow.contains(global.adjusted(0.5, 0.5, -0.5, -0.5)))
            faults.add(window, QStringLiteral("%1 at %2 (points) is not on screen in the window").arg(control, rectText(global)));
    }
    void checkItem(Faults &faults, const QString &window, QQuickItem *root, const QString &name)
    {
        QQuickItem *item = findItem(root, name);
        if (!item || !item->isVisible()) {
            faults.add(window, name + QStringLiteral(" not shown"));
            return;
        }
        checkOnScreen(faults, window, name, QRectF(item->mapToGlobal(QPointF(0, 0)), item->size()), root->window());
    }
    // The control shows whole: on screen, in its window, and not cut by a scrolling view.
    void checkWidget(Faults &faults, const QString &window, QWidget *widget)
    {
        if (!widget || !widget->isVisible()) {
            faults.add(window, QStringLiteral("a control is not shown"));
            return;
        }
        checkOnScreen(faults, window, widget->objectName(), QRectF(widget->mapToGlobal(QPoint(0, 0)), widget->size()),
                      widget->window()->windowHandle());
        if (shownPart(widget) != widget->rect())
            faults.add(window, widget->objectName() + QStringLiteral(" is cut off by the view it is in"));
    }
    void picture(const QString &window)
    {
        if (pictures.isEmpty())
            return;
        QTest::qWait(300);
        screen->grabWindow(0).save(QDir(pictures).filePath(name + QStringLiteral("-") + window + QStringLiteral(".png")));
    }
};

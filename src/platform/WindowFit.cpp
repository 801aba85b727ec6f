#include "platform/WindowFit.h"

#include "platform/WindowFrame.h"
#include "platform/WorkArea.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QScreen *WindowFit::screenInUse()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    return screen ? screen : QGuiApplication::primaryScreen();
}

void WindowFit::place(QWidget *window, QSize wanted, QSize least)
{
    const QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    QScreen *screen = owner && owner->isVisible() ? owner->screen() : screenInUse();
    if (!screen)
        return;
    const QRect visible = WorkArea::of(screen);
    const QMargins frame = WindowFrame::around(screen);
    QRect content = WorkArea::centredInside(wanted, frame, visible, least);
    if (owner && owner->isVisible()) {
        QRect outer = content.marginsAdded(frame);
        outer.moveCenter(owner->frameGeometry().center());
        content = WorkArea::keepInside(outer, visible).marginsRemoved(frame);
    }
    window->setGeometry(content);
}

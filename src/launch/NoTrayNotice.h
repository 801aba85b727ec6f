#pragma once
#include <QPoint>
#include <QRect>
#include <QSize>

class QMenu;

// Without a tray host the status menu comes up at the pointer when Quillet™ is started again.
namespace NoTrayNotice {
// Shows the menu at the pointer, placed by menuPlace on the free part of the pointer's screen.
void popUpAtPointer(QMenu *menu);
// Where a menu of this size goes for the pointer in the free area: below the pointer, or above it
// where there is no room below; where there is room for neither, beside it (right, else left),
// so that the pointer rests on no item, whose tip would cover the item under it.
QPoint menuPlace(QSize menu, QPoint pointer, const QRect &area);
} // namespace NoTrayNotice

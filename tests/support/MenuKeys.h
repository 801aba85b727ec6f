#pragma once
#include "XTestInput.h"

#include <QMenu>
#include <QtTest>

// Moves an open menu's highlight down with the Down key, as a user would, until the item titled
// `title` has it; false when it never gets there.
inline bool highlightWithKeys(XTestInput &input, QMenu *menu, const QString &title)
{
    constexpr uint32_t XK_Down = 0xff54;
    const auto there = [&] { return menu->activeAction() && menu->activeAction()->text() == title; };
    for (qsizetype i = 0; i < 2 * menu->actions().size() && !there(); ++i) {
        const QAction *was = menu->activeAction();
        input.keyDown(XK_Down);
        input.keyUp(XK_Down);
        if (!QTest::qWaitFor([&] { return menu->activeAction() != was; }))
            return false;
    }
    return there();
}

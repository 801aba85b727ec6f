#pragma once
// The dialogs of a run of tst_windowsfit_x11: those the menus open with no window of ours behind
// them (Clear History, Open Image) centred in the free part of the monitor the pointer is on, and
// the settings window's folder chooser centred over that window and kept above it; each with its
// frame inside the free part.
#include "FitScreen.h"

#include "launch/MenuDialogs.h"
#include "platform/linux/QtDialogs.h"

#include <QApplication>
#include <QTimer>

#include <functional>

namespace FitDialogs {

// Runs `open`, which shows a modal dialog and waits for it, and checks the dialog as it shows:
// its frame in the free part of `s`, centred on `owner`'s frame (or on the free part without
// one, as far as the free part lets it), and kept above `owner`. Then closes it.
inline void check(FitScreen &s, Faults &faults, const QString &name, const std::function<void()> &open,
                  QWindow *owner = nullptr)
{
    bool seen = false;
    QTimer look;
    look.setInterval(50);
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (seen || !dialog || !dialog->isVisible())
            return;
        seen = true;
        look.stop();
        const QRect frame = s.frame(dialog->windowHandle());
        if (frame.isEmpty()) {
            faults.add(name, QStringLiteral("never framed"));
        } else {
            if (!s.free.contains(frame))
                faults.add(name, QStringLiteral("frame %1 outside the free part %2").arg(rectText(frame), rectText(s.free)));
            s.checkCentred(faults, name, frame, owner ? s.frame(owner) : s.free,
                           owner ? QStringLiteral("its window") : QStringLiteral("the free part"));
        }
        if (owner && s.x.transientFor(xcb_window_t(dialog->winId())) != xcb_window_t(owner->winId()))
            faults.add(name, QStringLiteral("not kept above its window"));
        s.picture(QStringLiteral("dialog-") + QString(name).replace(u' ', u'-'));
        dialog->close();
    });
    look.start();
    open();
    if (!seen)
        faults.add(name, QStringLiteral("not shown"));
}

// The dialogs the menus open, on the monitor of the pointer.
inline void menuDialogs(FitScreen &s, Faults &faults)
{
    check(s, faults, QStringLiteral("Clear History"), [] { MenuDialogs::askClearHistory(); });
    check(s, faults, QStringLiteral("Open Image"), [] { MenuDialogs::chooseImages(); });
}

} // namespace FitDialogs

#pragma once
#include "platform/TrayLook.h"

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QRect>
#include <QTimer>

#include <functional>
#include <optional>

class QSystemTrayIcon;

// Keeps the tray icon's glyph in a colour that reads on the panel showing it: the colour the
// tray gives symbolic icons when it names one; else light on a dark panel and dark on a light
// one; else, with no panel to look at (a status-notifier host draws the icon itself), after the
// desktop's colour scheme. Looks again when the icon moves (a tray that started, restarted or
// moved) and every half minute (a panel or a colour scheme that changed in place). The looks
// wait on the window system, so they run on a worker thread: the main thread only hands them
// our windows and takes their answer. A look that finds a window of ours over the panel (a
// capture's overlay) keeps the colour and looks again at the next poll. Main thread only.
class TrayGlyph : public QObject
{
    Q_OBJECT
public:
    // draw gives the icon in a glyph colour; the icon takes it now and whenever the colour changes.
    TrayGlyph(QSystemTrayIcon *icon, std::function<QIcon(const QColor &)> draw);

    QColor colour() const { return m_colour; }
    // Whether a look or a poll is out, its answer not in yet.
    bool looking() const { return m_asking; }
    // Looks at the panel (off the main thread) and redraws the icon when its colour changed.
    void look();
    // Asks where the icon is (off the main thread), and looks at the panel when it moved or every
    // lookEveryPolls polls. The timer calls it every pollMs.
    void poll();

    // The rule: the tray's symbolic colour, else the one that reads on the panel, else on the
    // desktop's window colour.
    static QColor choose(const std::optional<QColor> &symbolic, const std::optional<QColor> &panel,
                         const QColor &scheme);

    static constexpr int pollMs = 1500;
    static constexpr int lookEveryPolls = 20;

signals:
    // A look's answer came in (the colour is changed by then when it had to change).
    void looked();

private:
    void ask(bool look);
    void answer(const TrayLook::Seen &seen);
    void show(const QColor &colour);

    QSystemTrayIcon *m_icon;
    std::function<QIcon(const QColor &)> m_draw;
    QTimer m_timer;
    QRect m_seenAt; // where the icon was at the last answer, in root pixels
    int m_polls = 0;
    bool m_asking = false;    // an ask is out
    bool m_pendingLook = false; // a look was asked while an ask was out: it goes once that is in
    bool m_lookAgain = false;   // the panel was covered: the next poll looks again
    QColor m_colour;
};

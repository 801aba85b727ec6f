#pragma once
#include "platform/WorkArea.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSet>

#include <memory>
#include <optional>

// The visible frames as the X server has them: each monitor (RandR) less the bands that the
// clients' _NET_WM_STRUT_PARTIAL (or _NET_WM_STRUT) reserve on it. Where no client declares a
// strut, the desktop's bar is the window manager's own (a shell that draws it itself): then the
// manager's _NET_WORKAREA counts, for the only monitor or the primary one. It is one rectangle
// over the whole screen, cut by the manager's own reckoning of the struts, which goes wrong once
// the monitors are not all as tall and as wide as the screen; so struts, where there are any,
// are read instead. A manager that lists each monitor's area (_GTK_WORKAREAS_D<n>) is followed
// on every monitor.
//
// What it read is kept until the window manager changes its client list, work area or desktop, a
// panel changes its struts or goes, or a screen changes; then it is read again once control is
// back in the event loop, without waiting for the server, and onChange is called when an answer
// differs (a frame asked for before then is read at once). Without an X display
// (the offscreen platform of the tests) it answers Qt's available geometry.
class X11WorkArea : public WorkArea::Source, private QAbstractNativeEventFilter
{
public:
    X11WorkArea();
    ~X11WorkArea() override;
    QRect visibleFrame(const QScreen *screen) override;

private:
    struct Reading
    {
        QSize rootSize;
        QList<WorkArea::Strut> struts;
        std::optional<QRect> netWorkArea;
        QList<QRect> monitorAreas; // _GTK_WORKAREAS_D<n>
        QSet<quint32> strutWindows;
        quint32 monitorAreasAtom = 0;
        bool operator==(const Reading &) const = default;
    };
    class Asking;
    static Reading read();
    void readSoon();
    void askRound(const std::shared_ptr<Asking> &asking, int round);
    void settle(const Reading &now);
    const Reading &current();
    // The frame of a monitor (root pixels) by what was read.
    QRect freePixels(const Reading &r, const QRect &monitor, bool only, bool primary) const;
    void follow(const Reading &r);
    void forget();
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    std::optional<Reading> m_reading;
    const Reading m_unread{}; // answered before anything was read, with the server held
    static constexpr int briefWaitMs = 50;
    bool m_stale = false;
    // What onChange last answered for, and whether screens changed since.
    std::optional<Reading> m_announced;
    bool m_screensChanged = false;
    QSet<quint32> m_followed; // strut windows whose changes we hear
    bool m_recheckQueued = false;
    bool m_readingSoon = false; // a reading's questions are out
    bool m_staleAgain = false;  // and a change came after they were sent
    bool m_x11 = false;
    QObject m_context; // what the connections and the queued re-reading live on
};

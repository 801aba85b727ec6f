#pragma once
#include <QList>
#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

class QScreen;

// The part of each screen that panels, docks and the desktop's bars leave to windows (a screen's
// visible frame), in Qt's global points. Every window we place goes inside it.
//
// Qt's own QScreen::availableGeometry() cannot be trusted for this on X11: with more than one
// monitor it is the whole monitor, panels and all. The X11 source reads the window manager's work
// area and the panels' struts itself and cuts them per monitor; it follows panels that come, go
// or change, and screens that change, and says so through changed(). Main thread only.
class WorkArea : public QObject
{
    Q_OBJECT
public:
    // What the window system says about the panels.
    class Source
    {
    public:
        virtual ~Source() = default;
        // The visible frame of a screen in global points; empty when the source knows nothing of
        // that screen (the whole screen is then free).
        virtual QRect visibleFrame(const QScreen *screen) = 0;
        // Set by WorkArea: to be called whenever an answer may have changed.
        std::function<void()> onChange;
    };

    static WorkArea &shared();
    // The visible frame of a screen: inside its geometry, its whole geometry when no panel takes
    // any of it (or when what the panels reserve would leave nothing). Empty for no screen.
    static QRect of(const QScreen *screen);
    QRect visibleFrame(const QScreen *screen);
    // The frame moved as little as it takes to lie inside visible; one taller (wider) than
    // visible has its top (left) edge on visible's, so that its title bar stays on screen.
    static QRect keepInside(QRect frame, const QRect &visible);
    // Where a window goes whose content wants to be `wanted` in size, under the window manager's
    // frame (`frame` around the content): its content rectangle, with the frame centred in
    // visible and inside it. A content too large for that is made smaller, to no less than
    // `least`; only a visible frame smaller still leaves the frame larger than it.
    static QRect centredInside(QSize wanted, const QMargins &frame, const QRect &visible, QSize least = QSize(1, 1));
    // The largest content of at most `wanted` whose frame fits in visible (not below `least`).
    static QSize fittingSize(QSize wanted, const QMargins &frame, const QRect &visible, QSize least = QSize(1, 1));
    // Puts a source in place of the window system's (tests); null brings the window system's
    // back. Either way changed() follows.
    void setSource(std::unique_ptr<Source> source);

    // What one window reserves along the edges of the whole X screen (_NET_WM_STRUT_PARTIAL), in
    // root pixels. Each band runs along its edge from start to end (inclusive) and is as deep as
    // the edge's value.
    struct Strut
    {
        int left = 0, right = 0, top = 0, bottom = 0;
        int leftStartY = 0, leftEndY = 0, rightStartY = 0, rightEndY = 0;
        int topStartX = 0, topEndX = 0, bottomStartX = 0, bottomEndX = 0;

        // From the twelve values of _NET_WM_STRUT_PARTIAL, or the four of _NET_WM_STRUT (whose bands
        // run the whole length of their edge of a root of rootSize); none for any other count.
        static std::optional<Strut> fromValues(const QList<quint32> &values, QSize rootSize);
        bool operator==(const Strut &) const = default;
    };
    // The part of a monitor (root pixels) that the struts leave free. A band counts for the
    // monitor when it runs alongside the monitor and its inner edge lies on it: a panel on
    // another monitor reserves from the root's edge across every monitor between, and those keep
    // their room. A band that would leave nothing is not counted.
    static QRect freeArea(const QRect &monitor, QSize rootSize, const QList<Strut> &struts);

signals:
    // The visible frame of some screen may have changed: panels came, went or moved, or screens did.
    void changed();

private:
    WorkArea();
    std::unique_ptr<Source> m_source;
};

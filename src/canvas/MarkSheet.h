#pragma once
#include "canvas/MarkRunItem.h"

#include "platform/Scheduler.h"

#include <QList>
#include <QRect>
#include <QSet>
#include <QUuid>

class QGraphicsItem;
class ShapeLayers;

// The arrows and boxes of a page that shows many of them. Drawing a mark costs the painting
// thread about a millisecond, however little of it is shown (the antialiased outline of its wide
// strokes is rasterised whole), so a page showing a thousand marks held the main thread a second
// at every frame. Here runs of consecutive marks are painted from pictures drawn on workers
// (MarkRunItem) and their own items are hidden; a mark drawn or edited since the page was shown
// is drawn by its own items, in its place between the runs, so that marks drawn over a large
// page cost only themselves. An edit that breaks a run draws the marks of its pieces directly
// until their pictures come, so that it shows at once and exactly. Once the marks stand still
// for settleSeconds, they are gathered again into one run, whose picture is drawn while the old
// ones are still shown and takes their place when it is there.
//
// Pages with fewer than threshold() marks are drawn by the marks' items alone, as are all
// marks while the sheet is given fewer.
class MarkSheet
{
public:
    static constexpr double settleSeconds = 1;
    // 150 unless a test changes it.
    static int &threshold();

    MarkSheet(QGraphicsItem *container, Scheduler *scheduler);
    ~MarkSheet();
    MarkSheet(const MarkSheet &) = delete;
    MarkSheet &operator=(const MarkSheet &) = delete;

    struct Mark {
        QUuid id;
        ShapeLayers *layers = nullptr;
        bool changed = false; // its drawing changed since the last sync, or it is new
    };
    // The page's arrows and boxes, bottom first, after their items were brought up to date.
    void sync(const QList<Mark> &marks);

    // Whether the marks are painted from pictures, how many runs and marks drawn by their own
    // items there are, and whether every run shown has the picture of the view last painted and
    // no gathering is under way (tests, benchmarks).
    bool active() const { return !m_runs.isEmpty(); }
    int runCount() const { return int(m_runs.size()); }
    int ownDrawn() const { return int(m_own.size()); }
    bool settled() const;

private:
    void clear(const QList<Mark> &marks);
    MarkRunItem *makeRun(QList<ShapeLayers *> marks, bool drawMeanwhile, double z);
    // Starts drawing all marks as one run, unless they are (and not `always`).
    void gather(bool always);
    // Shows the gathered run in place of the runs and the marks drawn by their items.
    void takeGathered();
    void dropGathering();
    void noteView(const SheetGrid &grid, const QRect &shown);

    QGraphicsItem *m_container;
    Scheduler *m_scheduler;
    Scheduler::Ticket m_settle = 0;
    QList<MarkRunItem *> m_runs;     // shown, bottom first
    MarkRunItem *m_gathering = nullptr; // all marks in one run, hidden until its picture is there
    QList<ShapeLayers *> m_order;    // the marks of the last sync, bottom first
    QSet<QUuid> m_known;             // the ids of the last sync
    QSet<ShapeLayers *> m_own;       // marks drawn by their own items
    bool m_runsStale = false;        // the runs shown are older than their marks
    SheetGrid m_grid;                // the view last painted
    QRect m_shown;
};

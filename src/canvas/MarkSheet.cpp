#include "canvas/MarkSheet.h"

#include "canvas/ShapeLayers.h"

#include <QGraphicsPathItem>

namespace {
// The marks' items are hidden by their opacity: their visibility says whether a halo is needed.
void drawnByItems(ShapeLayers *layers, bool own, double z)
{
    for (QGraphicsItem *item : {static_cast<QGraphicsItem *>(layers->halo), static_cast<QGraphicsItem *>(layers->fill)}) {
        item->setOpacity(own ? 1 : 0);
        item->setZValue(z);
    }
}
} // namespace

int &MarkSheet::threshold()
{
    static int marks = 150;
    return marks;
}

MarkSheet::MarkSheet(QGraphicsItem *container, Scheduler *scheduler)
    : m_container(container)
    , m_scheduler(scheduler)
{
}

MarkSheet::~MarkSheet()
{
    if (m_settle)
        m_scheduler->cancel(m_settle);
    delete m_gathering;
    qDeleteAll(m_runs);
}

void MarkSheet::clear(const QList<Mark> &marks)
{
    dropGathering();
    qDeleteAll(m_runs);
    m_runs.clear();
    m_own.clear();
    m_order.clear();
    m_known.clear();
    m_runsStale = false;
    for (qsizetype i = 0; i < marks.size(); ++i) {
        drawnByItems(marks.at(i).layers, true, double(i));
        m_order << marks.at(i).layers;
        m_known.insert(marks.at(i).id);
    }
    if (m_settle) {
        m_scheduler->cancel(m_settle);
        m_settle = 0;
    }
}

void MarkSheet::sync(const QList<Mark> &marks)
{
    if (marks.size() < threshold()) {
        clear(marks);
        return;
    }
    qsizetype unknown = 0, changedKnown = 0;
    bool anyChanged = false;
    for (const Mark &m : marks) {
        const bool known = m_known.contains(m.id);
        unknown += known ? 0 : 1;
        changedKnown += known && m.changed ? 1 : 0;
        anyChanged = anyChanged || m.changed;
    }
    bool pictured = false;
    for (const MarkRunItem *run : std::as_const(m_runs))
        pictured = pictured || run->hasPicture();
    // Many marks drawn anew at once (their outlines after the shots under them changed): drawn
    // by their items they would hold the main thread as a page shown does, so they are gathered
    // into one run at once, what is shown staying until its picture is there. Until then the
    // runs shown are stale: any further change gathers again, the marks it changes drawn by
    // their items meanwhile.
    const bool massive = changedKnown >= threshold();
    const bool many = unknown < marks.size() && (massive || m_runsStale);
    if (many && pictured && !m_grid.isNull()) {
        m_order.clear();
        for (qsizetype i = 0; i < marks.size(); ++i) {
            const Mark &m = marks.at(i);
            if (!m_known.contains(m.id) || (m.changed && !massive))
                m_own.insert(m.layers);
            if (m_own.contains(m.layers))
                drawnByItems(m.layers, true, double(i));
            m_order << m.layers;
        }
        m_known.clear();
        for (const Mark &m : marks)
            m_known.insert(m.id);
        if (m_settle)
            m_scheduler->cancel(m_settle);
        m_settle = 0;
        m_runsStale = true;
        gather(true);
        return;
    }
    // A page just shown: its marks are drawn from pictures only, nothing meanwhile, rather than
    // each by itself on the main thread. Marks added to a page shown are drawn by their items.
    const bool fresh = unknown == marks.size() || many;
    QSet<ShapeLayers *> own;
    if (!fresh) {
        for (const Mark &m : marks) {
            if (m.changed || !m_known.contains(m.id) || m_own.contains(m.layers))
                own.insert(m.layers);
        }
    }
    bool sameLayout = !fresh && own == m_own && marks.size() == m_order.size() && !m_runs.isEmpty();
    for (qsizetype i = 0; sameLayout && i < marks.size(); ++i)
        sameLayout = marks.at(i).layers == m_order.at(i);
    if (anyChanged) {
        // A gathering under way holds the marks as they were.
        dropGathering();
        if (m_settle)
            m_scheduler->cancel(m_settle);
        m_settle = 0;
    }
    if (!sameLayout) {
        dropGathering();
        // The runs: the longest stretches of marks not drawn by their own items. A stretch that
        // was a run before keeps its run and picture.
        QList<MarkRunItem *> old = fresh ? QList<MarkRunItem *>() : m_runs;
        if (fresh)
            qDeleteAll(m_runs);
        m_runs.clear();
        QList<ShapeLayers *> stretch;
        qsizetype first = 0;
        const auto endStretch = [&] {
            if (stretch.isEmpty())
                return;
            MarkRunItem *run = nullptr;
            for (qsizetype k = 0; k < old.size() && !run; ++k) {
                if (old.at(k)->marks() == stretch) {
                    run = old.takeAt(k);
                    run->setZValue(double(first));
                }
            }
            m_runs << (run ? run : makeRun(stretch, !fresh, double(first)));
            stretch.clear();
        };
        for (qsizetype i = 0; i < marks.size(); ++i) {
            ShapeLayers *layers = marks.at(i).layers;
            const bool byItems = own.contains(layers);
            drawnByItems(layers, byItems, double(i));
            if (byItems) {
                endStretch();
            } else {
                if (stretch.isEmpty())
                    first = i;
                stretch << layers;
            }
        }
        endStretch();
        qDeleteAll(old);
        m_runsStale = false;
        m_own = own;
        m_order.clear();
        m_known.clear();
        for (const Mark &m : marks) {
            m_order << m.layers;
            m_known.insert(m.id);
        }
    }
    if (!m_settle && (!m_own.isEmpty() || m_runs.size() > 1))
        m_settle = m_scheduler->after(settleSeconds, [this] {
            m_settle = 0;
            gather(false);
        });
}

MarkRunItem *MarkSheet::makeRun(QList<ShapeLayers *> marks, bool drawMeanwhile, double z)
{
    auto *run = new MarkRunItem(std::move(marks), drawMeanwhile, m_container);
    run->setZValue(z);
    run->onPainted = [this](const SheetGrid &grid, const QRect &shown) { noteView(grid, shown); };
    return run;
}

void MarkSheet::noteView(const SheetGrid &grid, const QRect &shown)
{
    m_grid = grid;
    m_shown = shown;
}

void MarkSheet::gather(bool always)
{
    if ((!always && m_own.isEmpty() && m_runs.size() <= 1) || m_grid.isNull())
        return;
    dropGathering();
    m_gathering = makeRun(m_order, false, 0);
    m_gathering->setVisible(false);
    m_gathering->onPictured = [this] { takeGathered(); };
    m_gathering->request(m_grid, m_shown);
    // Marks all off the view need no picture to be shown.
    if (m_gathering && !m_gathering->drawing())
        takeGathered();
}

void MarkSheet::takeGathered()
{
    MarkRunItem *run = m_gathering;
    m_gathering = nullptr;
    run->onPictured = {};
    qDeleteAll(m_runs);
    m_runs = {run};
    for (qsizetype i = 0; i < m_order.size(); ++i)
        drawnByItems(m_order.at(i), false, double(i));
    m_own.clear();
    m_runsStale = false;
    run->setVisible(true);
}

void MarkSheet::dropGathering()
{
    delete m_gathering;
    m_gathering = nullptr;
}

bool MarkSheet::settled() const
{
    if (m_gathering)
        return false;
    for (const MarkRunItem *run : m_runs) {
        if (run->drawing() || !run->covers(m_grid, m_shown))
            return false;
    }
    return true;
}

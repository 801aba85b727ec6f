/*
 * Saves three copies of the last page to the history as earlier captures, three days back and 100,
 * 200 and 300 seconds apart. It checks that they end the rail's list newest first, that the down
 * arrow past the last page opens them as new pages in the rail's order, and that the up arrow
 * walks back. It then opens two of them out of turn and checks that each page takes its place by
 * date, keeping the window's pages newest first.
 */
#include "RailWalk.h"

#include "Autopilot.h"
#include "Detail.h"
#include "Lookups.h"
#include "PageSteps.h"

#include "canvas/CanvasController.h"
#include "history/Recents.h"
#include "platform/KeyTable.h"

namespace Autopilot {
namespace {
using namespace Detail;

// The first page opened from the history entry with that id, or -1 when none is open.
int pageWithHistory(const CanvasController *c, const QString &id)
{
    for (int i = 0; i < c->pages.size(); ++i)
        if (c->pages.at(i).historyID == id)
            return i;
    return -1;
}
} // namespace

void railWalk(CanvasController *c, QWidget *host)
{
    using PageSteps::key;
    if (!c || !PageSteps::hasWindow(host) || c->pages.isEmpty()) {
        check(QStringLiteral("the rail can be walked"), false);
        return;
    }
    c->saveCurrentPage();
    const CanvasController::Page last = c->pages.last();
    // 259200 seconds is three days. Each copy is dated 100, 200 or 300 seconds before that, so
    // walk lists them newest first; a copy the history does not save is left out.
    const QDateTime base = QDateTime::currentDateTime().addSecs(-259200);
    QStringList walk;
    for (const int back : {100, 200, 300})
        if (const std::optional<QString> id =
                Recents::save(last.markup, last.images, last.picture.value_or(QImage()), std::nullopt,
                              QStringLiteral("walk"), std::nullopt, base.addSecs(-back), true))
            walk.append(*id);
    c->refreshRail(false);

    const QStringList shown = c->recentShownIDs();
    // The last three shown must be the saved copies, in walk's order.
    const QStringList lastShown = shown.mid(std::max<qsizetype>(0, shown.size() - 3));
    check(QStringLiteral("earlier captures are listed by when they were taken, the newest first"),
          walk.size() == 3 && lastShown == walk, [&] { return versus(lastShown, walk); });

    c->selectPage(int(c->pages.size()) - 1);
    const int l = int(c->pages.size());
    const QStringList rows = c->railRowIDs();
    const int i = int(rows.indexOf(c->pageID(c->currentPage)));
    // The last page's row needs two rows after it, for the two presses of the down arrow.
    if (i < 0 || rows.size() < i + 3) {
        check(QStringLiteral("the down arrow goes on into the earlier captures"), false,
              [&] { return text(int(rows.size())) + QStringLiteral(" rows"); });
        return;
    }
    const auto pagesAndCurrent = [c] { return text(int(c->pages.size())) + QLatin1Char(' ') + text(c->currentPage); };

    // Down past the last page opens the next row as a new page l, without changing the rail's
    // rows.
    key(c, KeyCode::Down);
    check(QStringLiteral("past the last shot, the down arrow opens the next earlier capture"),
          c->pages.size() == l + 1 && c->currentPage == l && c->pageID(c->currentPage) == rows.at(i + 1)
              && c->railFocused,
          pagesAndCurrent);
    check(QStringLiteral("and it stays where it was in the rail"), c->railRowIDs() == rows);
    key(c, KeyCode::Down);
    check(QStringLiteral("and the one after that"),
          c->pages.size() == l + 2 && c->currentPage == l + 1 && c->pageID(c->currentPage) == rows.at(i + 2)
              && c->railRowIDs() == rows,
          pagesAndCurrent);
    // Two presses go from page l + 1 back to l - 1, the last page first shown, leaving both opened
    // pages open.
    key(c, KeyCode::Up);
    key(c, KeyCode::Up);
    check(QStringLiteral("the up arrow goes back up through them"),
          c->pages.size() == l + 2 && c->currentPage == l - 1 && c->railRowIDs() == rows,
          [c] { return text(c->currentPage); });

    // The oldest and the newest capture saved, opened in that order. The newest is not open yet:
    // the run's earlier captures lie between this window's shots and the saved ones, and the
    // arrows above open only the first two of them. Without a capture saved, or with the newest
    // open already, there is nothing to open out of turn: the check fails and says why.
    const QString outOfTurn = QStringLiteral("a capture opened out of turn takes its place by when it was taken");
    if (walk.isEmpty()) {
        check(outOfTurn, false, [] { return QStringLiteral("none of the 3 captures was saved"); });
    } else if (const int open = pageWithHistory(c, walk.first()); open >= 0) {
        check(outOfTurn, false, [open] { return QStringLiteral("the newest capture saved is open already, as page %1").arg(open); });
    } else {
        // The oldest is opened before the newest, so the newest must land at a lower index than
        // the oldest: a < b.
        c->openRecent(walk.last());
        c->openRecent(walk.first());
        const int a = pageWithHistory(c, walk.first());
        const int b = pageWithHistory(c, walk.last());
        check(outOfTurn, a >= 0 && a < b, [&] { return text(a) + QLatin1Char(' ') + text(b); });
    }
    // Every page's date, which must run newest first.
    const QList<QDateTime> dates = PageSteps::pageDates(c);
    check(QStringLiteral("so this window's shots stay newest first"), PageSteps::newestFirst(dates),
          [&] { return text(dates); });
}

} // namespace Autopilot

/*
 * Runs keyboard, click, window-size and menu steps on the three-column rail that railEdgeSteps
 * leaves, and checks where the selection, the pages and the rail end up after each. The order
 * matters: the arrows and nudges start from the first page, Delete and Command-Z must leave the
 * page count as it was, clickInThirdColumn keeps the rail's rows in the Stage for the pinch steps,
 * and menus ends with the rail at two columns, 334 points, where the pinches begin. Each step that
 * lacks what it needs fails its first check and returns early.
 */
#include "RailColumns.h"

#include "Autopilot.h"
#include "ClickThrough.h"
#include "Detail.h"
#include "PageSteps.h"
#include "RailMeasures.h"

#include "app/PreferenceReaders.h"
#include "canvas/CanvasController.h"
#include "canvas/CanvasScrollView.h"
#include "capture/OverlayView.h"
#include "platform/KeyTable.h"
#include "rail/PageRail.h"
#include "rail/RailEdge.h"
#include "rail/RailThumb.h"

#include <QAction>
#include <QMenu>

#include <memory>

namespace Autopilot {
namespace {
using namespace Detail;
using namespace RailMeasures;
using PageSteps::key;

// The rail index, the current page and that page's id, for a failed check's detail.
QString indexDetail(const CanvasController *c)
{
    return text(railIndex(c)) + QLatin1Char(' ') + text(c->currentPage) + QLatin1Char(' ') + c->pageID(c->currentPage);
}

// Separators count as empty titles, so a menu's layout can be compared as a whole.
QStringList titles(const QMenu &menu)
{
    QStringList out;
    for (const QAction *action : menu.actions())
        out.append(action->isSeparator() ? QString() : action->text());
    return out;
}

// Step 20: the arrow keys walk a grid by number.
void arrowsInGrid(Stage &s)
{
    CanvasController *c = s.c;
    c->selectPage(0);
    const int i = railIndex(c);
    const QString right = QStringLiteral("in a grid the right arrow goes to the thumbnail after");
    // The walk needs a few thumbnails after the first page's place in the rail.
    if (s.rows0.size() < i + 5) {
        check(right, false, [&] { return text(int(s.rows0.size())) + QStringLiteral(" thumbnails from ") + text(i); });
        return;
    }
    const auto detail = [c] { return indexDetail(c); };
    key(c, KeyCode::Right);
    check(right, railIndex(c) == i + 1 && c->railFocused, detail);
    // In a grid of three, going down the column from i + 1 would land on i + 4; here Down must
    // give i + 2.
    key(c, KeyCode::Down);
    check(QStringLiteral("the down arrow goes to the next number, not down the column"),
          railIndex(c) == i + 2 && c->railFocused, detail);
    key(c, KeyCode::Up);
    check(QStringLiteral("the up arrow goes back to the one before"), railIndex(c) == i + 1, detail);
    key(c, KeyCode::Left);
    // The walk must not have changed the order of the rail's rows.
    check(QStringLiteral("and the left arrow to the thumbnail before"), railIndex(c) == i && c->railRowIDs() == s.rows0,
          detail);
}

// Step 21: a selected mark is nudged by an arrow; Ctrl+arrows still walk the rail.
void nudgeAndCommandArrows(Stage &s)
{
    CanvasController *c = s.c;
    PageSteps::show(c, 0);
    const int i = railIndex(c);
    const QString nudge = QStringLiteral("with a mark selected, the right arrow nudges it and stays on the shot");
    // Nudging needs a mark on the first page; without one the step fails and returns.
    if (c->markup.items.isEmpty()) {
        check(nudge, false, [] { return QStringLiteral("no mark on the first shot"); });
        return;
    }
    const QUuid mark = c->markup.items.first().id;
    const auto select = [c, mark] {
        c->selection = {mark};
        c->refresh(false);
    };
    select();
    // Copied so a change made by the arrow can be seen, and undone so the mark is back where it
    // was.
    const Markup before = c->markup;
    key(c, KeyCode::Right);
    const bool changed = c->markup != before;
    check(nudge, c->currentPage == 0 && changed);
    if (changed)
        c->undo();
    // Selected again so the Command arrows are tried with a mark selected.
    select();
    const auto detail = [c] { return indexDetail(c); };
    key(c, KeyCode::Right, {}, EventFlag::Command);
    check(QStringLiteral("Command-Right goes to the next thumbnail whatever is selected"),
          railIndex(c) == i + 1 && c->railFocused, detail);
    key(c, KeyCode::Left, {}, EventFlag::Command);
    check(QStringLiteral("and Command-Left back"), railIndex(c) == i, detail);
}

// Step 23: a click on a page's thumbnail in the third column.
void clickInThirdColumn(Stage &s)
{
    CanvasController *c = s.c;
    // The rail's rows now, which the pinch steps compare after the edge is dragged back.
    s.rows1 = c->railRowIDs();
    const QString sentence = QStringLiteral("a click on a thumbnail in the third column opens its page");
    const QList<RailThumb *> thumbs = PageSteps::pageThumbs(c);
    RailThumb *target = nullptr;
    // Searched from the end for a thumbnail more than 200 points into the rail and not the current
    // page, so the click is in the third column and has a page to change to.
    for (auto it = thumbs.crbegin(); it != thumbs.crend(); ++it)
        if ((*it)->cardFrame().x() > 200 && (*it)->row.page != c->currentPage) {
            target = *it;
            break;
        }
    // The thumbnail must also have a centre the rail can give for its page.
    if (!target || !c->rail->pageThumbCenter(target->row.page)) {
        check(sentence, false, [] { return QStringLiteral("no shot of this window in the third column"); });
        return;
    }
    const int page = target->row.page;
    // The thumbnails went to three columns just now: the click is made on the rail as laid out,
    // not on a thumbnail gliding past.
    bool onAThumbnail = false;
    PageSteps::whileSettled(c, [&] {
        const QPointF centre = *c->rail->pageThumbCenter(page);
        const QPointF inHost = s.host->mapFromGlobal(c->rail->parentWidget()->mapToGlobal(centre));
        // The click only counts when the widget it reaches is a thumbnail.
        onAThumbnail = qobject_cast<RailThumb *>(clickThrough(s.host, inHost, inHost, true)) != nullptr;
    });
    check(sentence, onAThumbnail && c->currentPage == page && c->railFocused,
          [&] { return versus(c->currentPage, page); });
    check(QStringLiteral("and that page shows clear of the rail"), clearOfRail(c, s.host),
          [c] { return text(PageSteps::shotInHost(c)); });
}

// Step 24: the window made narrower and back.
void narrowWindows(Stage &s)
{
    CanvasController *c = s.c;
    QWidget *host = s.host;
    const int width = host->width();
    const int height = host->height();
    // Both the top window and the host are resized, then the canvas laid out again at the new
    // width.
    const auto resize = [&](int w) {
        host->window()->resize(w, host->window()->height());
        host->resize(w, height);
        c->layout();
    };
    const auto detail = [&] {
        return text(railFrame(c, host)) + QLatin1Char(' ') + text(c->rail->shape.columns) + QLatin1Char(' ')
               + text(c->railEdge->isHidden()) + QLatin1Char(' ') + text(QRectF(host->rect()));
    };
    // At 900, a 380-point rail of two columns and the canvas's 520 fill the window. The saved
    // width stays 484: a narrower window does not overwrite it.
    resize(900);
    check(QStringLiteral("a narrow window shows the rail as wide as leaves the canvas its room"),
          c->rail->width() == 380 && c->rail->shape.columns == 2 && c->scrollView->width() == 520
              && Prefs::railWidth() == 484,
          detail);
    // At 640 the rail falls to 148, one column, and the edge is hidden.
    resize(640);
    check(QStringLiteral("the smallest window has one column of the smallest thumbnails and no edge to drag"),
          c->rail->shape.columns == 1 && c->rail->width() == 148 && c->railEdge->isHidden(), detail);
    // Back at the first width the saved 484 and three columns return.
    resize(width);
    check(QStringLiteral("and the rail comes back when the window grows"),
          c->rail->width() == 484 && !c->railEdge->isHidden() && grid(c, 3, 132), detail);
}

// Steps 25–27: the rail's menu and a thumbnail's.
void menus(Stage &s)
{
    CanvasController *c = s.c;
    // A fresh menu filled with the rail's column items; the third one must be ticked, since the
    // rail shows three columns.
    QMenu menu;
    c->rail->addColumnItems(&menu);
    QList<bool> states;
    for (const QAction *action : menu.actions())
        states.append(action->isChecked());
    check(QStringLiteral("the rail's menu offers one, two or three columns, the one showing ticked"),
          titles(menu) == QStringList{"One Column", "Two Columns", "Three Columns"}
              && states == QList<bool>{false, false, true},
          [&] { return text(titles(menu)); });

    const QList<RailThumb *> thumbs = PageSteps::pageThumbs(c);
    // The menu for the first page's thumbnail is owned here and deleted at the end of the step;
    // with no thumbnails there is none, and the check fails.
    const std::unique_ptr<QMenu> thumbMenu(thumbs.isEmpty() ? nullptr : c->rail->menuFor(thumbs.first()));
    const QStringList thumbTitles = thumbMenu ? titles(*thumbMenu) : QStringList();
    check(QStringLiteral("a thumbnail's menu has them under Delete"),
          thumbTitles == QStringList{"Delete", "", "One Column", "Two Columns", "Three Columns"},
          [&] { return text(thumbTitles); });

    // The second item is Two Columns; it must set the rail, and the saved width, to 334.
    if (menu.actions().size() >= 2)
        menu.actions().at(1)->trigger();
    check(QStringLiteral("picking Two Columns makes the rail exactly that wide"),
          c->rail->width() == 334 && c->rail->shape.columns == 2 && Prefs::railWidth() == 334 && grid(c, 2, 132)
              && clearOfRail(c, s.host),
          [&] { return text(railFrame(c, s.host)); });
}
} // namespace

void railGridSteps(Stage &s)
{
    CanvasController *c = s.c;
    arrowsInGrid(s);
    nudgeAndCommandArrows(s);

    // Page 1 is deleted and the count must drop by one; Command-Z must bring the count back and
    // leave page 1 current.
    const int n = int(c->pages.size());
    c->selectPage(1);
    key(c, KeyCode::Delete, QString(QChar(0x7F)));
    const int m = int(c->pages.size());
    key(c, KeyCode::Z, QStringLiteral("z"), EventFlag::Command);
    check(QStringLiteral("Delete on a picked thumbnail and Command-Z work in the grid"),
          m == n - 1 && c->pages.size() == n && c->currentPage == 1,
          [&] { return text(n) + QLatin1Char(' ') + text(m) + QLatin1Char(' ') + text(int(c->pages.size())); });

    clickInThirdColumn(s);
    narrowWindows(s);
    menus(s);
}

} // namespace Autopilot

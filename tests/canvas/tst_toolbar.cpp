// The canvas toolbar offscreen: its controls and what they ask, the change-only update and its
// size cache, the tips' timing and placement, and the font pull-down.
#include "app/PreferenceReaders.h"
#include "canvas/FontPanel.h"
#include "canvas/HoverTips.h"
#include "canvas/SwatchButton.h"
#include "canvas/TipBubble.h"
#include "canvas/Toolbar.h"
#include "export/SendButton.h"
#include "platform/AltDrag.h"
#include "platform/Preferences.h"
#include "platform/WorkArea.h"
#include "platform/fake/FakeScheduler.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QtTest>

#include "PixelsAlike.h"
#include "PoolJobs.h"

#include <memory>

namespace {
// A shown host with a toolbar at the bottom middle; tips run on a fake clock.
struct Bar
{
    FakeScheduler clock;
    std::unique_ptr<QWidget> host;
    Toolbar *toolbar = nullptr;
    QList<ToolbarAction> actions;

    explicit Bar(int hostWidth = 1200)
    {
        HoverTips::scheduler() = &clock;
        host = std::make_unique<QWidget>();
        host->resize(hostWidth, 600);
        toolbar = new Toolbar(host.get());
        toolbar->onAction = [this](const ToolbarAction &a) { actions.append(a); };
        toolbar->update(0, 2, QStringLiteral("Menlo-Bold"), std::nullopt, false, false, 1.0);
        toolbar->move((hostWidth - toolbar->width()) / 2, 520);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    }
    ~Bar() { HoverTips::scheduler() = &Scheduler::system(); }
    QWidget *control(int i) const { return toolbar->controls().at(i); }
    // The pointer at the middle of control i.
    void hover(int i) const
    {
        QWidget *c = control(i);
        toolbar->updateTip(QRectF(QRectF(c->rect()).translated(c->mapTo(toolbar, QPoint()))).center());
    }
    QString tip() const
    {
        const auto shown = toolbar->shownTip();
        return shown ? shown->first : QString();
    }
};

QColor iconColour(const QAbstractButton *button)
{
    const QImage image = button->icon().pixmap(QSize(18, 18), 1.0).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                return image.pixelColor(x, y);
    return {};
}
} // namespace

class TestToolbar : public QObject
{
    Q_OBJECT
private slots:
    void controlsAndTheirActions_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("payload");
        QTest::newRow("arrow") << 0 << int(ToolbarAction::tool) << int(Tool::arrow);
        QTest::newRow("redaction") << 3 << int(ToolbarAction::tool) << int(Tool::redaction);
        QTest::newRow("add shot") << 4 << int(ToolbarAction::addShot) << 0;
        QTest::newRow("yellow") << 6 << int(ToolbarAction::color) << 1;
        QTest::newRow("white") << 10 << int(ToolbarAction::color) << 5;
        QTest::newRow("smaller") << 11 << int(ToolbarAction::smaller) << 0;
        QTest::newRow("larger") << 13 << int(ToolbarAction::larger) << 0;
        QTest::newRow("undo") << 15 << int(ToolbarAction::undo) << 0;
        QTest::newRow("redo") << 16 << int(ToolbarAction::redo) << 0;
        QTest::newRow("zoom") << 17 << int(ToolbarAction::fit) << 0;
        QTest::newRow("copy") << 18 << int(ToolbarAction::copy) << 0;
        QTest::newRow("save") << 19 << int(ToolbarAction::save) << 0;
    }
    void controlsAndTheirActions()
    {
        QFETCH(int, index);
        QFETCH(int, kind);
        QFETCH(int, payload);
        Bar bar;
        QCOMPARE(bar.toolbar->controls().size(), 22);
        bar.toolbar->update(0, 2, QStringLiteral("Menlo-Bold"), std::nullopt, true, true, 1.0);
        QTest::mouseClick(bar.control(index), Qt::LeftButton);
        QCOMPARE(bar.actions.size(), 1);
        const ToolbarAction a = bar.actions.first();
        QCOMPARE(int(a.kind), kind);
        if (a.kind == ToolbarAction::tool)
            QCOMPARE(int(a.toolValue), payload);
        if (a.kind == ToolbarAction::color)
            QCOMPARE(a.colorIndex, payload);
    }

    // A bar that may take fewer rows than its groups wrap to: groups give way into the overflow
    // panel, the tools never, and the More button that opens it sits on the bar; every control
    // is on the bar or in the panel and still does what it does there. With room, nothing gives
    // way and the button is hidden.
    void groupsGiveWay_data()
    {
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("onBar"); // controls left on the bar
        QTest::newRow("room for one row") << 0 << 1 << 22;
        QTest::newRow("three rows, as many as it needs") << 420 << 0 << 22;
        QTest::newRow("two rows of room") << 420 << 2 << 18;
        QTest::newRow("one row, wider") << 560 << 1 << 11;
        QTest::newRow("one row, narrow") << 420 << 1 << 5;
    }
    void groupsGiveWay()
    {
        QFETCH(int, room);
        QFETCH(int, rows);
        QFETCH(int, onBar);
        Bar bar;
        bar.toolbar->setRoom(room, rows);
        if (rows > 0)
            QVERIFY(bar.toolbar->rowCount() <= rows);
        const QList<QWidget *> spilled = bar.toolbar->overflowControls();
        QCOMPARE(bar.toolbar->controls().size() - spilled.size(), onBar);
        QCOMPARE(bar.toolbar->moreButton()->isVisible(), !spilled.isEmpty());
        for (QWidget *c : bar.toolbar->controls()) {
            if (spilled.contains(c))
                continue;
            const QRect r(c->mapTo(bar.toolbar, QPoint()), c->size());
            QVERIFY2(c->isVisible() && bar.toolbar->rect().contains(r), qPrintable(c->accessibleName()));
        }
        for (int i = 0; i < 5; ++i) // the tools and the add-shot button
            QVERIFY(!spilled.contains(bar.control(i)));
        bar.toolbar->moreButton()->click();
        QCOMPARE(bar.toolbar->overflow()->isVisible(), !spilled.isEmpty());
        if (spilled.isEmpty())
            return;
        // Inside the free part of the screen, and clear of the canvas above the bar where the
        // screen has room for it at the bar's height or below.
        const QRect panel = bar.toolbar->overflow()->geometry(), free = WorkArea::of(bar.toolbar->screen());
        const int barTop = bar.toolbar->mapToGlobal(QPoint()).y();
        QVERIFY2(free.contains(panel), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(panel.x()).arg(panel.y()).arg(panel.width()).arg(panel.height())));
        QVERIFY(barTop + panel.height() < free.bottom() - 4 ? panel.top() >= barTop : panel.bottom() < barTop);
        for (QWidget *c : spilled) {
            QVERIFY2(c->isVisible() && bar.toolbar->overflow()->rect().contains(QRect(c->mapTo(bar.toolbar->overflow(), QPoint()), c->size())),
                     qPrintable(c->accessibleName()));
            QVERIFY(!c->toolTip().isEmpty() || c == bar.toolbar->send());
        }
        // A button in the panel asks what it asks on the bar.
        bar.toolbar->update(0, 2, QStringLiteral("Menlo-Bold"), std::nullopt, true, true, 1.0);
        for (QWidget *c : spilled) {
            if (!qobject_cast<QToolButton *>(c) || c->objectName().isEmpty())
                continue; // the font pull-down opens a menu
            QTest::mouseClick(c, Qt::LeftButton);
            QCOMPARE(bar.actions.size(), 1);
            break;
        }
        // Room again: every control is back on the bar and the panel is closed.
        bar.toolbar->overflow()->hide();
        bar.toolbar->setRoom(0, 0);
        QVERIFY(bar.toolbar->overflowControls().isEmpty());
        QVERIFY(!bar.toolbar->moreButton()->isVisible());
        QCOMPARE(bar.toolbar->rowCount(), 1);
        for (QWidget *c : bar.toolbar->controls())
            QVERIFY2(c->isVisible() && c->parentWidget() == bar.toolbar, qPrintable(c->accessibleName()));
    }

    // The bar's room changes while the panel is open (its window resized): the panel stays open
    // beside the bar with what gave way now, and the keys go on in it; with room for every
    // group it closes.
    void openPanelFollowsTheBar()
    {
        Bar bar;
        bar.toolbar->setRoom(420, 1);
        bar.toolbar->moreButton()->click();
        QWidget *panel = bar.toolbar->overflow();
        QVERIFY(panel->isVisible());
        QTest::keyClick(panel, Qt::Key_Tab);
        QTest::keyClick(panel, Qt::Key_End);
        const QWidget *last = bar.toolbar->keyStops(true).last();
        QCOMPARE(bar.toolbar->keyboardControl(), last);
        bar.toolbar->setRoom(560, 1);
        QVERIFY(panel->isVisible());
        const QList<QWidget *> stops = bar.toolbar->keyStops(true);
        QVERIFY(!stops.isEmpty() && stops.size() < bar.toolbar->controls().size() - 5);
        for (QWidget *c : stops)
            QVERIFY2(panel->rect().contains(QRect(c->mapTo(panel, QPoint()), c->size())), qPrintable(c->accessibleName()));
        // The last control had the keyboard and is still in the panel, or the panel starts again.
        QWidget *now = bar.toolbar->keyboardControl();
        QVERIFY(now == nullptr || (now == last && stops.contains(now)));
        QTest::keyClick(panel, Qt::Key_Tab);
        QTest::keyClick(panel, Qt::Key_End);
        QCOMPARE(bar.toolbar->keyboardControl(), stops.last());
        // Where opening it for this bar puts it.
        const QRect followed = panel->geometry();
        panel->hide();
        bar.toolbar->moreButton()->click();
        QCOMPARE(panel->geometry(), followed);
        bar.toolbar->setRoom(0, 0);
        QVERIFY(!panel->isVisible());
    }

    void tipsAsRendered_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("altDragTaken"); // the window manager moves windows with Alt+drag
        QTest::newRow("box") << 2 << "Box: Ctrl+drag, or press R" << false;
        QTest::newRow("redact") << 3 << "Redact (pixelate): Alt+drag, or press B" << false;
        QTest::newRow("redact, Alt+drag taken") << 3 << "Redact (pixelate): press B" << true;
        QTest::newRow("add shot") << 4 << "Take another shot, on a page of its own  (Ctrl+N, or your capture shortcut)"
                                  << false;
        QTest::newRow("blue") << 8 << "Blue  (4)" << false;
        QTest::newRow("size") << 12 << "Size of arrows and text: Large  ([ and ] change it)" << false;
        QTest::newRow("redo") << 16 << "Redo  (Ctrl+Shift+Z)" << false;
        QTest::newRow("zoom") << 17 << "Zoom. Click to fit everything  (Ctrl+0). 100%: Ctrl+1" << false;
        QTest::newRow("drag out") << 20 << "Drag from here to drop the picture into another app" << false;
    }
    void tipsAsRendered()
    {
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(bool, altDragTaken);
        AltDrag::setOverride(altDragTaken);
        Bar bar;
        AltDrag::setOverride(std::nullopt);
        bar.toolbar->hoverNow(bar.control(index));
        QCOMPARE(bar.tip(), text);
    }

    void sendTipIsReadAtHoverTime()
    {
        Bar bar;
        bar.toolbar->hoverNow(bar.control(21));
        QCOMPARE(bar.tip(), bar.toolbar->send()->tip());
        QVERIFY(bar.tip().startsWith(QStringLiteral("Ctrl+Return: copy only")));
    }

    void zoomText_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QString>("text");
        QTest::newRow("eighth") << 0.125 << "13%";
        QTest::newRow("quarter-ish") << 0.254 << "25%";
        QTest::newRow("one") << 1.0 << "100%";
        QTest::newRow("two") << 2.0 << "200%";
    }
    void zoomText()
    {
        QFETCH(double, zoom);
        QFETCH(QString, text);
        QCOMPARE(Toolbar::zoomText(zoom), text);
        Bar bar;
        bar.toolbar->update(0, 2, QStringLiteral("Menlo-Bold"), std::nullopt, false, false, zoom);
        QCOMPARE(qobject_cast<QToolButton *>(bar.control(17))->text(), text);
    }

    void updateShowsTheState()
    {
        Bar bar;
        bar.toolbar->update(3, 0, QStringLiteral("Menlo-Bold"), Tool::box, true, false, 1.0);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(static_cast<SwatchButton *>(bar.control(5 + i))->isChosen, i == 3);
        QCOMPARE(qobject_cast<QLabel *>(bar.control(12))->text(), QStringLiteral("S"));
        QVERIFY(bar.control(15)->isEnabled());
        QVERIFY(!bar.control(16)->isEnabled());
        // Only the armed tool takes the accent colour; with none armed all have the label colour.
        const QColor label = bar.toolbar->palette().color(QPalette::WindowText);
        QCOMPARE(iconColour(qobject_cast<QAbstractButton *>(bar.control(2))).rgb(), Prefs::accentColor().rgb());
        QCOMPARE(iconColour(qobject_cast<QAbstractButton *>(bar.control(1))).rgb(), label.rgb());
        bar.toolbar->update(3, 0, QStringLiteral("Menlo-Bold"), std::nullopt, true, false, 1.0);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(iconColour(qobject_cast<QAbstractButton *>(bar.control(i))).rgb(), label.rgb());
        // The pull-down shows the family the name loads as; an unknown name shows itself.
        QCOMPARE(qobject_cast<QToolButton *>(bar.control(14))->text(), QFontInfo(*Prefs::loadFont("Menlo-Bold", 12)).family());
        bar.toolbar->update(3, 0, QStringLiteral("NoSuchFont-Bold"), std::nullopt, true, false, 1.0);
        QCOMPARE(qobject_cast<QToolButton *>(bar.control(14))->text(), QStringLiteral("NoSuchFont-Bold"));
    }

    void sameStateTouchesNothingAndSendWidthRecentres()
    {
        Bar bar;
        const int applied = bar.toolbar->appliedUpdates;
        bar.toolbar->update(0, 2, QStringLiteral("Menlo-Bold"), std::nullopt, false, false, 1.0);
        QCOMPARE(bar.toolbar->appliedUpdates, applied);

        const double centre = bar.toolbar->geometry().center().x();
        const int width = bar.toolbar->width();
        bar.toolbar->send()->setText(QStringLiteral("Ctrl+Return to a long application name"));
        bar.toolbar->update(0, 2, QStringLiteral("Menlo-Bold"), std::nullopt, false, false, 1.0);
        QCOMPARE(bar.toolbar->appliedUpdates, applied + 1);
        QVERIFY(bar.toolbar->width() > width);
        QVERIFY(qAbs(bar.toolbar->geometry().center().x() - centre) <= 1);
        QCOMPARE(bar.toolbar->y(), 520);
    }

    void fittingCacheIsEmptiedPast200()
    {
        Bar bar;
        int n = int(bar.toolbar->fittingsForTest().size());
        for (int z = 1; n < 201; ++z) {
            bar.toolbar->update(0, 2, QStringLiteral("Menlo-Bold"), std::nullopt, false, false, 1.0 + z / 100.0);
            n = int(bar.toolbar->fittingsForTest().size());
        }
        QCOMPARE(n, 201);
        // A key already cached empties it too.
        bar.toolbar->update(0, 2, QStringLiteral("Menlo-Bold"), std::nullopt, false, false, 1.01);
        QCOMPARE(bar.toolbar->fittingsForTest().size(), 1);
        QVERIFY(bar.toolbar->fittingsForTest().contains(
            {QStringLiteral("101%"), QFontInfo(*Prefs::loadFont("Menlo-Bold", 12)).family(), QStringLiteral("L"),
             QString::number(bar.toolbar->send()->sizeHint().width())}));
    }

    void tipTiming()
    {
        Bar bar;
        // The first hover waits.
        bar.hover(0);
        bar.clock.advance(0.44);
        QVERIFY(bar.tip().isEmpty());
        bar.clock.advance(0.02);
        QCOMPARE(bar.tip(), QStringLiteral("Arrow: drag on the canvas"));
        // The next control while one shows: at once.
        bar.hover(1);
        QCOMPARE(bar.tip(), QStringLiteral("Text: click where it goes, or press T"));
        // Left and back within 0.7 s: at once; after 0.7 s: the delay again.
        bar.toolbar->updateTip(std::nullopt);
        QVERIFY(bar.tip().isEmpty());
        bar.clock.advance(0.6);
        bar.hover(2);
        QVERIFY(!bar.tip().isEmpty());
        bar.toolbar->updateTip(std::nullopt);
        bar.clock.advance(0.8);
        bar.hover(3);
        QVERIFY(bar.tip().isEmpty());
        bar.clock.advance(0.45);
        QVERIFY(!bar.tip().isEmpty());
        // A click hides it, and the next tip waits the full delay even right away.
        QTest::mouseClick(bar.host.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(bar.tip().isEmpty());
        bar.hover(4);
        QVERIFY(bar.tip().isEmpty());
        bar.clock.advance(0.45);
        QVERIFY(!bar.tip().isEmpty());
        // Leaving before the delay shows nothing.
        bar.toolbar->updateTip(std::nullopt);
        bar.clock.advance(1);
        bar.hover(5);
        bar.toolbar->updateTip(std::nullopt);
        bar.clock.advance(1);
        QVERIFY(bar.tip().isEmpty());
    }

    // A drag out of the handle that ends elsewhere: the toolkit sends the handle's Leave and the
    // toolbar's, then one more hover move at the spot the drag began. No tip comes of it, and
    // the pointer coming back brings the tips back.
    void noTipAfterTheDragLeft()
    {
        Bar bar;
        QWidget *hand = bar.toolbar->dragOut();
        const QPointF mid = QRectF(hand->rect()).center();
        const auto hover = [&](QEvent::Type type, QWidget *w) {
            QHoverEvent e(type, mid, w->mapToGlobal(mid), mid);
            QApplication::sendEvent(w, &e);
        };
        const auto leave = [](QWidget *w) {
            QEvent e(QEvent::Leave);
            QApplication::sendEvent(w, &e);
        };
        hover(QEvent::HoverEnter, hand);
        QTest::mousePress(hand, Qt::LeftButton, {}, mid.toPoint());
        leave(hand);
        leave(bar.toolbar);
        hover(QEvent::HoverMove, hand);
        bar.clock.advance(2);
        QVERIFY(bar.tip().isEmpty());
        QCOMPARE(bar.toolbar->tips()->tipped(), nullptr);

        hover(QEvent::HoverEnter, hand);
        bar.clock.advance(HoverTips::delay);
        QCOMPARE(bar.tip(), bar.toolbar->tips()->textFor(hand).value_or(QString()));
        QVERIFY(!bar.tip().isEmpty());
    }

    void zonesAndHiddenControls()
    {
        Bar bar;
        HoverTips *tips = bar.toolbar->tips();
        // Neighbouring buttons 2 pt apart: their grown zones touch, the earlier one wins.
        QWidget *first = bar.control(0);
        const QPoint firstLeft = first->mapTo(bar.toolbar, QPoint());
        const QPointF between(firstLeft.x() + first->width() + 1, firstLeft.y() + 2);
        QCOMPARE(bar.control(1)->x() - (first->x() + first->width()), 2);
        QCOMPARE(tips->controlAt(between), first);
        QCOMPARE(tips->controlAt(between + QPointF(0.5, 0)), bar.control(1));
        // 6 pt above a control still counts; 7 does not.
        QCOMPARE(tips->controlAt(QPointF(firstLeft.x() + 5, firstLeft.y() - 6)), first);
        QCOMPARE(tips->controlAt(QPointF(firstLeft.x() + 5, firstLeft.y() - 7)), nullptr);
        // A hidden control never tips.
        bar.control(1)->hide();
        bar.hover(0);
        bar.clock.advance(1);
        QCOMPARE(tips->controlAt(QRectF(bar.control(1)->geometry()).center()), nullptr);
    }

    void bubbleWrapsAndPlaces_data()
    {
        QTest::addColumn<int>("hostWidth");
        QTest::addColumn<int>("limit");
        QTest::newRow("200") << 200 << 164;
        QTest::newRow("1000") << 1000 << 320;
        QTest::newRow("90") << 90 << 80;
    }
    void bubbleWrapsAndPlaces()
    {
        QFETCH(int, hostWidth);
        QFETCH(int, limit);
        QWidget host;
        host.resize(hostWidth, 300);
        TipBubble bubble;
        const QString text = QStringLiteral("words ").repeated(60).trimmed();
        bubble.show(text, &host, QRectF(hostWidth / 2.0 - 10, 250, 20, 40));
        // Wrapped at the limit: its lines fill nearly all of it, none goes beyond.
        const int textWidth = bubble.width() - 20;
        QVERIFY2(textWidth <= limit && textWidth > limit - 50, qPrintable(QString::number(textWidth)));
        QCOMPARE(bubble.label()->geometry(), QRect(10, 5, bubble.width() - 20, bubble.height() - 10));
        QCOMPARE(bubble.y() + bubble.height(), 250 - 8);
        if (bubble.width() + 16 > hostWidth)
            QCOMPARE(bubble.x(), 8);
    }

    void bubbleStaysInsideAndIsAddedOnce()
    {
        QWidget host;
        host.resize(600, 300);
        TipBubble bubble;
        bubble.show(QStringLiteral("Save to file"), &host, QRectF(0, 250, 30, 40));
        QCOMPARE(bubble.x(), 8);
        bubble.show(QStringLiteral("Save to file"), &host, QRectF(590, 250, 10, 40));
        QCOMPARE(bubble.geometry().right() + 1, 600 - 8);
        QCOMPARE(host.findChildren<TipBubble *>().size(), 1);
        QVERIFY(bubble.testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void tipSitsAboveTheToolbarOverTheControl()
    {
        Bar bar;
        bar.toolbar->hoverNow(bar.control(17));
        const auto shown = bar.toolbar->shownTip();
        QVERIFY(shown);
        QCOMPARE(shown->second.bottom() + 1, bar.toolbar->y() - 8);
        const int controlMid = bar.control(17)->mapTo(bar.host.get(), QPoint()).x() + bar.control(17)->width() / 2;
        QVERIFY(qAbs(shown->second.center().x() - controlMid) <= 1);
        bar.toolbar->hoverNow(nullptr);
        QVERIFY(!bar.toolbar->shownTip());
    }

    void fontMenuWithoutPreference()
    {
        Preferences::shared().remove(QStringLiteral("style.recentFonts"));
        Bar bar;
        bar.toolbar->rebuildFontMenu();
        QStringList recent, more, seen;
        QStringList *section = nullptr;
        for (QAction *a : bar.toolbar->fontMenu()->actions()) {
            if (a->text() == QLatin1String("Recent"))
                section = &recent;
            else if (a->text() == QLatin1String("More"))
                section = &more;
            else if (section && a->data().isValid())
                section->append(a->data().toString());
            if (a->data().isValid())
                seen.append(a->data().toString());
        }
        QCOMPARE(recent, QStringList{QStringLiteral("Menlo-Bold")});
        QVERIFY(!more.contains(QStringLiteral("Menlo-Bold")));
        for (const QString &name : more)
            QVERIFY2(Prefs::loadFont(name, 12), qPrintable(name));
        QCOMPARE(QSet<QString>(seen.begin(), seen.end()).size(), seen.size());
        QVERIFY(more.contains(QStringLiteral("DejaVuSerif-Bold")));
        QCOMPARE(bar.toolbar->fontMenu()->actions().last()->text(), QStringLiteral("Other Fonts…"));
        // A font item sends its name.
        bar.toolbar->fontMenu()->actions().at(1)->trigger();
        QCOMPARE(bar.actions.last(), ToolbarAction::pickFont(QStringLiteral("Menlo-Bold")));
        bar.toolbar->fontMenu()->actions().last()->trigger();
        QCOMPARE(bar.actions.last().kind, ToolbarAction::otherFont);
    }

    void pickedFaceRoundTrips()
    {
        QFont serif(QStringLiteral("DejaVu Serif"));
        serif.setBold(true);
        const QString name = FontPanel::nameOf(serif);
        QCOMPARE(name, QStringLiteral("DejaVuSerif-Bold"));
        const std::optional<QFont> back = Prefs::loadFont(name, 22);
        QVERIFY(back);
        QCOMPARE(QFontInfo(*back).family(), QStringLiteral("DejaVu Serif"));
        QVERIFY(QFontInfo(*back).bold());
    }

    void swatchLaidOverAsPaintedStraight_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QPoint>("at");
        QTest::newRow("plain, on whole pixels") << false << QPoint(8, 6);
        QTest::newRow("chosen, half a pixel in") << true << QPoint(7, 3);
    }

    // At scale 1.5 over uneven pixels, at an offset that is whole or half a device pixel: the
    // swatch's kept picture gives the pixels of its look painted straight there, and is painted
    // once per look, then laid over without a job for Qt's pool.
    void swatchLaidOverAsPaintedStraight()
    {
        QFETCH(bool, chosen);
        QFETCH(QPoint, at);
        SwatchButton swatch;
        swatch.rgb = RGB{0.9, 0.3, 0.1};
        swatch.isChosen = chosen;
        const QImage under = unevenPicture(QSize(75, 75), 1.5);
        QImage straight = under;
        {
            QPainter p(&straight);
            p.translate(at);
            QColor ring = swatch.palette().color(QPalette::WindowText);
            ring.setAlphaF(0.75f);
            SwatchButton::paintLook(p, QSizeF(swatch.size()), swatch.rgb, chosen, ring);
        }
        QVERIFY(straight != under);
        const auto laidOver = [&] {
            QImage out = under;
            swatch.render(&out, at, QRegion(), QWidget::DrawChildren);
            return out;
        };
        COMPARE_ALIKE(laidOver(), straight);
        QCOMPARE(swatch.looksPainted(), 1);
        {
            const PoolJobs jobs;
            for (int i = 0; i < 5; ++i)
                COMPARE_ALIKE(laidOver(), straight);
            QCOMPARE(jobs.all(), 0);
        }
        QCOMPARE(swatch.looksPainted(), 1);
        // Another look, or another fraction of a pixel, is painted anew.
        swatch.isChosen = !chosen;
        QVERIFY(laidOver() != straight);
        QCOMPARE(swatch.looksPainted(), 2);
        swatch.isChosen = chosen;
        at += QPoint(1, 1);
        laidOver();
        QCOMPARE(swatch.looksPainted(), 3);
    }
};

QTEST_MAIN(TestToolbar)
#include "tst_toolbar.moc"

// Hover looks under a pointer that stays still while the view moves, with real input from the X
// server. The pointer rests on one of the canvas window's looks (a comment on the canvas, a card
// or the width grip of the rail, a row of the command sidebar, a toolbar button) until it looks
// hovered; then a wheel scroll, a column change chosen from a menu (with the keys, or with a click
// after which the pointer rests where the item was), the window laid out again at another size,
// a zoom or a page switch moves the view under it. Only what is under the pointer then looks
// hovered (the grip's highlight also as the screen shows it); once the pointer leaves the window,
// nothing does.
#include "CanvasFixture.h"
#include "MenuKeys.h"
#include "TestEnv.h"
#include "XTestInput.h"

#include "app/PreferenceReaders.h"
#include "canvas/CommandSidebar.h"
#include "canvas/Toolbar.h"
#include "rail/PageRail.h"
#include "rail/RailEdge.h"
#include "rail/RailThumb.h"

#include <QAbstractButton>
#include <QMenu>
#include <QScreen>

namespace {
constexpr int wheelDown = 5, rightButton = 3;
constexpr uint32_t XK_Return = 0xff0d, XK_Control_L = 0xffe3, XK_equal = 0x3d;
const QSize windowSize(1200, 760);
const QRectF firstShot(120, 110, 520, 380);

// Counts the wheel turns the window system has given the application.
struct WheelTurns : QObject
{
    int turns = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel && watched->isWindowType())
            ++turns;
        return false;
    }
};

// A canvas of twelve pages with two comments on the one shown, 150 points apart, one above the
// other: a wheel turn of five notches brings the lower one where the upper one was.
struct Canvas
{
    CanvasFixture f{windowSize};
    CanvasController *c = nullptr;
    QHash<QUuid, QString> comments;

    bool open()
    {
        c = f.open(firstShot);
        if (!c)
            return false;
        c->endEditing();
        for (int i = 0; i < 11; ++i) {
            c->addShot(patternImage(400, 280), 1, QRectF(150, 150, 400, 280));
            c->endEditing();
        }
        const QRectF shot = c->markup.shotRect();
        for (const auto &[name, y] : {std::pair{"upper", 60.0}, std::pair{"lower", 210.0}}) {
            Item note = Item::noteAt(shot.topLeft() + QPointF(120, y), TextSide::right, 160, "Helvetica", 0, 2);
            note.string = QStringLiteral("Hover over me");
            c->markup.items.append(note);
            comments.insert(note.id, QString::fromLatin1(name));
        }
        c->refresh(false);
        return true;
    }

    QList<QAbstractButton *> buttons() const
    {
        QList<QAbstractButton *> out;
        for (QWidget *w : c->toolbar->controls())
            if (auto *b = qobject_cast<QAbstractButton *>(w); b && b->isVisible())
                out << b;
        return out;
    }

    // What has a hover look now.
    QStringList hovered() const
    {
        QStringList out;
        if (c->hoveredText)
            out << "comment " + comments.value(*c->hoveredText, QStringLiteral("?"));
        for (const RailThumb *t : c->rail->order())
            if (t->hovered())
                out << "card " + t->key;
        if (c->railEdge->hot())
            out << "grip";
        if (c->commands->copyRow()->hot)
            out << "copy row";
        if (c->commands->sendRow()->hot)
            out << "send row";
        for (const QAbstractButton *b : buttons())
            if (b->underMouse())
                out << "button " + b->objectName();
        return out;
    }

    // What lies under a global point, seen from the widgets' places and the document's items.
    QStringList under(QPoint global) const
    {
        QWidget *w = QApplication::widgetAt(global);
        if (!w || w->window() != f.view.get())
            return {};
        if (w == c->scrollView->viewport()) {
            const QPointF p = c->scrollView->documentPoint(QPointF(w->mapFromGlobal(global)));
            const auto id = c->itemAt(p);
            return id && comments.contains(*id) ? QStringList{"comment " + comments.value(*id)} : QStringList();
        }
        if (auto *t = qobject_cast<RailThumb *>(w)) {
            const QRectF card(RailThumb::margin, RailThumb::margin, t->cardFrame().width(), t->cardFrame().height());
            return card.contains(t->mapFromGlobal(global)) ? QStringList{"card " + t->key} : QStringList();
        }
        if (w == c->railEdge)
            return {"grip"};
        if (w == c->commands->copyRow())
            return {"copy row"};
        if (w == c->commands->sendRow())
            return {"send row"};
        for (QAbstractButton *b : buttons())
            if (w == b || b->isAncestorOf(w))
                return {"button " + b->objectName()};
        return {};
    }

    // The point (global) to rest on for a look.
    QPoint target(const QString &look) const
    {
        if (look == "comment") {
            const QUuid upper = comments.key("upper");
            const QRectF box = c->commentFrames(upper)->box;
            return f.view->mapToGlobal(box.center().toPoint());
        }
        if (look == "rail card") {
            const RailThumb *t = c->rail->order().at(2);
            return t->mapToGlobal(QPoint(RailThumb::margin, RailThumb::margin) + t->cardFrame().center().toPoint()
                                  - t->cardFrame().topLeft().toPoint());
        }
        if (look == "width grip")
            return c->railEdge->mapToGlobal(c->railEdge->gripRect().center());
        if (look == "send row")
            return c->commands->sendRow()->mapToGlobal(c->commands->sendRow()->rect().center());
        const QAbstractButton *b = buttons().at(1);
        return b->mapToGlobal(b->rect().center());
    }

    bool settled() const
    {
        return !c->railGlide && c->rail->glidingCount() == 0;
    }
};

QString told(const QStringList &hovered, const QStringList &under)
{
    return QStringLiteral("hovered: %1; under the pointer: %2").arg(hovered.join(", "), under.join(", "));
}

// The grip's colour on the screen, in the middle of its bar.
QColor gripOnScreen(const RailEdge *edge)
{
    const QPoint at = edge->mapToGlobal(edge->gripRect().center());
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
}

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
}
} // namespace

class TestStillPointerX11 : public QObject
{
    Q_OBJECT

private slots:
    void onlyWhatIsUnderLooksHovered_data()
    {
        QTest::addColumn<QString>("look");
        QTest::addColumn<QString>("move");
        for (const char *look : {"comment", "rail card", "width grip", "send row", "toolbar button"})
            for (const char *move : {"wheel scroll", "column change with the keys", "column change with a click", "relayout"})
                QTest::addRow("%s, %s", look, move) << look << move;
        QTest::newRow("comment, zoom") << "comment" << "zoom";
        QTest::newRow("comment, page switch") << "comment" << "page switch";
    }
    void onlyWhatIsUnderLooksHovered()
    {
        QFETCH(QString, look);
        QFETCH(QString, move);
        XTestInput input;
        QVERIFY(input.isValid());
        Canvas canvas;
        QVERIFY(canvas.open());
        CanvasController *c = canvas.c;
        QWidget *window = canvas.f.view.get();
        QVERIFY(QTest::qWaitFor([&] { return canvas.settled(); }));

        QPoint at = canvas.target(look);
        input.moveTo(at + QPoint(0, 3));
        input.moveTo(at);
        QTRY_VERIFY2(canvas.hovered().size() == 1 && canvas.hovered() == canvas.under(at),
                     qPrintable(told(canvas.hovered(), canvas.under(at))));

        WheelTurns wheel;
        qApp->installEventFilter(&wheel);
        if (move == "wheel scroll") {
            for (int i = 0; i < 5; ++i) {
                input.buttonDown(wheelDown);
                input.buttonUp(wheelDown);
            }
            QTRY_COMPARE(wheel.turns, 5);
        } else if (move.startsWith("column change")) {
            // The menu of what is under the pointer where it has the column items (a click with
            // the right button), else the grip's, opened away from the pointer; then chosen from
            // with the keys.
            QMenu *menu = nullptr;
            if (look == "rail card" || look == "width grip") {
                input.buttonDown(rightButton);
                input.buttonUp(rightButton);
                QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) && menu->isVisible());
            } else {
                menu = c->railEdge->onMenu();
                QVERIFY(menu);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                const QRect free = window->geometry();
                menu->popup(QPoint(at.x() > free.center().x() ? free.left() + 40 : free.right() - 300, free.top() + 40));
                QTRY_VERIFY(menu->isVisible() && QApplication::activePopupWidget() == menu);
            }
            QVERIFY(highlightWithKeys(input, menu, "Two Columns"));
            if (move.endsWith("click")) {
                // The pointer then rests where the item was.
                at = menu->mapToGlobal(menu->actionGeometry(menu->activeAction()).center());
                input.moveTo(at);
                input.buttonDown();
                input.buttonUp();
            } else {
                input.keyDown(XK_Return);
                input.keyUp(XK_Return);
            }
            QTRY_COMPARE(c->rail->shape.columns, 2);
        } else if (move == "relayout") {
            // Larger, so that the pointer stays over the window.
            window->resize(windowSize + QSize(240, 120));
            QTRY_COMPARE(c->commands->geometry().right(), window->width() - 1);
        } else if (move == "zoom") {
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            const double before = c->scrollView->magnification();
            input.chord({XK_Control_L}, XK_equal);
            input.chord({XK_Control_L}, XK_equal);
            QTRY_VERIFY(c->scrollView->magnification() > before * 1.5);
        } else {
            const int page = c->currentPage;
            c->selectPage(page + 1);
            QCOMPARE(c->currentPage, page + 1);
        }
        qApp->removeEventFilter(&wheel);
        QVERIFY(QTest::qWaitFor([&] { return canvas.settled(); }));
        QTRY_VERIFY2(canvas.hovered() == canvas.under(at), qPrintable(told(canvas.hovered(), canvas.under(at))));
        // A comment under the pointer shows its delete and move controls; no other does.
        if (const QStringList now = canvas.under(at); !now.isEmpty() && now.first().startsWith("comment "))
            QCOMPARE(c->controlsText, std::optional(canvas.comments.key(now.first().mid(8))));
        if (look == "width grip") {
            const bool hot = canvas.under(at) == QStringList{"grip"};
            QTRY_VERIFY2(near(gripOnScreen(c->railEdge), Prefs::accentColor()) == hot,
                         qPrintable(gripOnScreen(c->railEdge).name()));
        }

        // Out of the window in one move, as a quick pointer goes.
        const QRect frame = window->frameGeometry();
        const QRect screen = window->screen()->geometry();
        const QPoint away = frame.right() + 40 < screen.right() ? QPoint(frame.right() + 40, frame.center().y())
                                                                : QPoint(frame.center().x(), frame.bottom() + 40);
        input.moveTo(away);
        input.sync();
        QTRY_VERIFY2(canvas.hovered().isEmpty(), qPrintable(told(canvas.hovered(), {})));
        if (look == "width grip")
            QTRY_VERIFY(!near(gripOnScreen(c->railEdge), Prefs::accentColor()));
    }
};

QUILLET_TEST_MAIN(TestStillPointerX11)
#include "tst_stillpointer_x11.moc"

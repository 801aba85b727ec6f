// The hover ring under a pointer that stays still while the cards move under it, with real input
// from the X server: after a wheel scroll, and after a change of columns chosen from a card's
// menu with the keys, only the card under the pointer has the hover look; once the pointer goes
// off the rail (into the window beside it, or out of the window), no card has it.
#include "RailFixture.h"
#include "TestEnv.h"
#include "MenuKeys.h"
#include "XTestInput.h"

#include "rail/RailThumb.h"

#include <QMenu>
#include <QtTest>

namespace {
constexpr int wheelDown = 5, rightButton = 3;
constexpr uint32_t XK_Return = 0xff0d;
const QSize railSize(340, 600);

// A thumbnail's card as it is seen, in host coordinates.
QRectF cardIn(const RailThumb *thumb, const QWidget *host)
{
    const QRectF card = thumb->cardFrame().translated(thumb->shownOffset());
    return QRectF(thumb->parentWidget()->mapTo(host, card.topLeft()), card.size());
}

// The keys of the cards under a point of the host, and of those with the hover look or ring.
struct Hover {
    QStringList under, hovered, ringed;
};
Hover hoverAt(const RailFixture &f, QPoint at)
{
    Hover out;
    for (const RailThumb *t : f.rail->order()) {
        if (cardIn(t, &f.host).contains(at))
            out.under << t->key;
        if (t->hovered())
            out.hovered << t->key;
        if (t->hasHoverRing())
            out.ringed << t->key;
    }
    return out;
}

QString told(const Hover &h)
{
    return QStringLiteral("under the pointer: %1; hovered: %2; ringed: %3")
        .arg(h.under.join(u','), h.hovered.join(u','), h.ringed.join(u','));
}
} // namespace

class TestRailHoverX11 : public QObject
{
    Q_OBJECT

private slots:
    void oneRingUnderAStillPointer_data()
    {
        QTest::addColumn<QString>("move");
        QTest::addColumn<bool>("offTheWindow");
        QTest::newRow("wheel scroll, then off the rail") << "wheel" << false;
        QTest::newRow("wheel scroll, then out of the window") << "wheel" << true;
        QTest::newRow("column change, then off the rail") << "columns" << false;
        QTest::newRow("column change, then out of the window") << "columns" << true;
    }
    void oneRingUnderAStillPointer()
    {
        QFETCH(QString, move);
        QFETCH(bool, offTheWindow);
        XTestInput input;
        QVERIFY(input.isValid());
        // The rail in a window kept from the window manager, so that it stays exactly there.
        RailFixture f(railSize, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint,
                      QRect(QPoint(100, 100), railSize + QSize(200, 0)));
        QVERIFY(QTest::qWaitForWindowExposed(&f.host));
        f.rail->shape = {184, 132, 1};
        f.rail->onColumns = [&f](int columns) {
            f.rail->shape = {columns == 1 ? 184.0 : 334.0, 132, columns};
            f.rail->layoutThumbs(true, true);
        };
        f.pages(20);
        f.settle();

        // The pointer on the third card.
        QPoint at = cardIn(f.rail->thumbFor("p2"), &f.host).center().toPoint();
        input.moveTo(f.host.mapToGlobal(at) + QPoint(0, 4));
        input.moveTo(f.host.mapToGlobal(at));
        QTRY_COMPARE(hoverAt(f, at).ringed, QStringList{"p2"});

        if (move == "wheel") {
            // One notch tells how far each goes; the pointer then goes where a card is now and
            // another one will be after five more, and stays there.
            const double top = f.rail->visibleTop();
            input.buttonDown(wheelDown);
            input.buttonUp(wheelDown);
            QTRY_VERIFY(f.rail->visibleTop() > top);
            const double notch = f.rail->visibleTop() - top;
            const auto onACard = [&](QPoint p) {
                for (const RailThumb *t : f.rail->order())
                    if (cardIn(t, &f.host).adjusted(0, 6, 0, -6).contains(p))
                        return true;
                return false;
            };
            for (at.setY(40); at.y() < railSize.height() - 40 && !(onACard(at) && onACard(at + QPoint(0, qRound(5 * notch))));
                 at.ry() += 1) {
            }
            QVERIFY(onACard(at));
            input.moveTo(f.host.mapToGlobal(at));
            QTRY_COMPARE(hoverAt(f, at).hovered, hoverAt(f, at).under);
            const QStringList before = hoverAt(f, at).under;
            for (int i = 1; i < 6; ++i) {
                input.buttonDown(wheelDown);
                input.buttonUp(wheelDown);
            }
            QTRY_COMPARE(f.rail->visibleTop(), top + 6 * notch);
            QVERIFY(hoverAt(f, at).under != before);
        } else {
            input.buttonDown(rightButton);
            input.buttonUp(rightButton);
            QMenu *menu = nullptr;
            QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) && menu->isVisible());
            QVERIFY(highlightWithKeys(input, menu, "Two Columns"));
            input.keyDown(XK_Return);
            input.keyUp(XK_Return);
            QTRY_COMPARE(f.rail->shape.columns, 2);
        }
        f.settle();
        QCoreApplication::processEvents();
        const Hover after = hoverAt(f, at);
        QCOMPARE(after.under.size(), 1);
        if (move == "columns")
            QVERIFY2(after.under.first() != "p2", qPrintable(told(after)));
        QVERIFY2(after.hovered == after.under, qPrintable(told(after)));
        QVERIFY2(after.ringed == after.under, qPrintable(told(after)));

        // Off the rail in one move, as a quick pointer goes.
        const QPoint away = offTheWindow ? f.host.mapToGlobal(QPoint(f.host.width() + 60, 300))
                                         : f.host.mapToGlobal(QPoint(railSize.width() + 100, 300));
        input.moveTo(away);
        input.sync();
        QTRY_VERIFY2(hoverAt(f, at).hovered.isEmpty(), qPrintable(told(hoverAt(f, at))));
        QVERIFY2(hoverAt(f, at).ringed.isEmpty(), qPrintable(told(hoverAt(f, at))));
    }
};

QUILLET_TEST_MAIN(TestRailHoverX11)
#include "tst_railhover_x11.moc"

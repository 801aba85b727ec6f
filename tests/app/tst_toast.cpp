/*
 * Tests Toast's pure placement and wrapping through data-driven rows, then live toasts shown by
 * toast() and read back through Toast::current(). That slot holds at most one toast at a time: a
 * new toast replaces the old one, the old one's timer must not clear its successor, and dismiss()
 * empties the slot at once. GlassLabel and PointerLabel are checked for their padding around the
 * inner label, and pngSnapshot for its output format.
 */
#include "app/ChromeViews.h"
#include "app/Toast.h"

#include "TestEnv.h"

#include <QCursor>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>

class TestToast : public QObject
{
    Q_OBJECT
private slots:
    void placement_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("visible");
        QTest::addColumn<QPoint>("expected");
        // The visible frame runs from y 30 to 800, and from x 0 to 1000 exclusive.
        const QRect v(0, 30, 1000, 770); // a panel of 30 pt at the top
        // The capsule is centred on the pointer and sits 18 above it: x is 500 − 50 = 450 and y is
        // 400 − 28 − 18 = 354.
        QTest::newRow("centred above") << QPoint(500, 400) << QSize(100, 28) << v << QPoint(450, 354);
        // Centring gives 945, but the right edge is held 8 inside the frame: 1000 − 8 − 100 = 892.
        QTest::newRow("right edge") << QPoint(995, 400) << QSize(100, 28) << v << QPoint(892, 354);
        QTest::newRow("left edge") << QPoint(3, 400) << QSize(100, 28) << v << QPoint(8, 354);
        // The raw y of 40 − 46 = −6 is clamped to the frame's top plus the 8 margin, which is 38.
        QTest::newRow("top edge goes below") << QPoint(500, 40) << QSize(100, 28) << v << QPoint(450, 38);
        // Too wide to fit, the capsule takes the left margin of 8; the left clamp wins over the
        // right one.
        QTest::newRow("wider than room") << QPoint(500, 400) << QSize(1200, 28) << v << QPoint(8, 354);
        // The pointer on a panel at the bottom (below the visible frame): the capsule stays above it.
        QTest::newRow("pointer over a bottom panel") << QPoint(500, 790) << QSize(100, 28) << QRect(0, 0, 1000, 760)
                                                     << QPoint(450, 724);
        // Too tall to fit, the top clamp of 38 wins.
        QTest::newRow("higher than room") << QPoint(500, 400) << QSize(100, 900) << v << QPoint(450, 38);
        // An empty frame turns off clamping: x is −50 − 50 = −100 and y is −50 − 28 − 18 = −96.
        QTest::newRow("no screen") << QPoint(-50, -50) << QSize(100, 28) << QRect() << QPoint(-100, -96);
    }
    void placement()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QSize, size);
        QFETCH(QRect, visible);
        QFETCH(QPoint, expected);
        QCOMPARE(Toast::placement(pointer, size, visible), expected);
    }

    // Lines no wider than asked, between words where there are any, the whole text in them; a
    // text that needs more lines than allowed ends in an ellipsis.
    void wrapped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<bool>("betweenWords");
        const QString saved = QStringLiteral("Saved. This copy of Quillet™ sends no reports: it is kept in "
                                             "~/.local/share/Quillet/Outbox for 30 days.");
        QTest::newRow("words") << QStringLiteral("No connection: it will be sent next time Quillet™ opens, with the others.")
                               << 10 << true << true;
        QTest::newRow("words and a path") << saved << 10 << true << false;
        QTest::newRow("a path longer than a line")
            << QStringLiteral("Saved in /home/someone/a/very/long/folder/name/that/goes/on/and/on/past/the/edge.png") << 10
            << true << false;
        QTest::newRow("more lines than allowed")
            << saved + QStringLiteral(" ") + saved + QStringLiteral(" ") + saved << 2 << false << true;
    }
    void wrapped()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        QFETCH(bool, whole);
        QFETCH(bool, betweenWords);
        QFont font;
        font.setPixelSize(12);
        const int width = 160;
        const QStringList lines = Toast::wrapped(text, font, width, maxLines);
        // Every text here is too long for one 160 px line, so at least two lines must come back.
        QVERIFY(lines.size() >= 2 && lines.size() <= maxLines);
        const QFontMetrics metrics(font);
        for (const QString &line : lines)
            QVERIFY2(metrics.horizontalAdvance(line) <= width, qPrintable(line));
        // Whitespace is stripped before comparing, so a break inside a path, where no space is
        // dropped, still counts as the whole text.
        const auto letters = [](QString t) { return t.remove(QRegularExpression(QStringLiteral("\\s"))); };
        if (whole) {
            QCOMPARE(letters(lines.join(QString())), letters(text));
            if (betweenWords)
                QCOMPARE(lines.join(u' '), text);
        } else {
            QVERIFY(lines.last().endsWith(QStringLiteral("…")));
            // chopped(1) drops the ellipsis; what remains must be a prefix of the text, ignoring
            // whitespace.
            QVERIFY(letters(text).startsWith(letters(lines.join(QString())).chopped(1)));
        }
    }

    // A toast longer than the screen is wide wraps inside the free part of the screen, on
    // more lines, all of it shown.
    void longToastWraps()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        const QRect v = screen->availableGeometry();
        QString text;
        // The text grows past 400 characters, far wider than one line on any screen.
        while (text.size() < 400)
            text += QStringLiteral("A long message about a saved report. ");
        QCursor::setPos(v.center());
        toast(text.trimmed(), 5);
        QWidget *panel = Toast::current();
        QVERIFY(panel);
        // The panel must lie inside the available geometry with a margin of 8 on every side.
        QVERIFY2(v.adjusted(8, 8, -8, -8).contains(panel->geometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(panel->x()).arg(panel->y()).arg(panel->width()).arg(panel->height())));
        // 28 is the height of a one-line capsule, so more height means more lines.
        QVERIFY(panel->height() > 28);
        const QLabel *label = panel->findChild<QLabel *>();
        QVERIFY(label && label->text().count(u'\n') >= 1);
        // Wrapping turns spaces into newlines, so spaces are removed on both sides before
        // comparing.
        QCOMPARE(label->text().simplified().remove(u' '), text.simplified().remove(u' '));
        QVERIFY(panel->rect().contains(QRect(label->mapTo(panel, QPoint()), label->size())));
        QVERIFY(Toast::dismiss());
    }

    void capsuleSize()
    {
        GlassLabel chip(QRect(0, 0, 10, 10));
        chip.setText(QStringLiteral("201 × 100"));
        QCOMPARE(chip.height(), 28);
        // The glass capsule adds 26 to the label's width and has a fixed height of 28.
        QCOMPARE(chip.width(), chip.label()->width() + 26);
        QCOMPARE(chip.glass()->geometry(), chip.rect());
        QVERIFY(chip.testAttribute(Qt::WA_TransparentForMouseEvents));

        PointerLabel coords(QRect(0, 0, 10, 10));
        coords.setText(QStringLiteral("120  340"));
        // The pointer label pads by 12 across and 4 down, with the label at (6, 2), so the padding
        // is even on both sides.
        QCOMPARE(coords.width(), coords.label()->width() + 12);
        QCOMPARE(coords.height(), coords.label()->height() + 4);
        QCOMPARE(coords.label()->pos(), QPoint(6, 2));
    }

    void secondToastReplacesFirst()
    {
        // The first toast lasts 0.05 s, so its timer fires while the second toast is still shown.
        toast(QStringLiteral("first"), 0.05);
        QPointer<QWidget> first = Toast::current();
        QVERIFY(first);
        toast(QStringLiteral("second"), 2);
        QPointer<QWidget> second = Toast::current();
        QVERIFY(second && second != first);
        QVERIFY(!first || !first->isVisible());
        QVERIFY(second->isVisible());
        QVERIFY(second->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The first one's time passes: the second stays, in the slot.
        QTest::qWait(150);
        QCOMPARE(Toast::current(), second.data());
        QVERIFY(second->isVisible());
        // After its own time and the fade, the slot empties.
        QTRY_VERIFY_WITH_TIMEOUT(Toast::current() == nullptr, 10000);
    }

    // A capture takes the toast off the screen before it freezes the displays.
    void dismissTakesTheToastAway()
    {
        // Dismiss reports whether a toast was actually taken away, so it is false with the slot
        // empty.
        QVERIFY(!Toast::dismiss());
        toast(QStringLiteral("Copied"), 5);
        QPointer<QWidget> shown = Toast::current();
        QVERIFY(shown && shown->isVisible());
        QVERIFY(Toast::dismiss());
        QVERIFY(!shown || !shown->isVisible());
        QCOMPARE(Toast::current(), nullptr);
        QVERIFY(!Toast::dismiss());
        // A toast after it shows as usual.
        toast(QStringLiteral("Saved"), 0.05);
        QVERIFY(Toast::current() && Toast::current()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(Toast::current() == nullptr, 10000);
    }

    void snapshotIsPng()
    {
        GlassLabel chip(QRect(0, 0, 10, 10));
        chip.setText(QStringLiteral("x"));
        const QByteArray png = pngSnapshot(&chip);
        // The bytes begin with the PNG file signature.
        QVERIFY(png.startsWith("\x89PNG"));
    }
};

QUILLET_TEST_MAIN(TestToast)
#include "tst_toast.moc"

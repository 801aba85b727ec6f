// The view follows what the user works on, on a small screen at 200 % (640 x 360 points): the
// line of a long comment being typed at a high zoom stays above the toolbar where it fits there,
// though its margins do not; after F turns an arrow round, its comment, now at the other end, is
// brought into view.
#include "CanvasFixture.h"
#include "SmallScreenCanvas.h"

#include "OffscreenScreens.h"
#include "TestEnv.h"

#include "platform/WindowFrame.h"

#include <QScreen>

namespace {
const char *const panel = "1280x720@2";

CanvasController *openCanvas(double share)
{
    QScreen *screen = OffscreenScreens::named(QString::fromLatin1(panel));
    const double margin = (1 - share) / 2;
    if (!screen || !SmallScreenCanvas::open(screen, QRectF(margin, margin, share, share), true))
        return nullptr;
    return dynamic_cast<CanvasController *>(CaptureSession::currentSession()->views().first()->canvas());
}

// The part of the canvas above the toolbar, in host coordinates.
QRectF room(CanvasController *c)
{
    QRectF r = c->visibleArea();
    r.setBottom(c->toolbar->geometry().top());
    return r;
}
} // namespace

class TestTypingFollow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        WindowFrame::setTitleBarHeightForTesting(20);
        CanvasController::install();
    }
    void cleanup() { CaptureSession::resetForTesting(); }

    // A 13-line comment, zoomed in to 244 % (Ctrl+1, then Ctrl+= four times), typed on.
    void typingLineStaysInView_data()
    {
        QTest::addColumn<double>("share"); // of the display captured: the larger, the larger its text
        QTest::addColumn<bool>("lineFits"); // the typing line is lower than the part above the bar
        QTest::newRow("a line that fits above the bar without its margins") << 0.4 << true;
        QTest::newRow("a line taller than the part above the bar") << 0.9 << false;
    }
    void typingLineStaysInView()
    {
        QFETCH(double, share);
        QFETCH(bool, lineFits);
        CanvasController *c = openCanvas(share);
        QVERIFY(c);
        c->placeText(TextSide::right, std::nullopt, c->markup.shots.first().rect.center(), c->markup);
        QVERIFY(c->editing);
        QWidget *typed = c->scrollView; // where the canvas window's keys go
        for (int line = 0; line < 13; ++line) {
            if (line > 0)
                QTest::keyClick(typed, Qt::Key_Return, Qt::ShiftModifier);
            QTest::keyClicks(typed, QStringLiteral("line %1").arg(line + 1));
        }
        QTest::keyClick(typed, Qt::Key_1, Qt::ControlModifier);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(typed, Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(qRound(c->scrollView->magnification() * 100), 244);
        for (int i = 0; i < 4; ++i) {
            QTest::keyClicks(typed, QStringLiteral("w"));
            QVERIFY(c->editing);
            const QRectF caret = c->toHost(c->editing->mapToScene(c->editing->caretRect()).boundingRect());
            const QRectF above = room(c);
            const QString where = QStringLiteral("the typing line at %1, the canvas above the toolbar %2")
                                      .arg(SmallScreenCanvas::describe(caret), SmallScreenCanvas::describe(above));
            QCOMPARE(caret.height() < above.height(), lineFits);
            if (lineFits)
                QVERIFY2(above.adjusted(-0.5, -0.5, 0.5, 0.5).contains(caret), qPrintable(where));
            else // all of the part above the bar shows the typing line
                QVERIFY2(caret.top() <= above.top() + 1 && caret.bottom() >= above.bottom() - 1, qPrintable(where));
        }
    }

    // F turns the arrow round: its comment goes to the other end, and the view goes with it.
    void flipBringsTheCommentIntoView()
    {
        CanvasController *c = openCanvas(0.4);
        QVERIFY(c);
        c->endEditing();
        const QRectF shot = c->markup.shots.first().rect;
        const Item arrow = Item::arrowFrom(shot.topLeft() + QPointF(20, 20), shot.bottomRight() - QPointF(20, 20), 0, 2);
        Item note = Item::noteAt(arrow.tail, TextSide::left, 300, QStringLiteral("Menlo-Bold"), 0, 0, arrow.id);
        note.string = QStringLiteral("Here");
        c->markup.items = QList<Item>{arrow, note};
        c->markup.pinNotes();
        c->refresh(false);
        const auto noteOnHost = [c, &note] { return c->toHost(c->itemBounds(*c->markup.item(note.id))); };
        // Zoomed in on the comment.
        const QRectF before = c->itemBounds(*c->markup.item(note.id));
        c->scrollView->setView(1.5, before.topLeft() - QPointF(30, 30) / 1.5);
        QVERIFY2(room(c).contains(noteOnHost()), qPrintable(SmallScreenCanvas::describe(noteOnHost())));
        c->scrollView->setFocus();
        QTest::keyClick(c->scrollView, Qt::Key_F);
        QCOMPARE(c->markup.item(arrow.id)->head, arrow.tail);
        QVERIFY2(room(c).adjusted(-0.5, -0.5, 0.5, 0.5).contains(noteOnHost()),
                 qPrintable(QStringLiteral("the comment at %1, the canvas above the toolbar %2")
                                .arg(SmallScreenCanvas::describe(noteOnHost()), SmallScreenCanvas::describe(room(c)))));
        QCOMPARE(c->scrollView->magnification(), 1.5);
    }
};

int main(int argc, char **argv)
{
    TestEnv::prepare();
    const QString screens = OffscreenScreens::describe({{panel, 1280, 720, 2}});
    QApplication app(argc, argv);
    QFile::remove(screens);
    TestTypingFollow tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_typingfollow.moc"

// A comment typed on a canvas zoomed in far stays in the part of the view the toolbar and the
// hint line leave: the line being typed is never under them, however long the comment grows.
#include "SmallScreenCanvas.h"

#include "TestEnv.h"

#include <QApplication>
#include <QScreen>

class TestZoomedCommentX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CanvasController::install(); }
    void cleanup()
    {
        if (CaptureSession *session = CaptureSession::currentSession())
            session->end(false);
        SessionFixture::flushDeletes();
    }

    // The comment starts just over the toolbar's top; words are typed at 250 %. After each chunk
    // a comment that fits above the bar is shown whole there, one that fits the view is shown
    // whole, and the line being typed in one taller than the view is above the bar, in the
    // canvas area. words: how many the comment ends with (a few: it fits above the bar; many:
    // it is taller than the view).
    void typingStaysAboveTheBar_data()
    {
        QTest::addColumn<int>("words");
        QTest::newRow("a short comment") << 6;
        QTest::newRow("a comment taller than the view") << 120;
    }
    void typingStaysAboveTheBar()
    {
        QFETCH(int, words);
        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(SmallScreenCanvas::open(screen, QRectF(0.3, 0.3, 0.3, 0.3), true).has_value());
        auto *c = dynamic_cast<CanvasController *>(CaptureSession::currentSession()->views().first()->canvas());
        QVERIFY(c);
        // A comment on the shot, being typed.
        c->placeText(TextSide::right, std::nullopt, c->markup.shots.first().rect.center(), c->markup);
        QVERIFY(c->editing);
        // The comment's top a little over the bar's, at 250 %.
        const QRectF text = CanvasController::textRectOf(c->editing);
        const QPointF barAt = c->scrollView->mapFrom(c->host, c->toolbar->geometry().topLeft());
        c->scrollView->setView(2.5, text.topLeft() - QPointF(barAt.x() + 20, barAt.y() - 60) / 2.5);
        QWidget *typed = c->scrollView; // where the canvas window's keys go
        bool fitsAboveBar = false, fitsView = false;
        for (int i = 0; i < words; ++i) {
            QTest::keyClicks(typed, QStringLiteral("word%1 ").arg(i));
            if (i % 5 != 4 && i != words - 1)
                continue;
            const QRectF whole = c->toHost(CanvasController::textRectOf(c->editing));
            const QRectF caret = c->toHost(c->editing->mapToScene(c->editing->caretRect()).boundingRect());
            const QRectF area = c->visibleArea();
            const double barTop = c->toolbar->geometry().top();
            // With its margins around it.
            fitsAboveBar = whole.width() < area.width() - 80 && whole.height() < barTop - area.top() - 80;
            fitsView = whole.height() < area.height() - 4;
            const QString where = QStringLiteral("after %1 words the text is at %2, the caret at %3, the toolbar's top at %4, the area %5")
                                      .arg(i + 1)
                                      .arg(SmallScreenCanvas::describe(whole), SmallScreenCanvas::describe(caret))
                                      .arg(barTop)
                                      .arg(SmallScreenCanvas::describe(area));
            if (fitsAboveBar) // shown whole above the bar
                QVERIFY2(whole.bottom() <= barTop && area.contains(whole), qPrintable(where));
            else if (fitsView) // shown whole
                QVERIFY2(area.contains(whole), qPrintable(where));
            else // the line being typed above the bar
                QVERIFY2(caret.bottom() <= barTop && area.contains(caret), qPrintable(where));
        }
        QCOMPARE(c->scrollView->magnification(), 2.5);
        // The rows reach what they are named for on the test's screen.
        QVERIFY(words < 10 ? fitsAboveBar : !fitsView);
    }
};

int main(int argc, char **argv)
{
    TestEnv::prepare();
    QApplication app(argc, argv);
    TestZoomedCommentX11 tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_zoomedcomment_x11.moc"

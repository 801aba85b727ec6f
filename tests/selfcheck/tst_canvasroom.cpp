// Whether the self-check checks a comment column beside a shot: exactly where the canvas's own
// opening layout gives the comment a column beside it, and there the canvas's first comment of
// that shot really goes beside it; elsewhere the run says why, with the sizes.
#include "selfcheck/CanvasRoom.h"

#include "canvas/CanvasController.h"
#include "capture/OverlayView.h"
#include "document/NoteLayout.h"
#include "platform/WindowFrame.h"

#include "TestEnv.h"

using namespace Autopilot;

class TestCanvasRoom : public QObject
{
    Q_OBJECT

private slots:
    // The canvas's own hooks (the toolbar's rows in a narrow area); an empty history, no rail.
    void initTestCase() { CanvasController::install(); }

    void besideWhereTheCanvasPutsIt_data()
    {
        QTest::addColumn<QSize>("screen"); // points
        QTest::addColumn<QSizeF>("shot");
        QTest::addColumn<bool>("beside");
        QTest::addColumn<QString>("why"); // the start of the reason when not beside
        const QSizeF comment(600, 380); // the comment stage's shot
        QTest::newRow("1920 x 1080") << QSize(1920, 1080) << comment << true << QString();
        QTest::newRow("the staged 1440 x 900") << QSize(1440, 900) << comment << true << QString();
        // Without the rail (an empty history) the canvas of a 853 x 480 pt screen has room for it.
        QTest::newRow("1280 x 720 at 1.5") << QSize(853, 480) << comment << true << QString();
        QTest::newRow("1280 x 720 at 2")
            << QSize(640, 360) << comment << false
            << "not checked: a 640 x 360 pt screen leaves the canvas ";
        QTest::newRow("a wide shot on a large screen")
            << QSize(1920, 1080) << QSizeF(1000, 400) << false
            << "not checked: a 1920 x 1080 pt screen leaves the canvas ";
    }
    void besideWhereTheCanvasPutsIt()
    {
        QFETCH(QSize, screen);
        QFETCH(QSizeF, shot);
        QFETCH(bool, beside);
        QFETCH(QString, why);
        const QString unchecked = CanvasRoom::besideUnchecked(screen, shot);
        QVERIFY2(unchecked.isEmpty() == beside, qPrintable(unchecked));
        QVERIFY2(unchecked.startsWith(why), qPrintable(unchecked));
        // The first comment as the canvas places it next to the shot it opened with.
        const QRectF whole{QPointF(), QSizeF(screen)};
        const OverlayView::CanvasFrames frames =
            OverlayView::canvasLayout(QRectF(QPointF(), shot), whole, whole, WindowFrame::titleBarHeight(), 0, 132);
        const NoteLayout::Note note = NoteLayout::place(frames.shot, frames.area, 1);
        const bool placedBeside = note.side == TextSide::right && note.corner.x() >= frames.shot.right();
        QVERIFY2(placedBeside == beside, qPrintable(QStringLiteral("shot at %1,%2 %3x%4, note at %5,%6")
                                                         .arg(frames.shot.x()).arg(frames.shot.y())
                                                         .arg(frames.shot.width()).arg(frames.shot.height())
                                                         .arg(note.corner.x()).arg(note.corner.y())));
    }

    // The sizes a skipped check names are the screen's, the canvas area's and the shot's.
    void theReasonGivesTheSizes()
    {
        const QString unchecked = CanvasRoom::besideUnchecked(QSize(640, 360), QSizeF(600, 380));
        QVERIFY2(QRegularExpression(QStringLiteral("^not checked: a 640 x 360 pt screen leaves the canvas [0-9.]+ x [0-9.]+ "
                                                   "pt, where a 600 x 380 pt shot has its comment above it: there it is "
                                                   "shown at [0-9.]+ %$"))
                     .match(unchecked)
                     .hasMatch(),
                 qPrintable(unchecked));
    }
};

QUILLET_TEST_MAIN(TestCanvasRoom)
#include "tst_canvasroom.moc"

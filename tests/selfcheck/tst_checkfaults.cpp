// Faults made on purpose in what a check names, each one line: the overlay and canvas checks catch
// every one with the FAIL line of the behaviour broken, before any other.
#include "selfcheck/CanvasChecks.h"
#include "selfcheck/OverlayChecks.h"
#include "selfcheck/ScriptedInput.h"

#include "canvas/CanvasController.h"
#include "capture/OverlayView.h"
#include "platform/KeyTable.h"

#include "SelfCheckOutput.h"
#include "StageFixture.h"

#include <QKeyEvent>

using namespace Autopilot;

namespace {

// F opens the canvas on the display less its last 40 points across (as the area a drag over
// all of it but those would choose).
bool fShortOfTheDisplay(QObject *receiver, const QKeyEvent &event)
{
    auto *view = qobject_cast<OverlayView *>(receiver);
    if (!view || event.key() != Qt::Key_F || view->stage() != OverlayView::Stage::Selecting)
        return false;
    const QRectF shortOf = view->pictureBounds().adjusted(0, 0, -40, 0);
    sendMouse(view, view, QEvent::MouseButtonPress, shortOf.topLeft());
    sendMouse(view, view, QEvent::MouseMove, shortOf.center());
    sendMouse(view, view, QEvent::MouseMove, shortOf.bottomRight());
    sendMouse(view, view, QEvent::MouseButtonRelease, shortOf.bottomRight());
    return true;
}

// Escape reaches the canvas no more, and leaves its selection as it was.
bool escapeKeepsTheSelection(QObject *receiver, const QKeyEvent &event)
{
    return qobject_cast<CanvasController *>(receiver) && event.key() == Qt::Key_Escape;
}
} // namespace

class TestCheckFaults : public QObject
{
    Q_OBJECT

    std::unique_ptr<StageFixture::Services> services;

private slots:
    void initTestCase() { services = std::make_unique<StageFixture::Services>(); }
    void init() { services->fresh(); }
    void cleanup() { keyFaultForTesting() = {}; }

    void eachFaultFailsTheCheckItBreaks_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("stage"); // 1: the overlay checks; 3: the canvas markup checks
        QTest::addColumn<QString>("line");
        QTest::newRow("F takes the display 40 pt short")
            << "F short" << 1
            << "FAIL F takes the full display  canvas (0, 0, 1400, 900) of (0, 0, 1440, 900)";
        QTest::newRow("Escape does not clear the selection")
            << "Escape" << 3
            << "FAIL Escape clears the selection first  1 selected before, 1 after; the canvas stays";
    }
    void eachFaultFailsTheCheckItBreaks()
    {
        QFETCH(QString, fault);
        QFETCH(int, stage);
        QFETCH(QString, line);
        StageFixture::Next next;
        SelfCheckOutput out;
        setFolderForTesting(services->pictures.path());
        keyFaultForTesting() = fault == "F short" ? &fShortOfTheDisplay : &escapeKeepsTheSelection;
        if (stage == 1) {
            overlayChecks(StageFixture::start(services->pictures.path()));
        } else {
            selectingStage(StageFixture::start(services->pictures.path()));
            QCOMPARE(next.number, std::optional<int>(3));
            const Handover handover = next.handover;
            QTest::qWait(int(next.delay.value_or(0) * 1000));
            Chain::steps().at(2).run(handover);
            // The markup checks wait for the shot's colour samples before they go on.
            QTRY_VERIFY_WITH_TIMEOUT(next.number == std::optional<int>(4), 60000);
        }
        // The first check to fail is the one the fault breaks (a later one may fail in its wake:
        // a selection Escape left behind adds to what a Shift-drag then selects).
        QVERIFY2(!out.failed().isEmpty() && out.failed().first() == line, qPrintable(out.failed().join('\n')));
    }
};

QUILLET_STAGE_TEST_MAIN(TestCheckFaults)
#include "tst_checkfaults.moc"

// Faults made on purpose in what a check names, each one line: the overlay and canvas checks catch
// every one with the FAIL line of the behaviour broken, before any other.
#include "selfcheck/CanvasChecks.h"
#include "selfcheck/OverlayChecks.h"
#include "selfcheck/ScriptedInput.h"

#include "canvas/CanvasController.h"
#include "canvas/CanvasScrollView.h"
#include "capture/OverlayView.h"
#include "platform/KeyTable.h"

#include "SelfCheckOutput.h"
#include "StageFixture.h"

#include "export/ExportScene.h"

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
// The export draws the arrows 3 pt to the right of where they are, below 100 %.
void arrowsOffBelow100(ExportScene &scene, const CanvasController *canvas)
{
    if (canvas->scrollView->magnification() >= 1)
        return;
    // New items in their places: the scene's share theirs with the canvas's markup.
    ItemList &items = scene.markup.items;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).kind != ItemKind::arrow)
            continue;
        Item moved = items.at(i);
        moved.moveBy(3, 0);
        items.removeAt(i);
        items.insert(i, moved);
    }
}
} // namespace

class TestCheckFaults : public QObject
{
    Q_OBJECT

    std::unique_ptr<StageFixture::Services> services;

private slots:
    void initTestCase() { services = std::make_unique<StageFixture::Services>(); }
    void init() { services->fresh(); }
    void cleanup()
    {
        keyFaultForTesting() = {};
        exportFaultForTesting() = {};
    }

    void eachFaultFailsTheCheckItBreaks_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("stage"); // 1: the overlay checks; 3: the canvas markup checks
        QTest::addColumn<QString>("line"); // a pattern
        QTest::addColumn<bool>("first");   // the first line that fails, else one of them
        QTest::newRow("F takes the display 40 pt short")
            << "F short" << 1
            << QRegularExpression::escape("FAIL F takes the full display  canvas (0, 0, 1400, 900) of (0, 0, 1440, 900)")
            << true;
        QTest::newRow("Escape does not clear the selection")
            << "Escape" << 3
            << QRegularExpression::escape("FAIL Escape clears the selection first  1 selected before, 1 after; the canvas stays")
            << true;
        // The canvas opens below 100 % and the check zooms out from 100 %: only the export at
        // 100 % tells it (the checks that compare exports of the marks also see it).
        QTest::newRow("the export draws the arrows 3 pt off below 100 %")
            << "export" << 3
            << "^FAIL the export does not depend on zoom  at 100 %: [1-9][0-9]* pixels differ; at 50 %: 0 pixels differ$"
            << false;
    }
    void eachFaultFailsTheCheckItBreaks()
    {
        QFETCH(QString, fault);
        QFETCH(int, stage);
        QFETCH(QString, line);
        QFETCH(bool, first);
        StageFixture::Next next;
        SelfCheckOutput out;
        setFolderForTesting(services->pictures.path());
        if (fault == "export")
            exportFaultForTesting() = &arrowsOffBelow100;
        else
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
        const QStringList failed = out.failed();
        const QStringList matching = failed.filter(QRegularExpression(line));
        QVERIFY2(first ? !failed.isEmpty() && matching.value(0) == failed.first() : matching.size() == 1,
                 qPrintable(failed.join('\n')));
    }
};

QUILLET_STAGE_TEST_MAIN(TestCheckFaults)
#include "tst_checkfaults.moc"

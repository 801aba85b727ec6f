// Texts drawn as boxes fail the glyph checks of the canvas stage and the welcome stage: a
// character that no font has, and every text when the system has no fonts at all (this test runs
// a second time with FONTCONFIG_FILE naming a configuration without fonts, and
// QUILLET_EXPECT_BOXES set).
#include "selfcheck/CanvasChecks.h"
#include "selfcheck/Glyphs.h"
#include "selfcheck/PanelAndWelcome.h"

#include "canvas/CanvasController.h"
#include "capture/CaptureSession.h"

#include "SelfCheckOutput.h"
#include "StageFixture.h"

using namespace Autopilot;

namespace {
bool withoutFonts()
{
    return qEnvironmentVariableIsSet("QUILLET_EXPECT_BOXES");
}
} // namespace

class TestGlyphs : public QObject
{
    Q_OBJECT

    std::unique_ptr<StageFixture::Services> services;

private slots:
    void initTestCase() { services = std::make_unique<StageFixture::Services>(); }
    void init() { services->fresh(); }

    void canvasTexts_data()
    {
        QTest::addColumn<QString>("comment");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("letters") << "wrong font here" << !withoutFonts();
        QTest::newRow("right to left") << "הכפתור צריך להיות (blue)" << !withoutFonts();
        // A character of the private use area: no font of the system has it.
        QTest::newRow("a character no font has") << "fix \uE000 here" << false;
    }
    void canvasTexts()
    {
        QFETCH(QString, comment);
        QFETCH(bool, drawn);
        QPointer<CaptureSession> session =
            openCanvas(StageFixture::screen(), StageFixture::picture(), QRectF(270, 60, 760, 400));
        CanvasController *c = canvasOf(session);
        QVERIFY(c);
        type(c, comment);
        c->endEditing();
        SelfCheckOutput out;
        textsDrawnCheck(c, canvasHost(c));
        QCOMPARE(out.lines.size(), 1);
        const QString sentence = "every text of the canvas is drawn in letters, none as boxes";
        if (drawn)
            QCOMPARE(out.lines.first(), "ok   " + sentence);
        else
            QVERIFY2(out.lines.first().startsWith("FAIL " + sentence + "  comment "), qPrintable(out.lines.first()));
        if (!withoutFonts() && !drawn)
            QVERIFY2(out.lines.first().endsWith(": \"\uE000\""), qPrintable(out.lines.first()));
        closeCanvas(session);
    }

    void guideTexts()
    {
        SelfCheckOutput out;
        welcomeChecks(nullptr, services->pictures.path());
        const QStringList lines = out.lines.filter("the guide's texts");
        QCOMPARE(lines.size(), 1);
        if (withoutFonts())
            QVERIFY2(lines.first().startsWith("FAIL the guide's texts are drawn in letters, none as boxes  text "),
                     qPrintable(lines.first()));
        else
            QCOMPARE(lines.first(), "ok   the guide's texts are drawn in letters, none as boxes");
    }
};

QUILLET_STAGE_TEST_MAIN(TestGlyphs)
#include "tst_glyphs.moc"

// The canvas on a screen that is small in points, as a user has it: each panel is an X server of
// its own (Xvfb of that many pixels, openbox, Xft.dpi for its scale), on which a run of this
// program fills the history with 30 captures, so that the page rail shows as a user's does,
// takes the whole display (F) or a dragged part, and judges the canvas window the window manager
// framed, its real title bar included: the shot as large as the window lets it be beside or
// above its first comment, the comment off the shot where the canvas can show it so, both clear
// of the toolbar, and the window with its frame on the screen.
#include "SmallScreenCanvas.h"

#include "PrivateDisplay.h"
#include "SelfOnDisplay.h"
#include "TestEnv.h"

#include "../history/PageMaker.h"

#include "history/Recents.h"

#include <QApplication>
#include <QDir>
#include <QScreen>

#include <cstdio>

namespace {
// The run on the panel's own display: what the parent asks for comes in the environment.
const char *const childPart = "QUILLET_SMALLSCREEN_PART";
const char *const childLeastZoom = "QUILLET_SMALLSCREEN_LEAST_ZOOM";
const char *const childNoteOutside = "QUILLET_SMALLSCREEN_NOTE_OUTSIDE";
constexpr int historyEntries = 30;

QString partText(const QRectF &r)
{
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The canvas on the primary screen of the display the run was started on; its exit status is 0
// when the canvas is as it should be. One line on standard output says what it saw.
int runOnPanel(int argc, char **argv)
{
    TestEnv::prepare();
    QApplication app(argc, argv);
    const QStringList part = QString::fromLocal8Bit(qgetenv(childPart)).split(u',');
    const double leastZoom = qEnvironmentVariable(childLeastZoom).toDouble();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (part.size() != 4 || !screen) {
        std::printf("no part or no screen\n");
        return 2;
    }
    const QRectF chosen(part[0].toDouble(), part[1].toDouble(), part[2].toDouble(), part[3].toDouble());
    if (!Recents::removeAll())
        return 2;
    for (int i = 0; i < historyEntries; ++i) {
        const PageMaker::Page page = PageMaker::page(QSize(80 + i, 60));
        if (!Recents::save(page.markup, page.images, PageMaker::picture(80 + i, 60), std::nullopt, std::nullopt,
                           std::nullopt, QDateTime::currentDateTime().addSecs(-i), true))
            return 2;
    }
    CanvasController::install();
    const std::optional<SmallScreenCanvas::Seen> seen = SmallScreenCanvas::open(screen, chosen, true);
    if (!seen) {
        std::printf("no canvas opened\n");
        return 1;
    }
    QString wrong = SmallScreenCanvas::judge(*seen, leastZoom, qEnvironmentVariable(childNoteOutside) == QLatin1String("1"));
    if (wrong.isEmpty() && !seen->rail)
        wrong = QStringLiteral("the rail does not show the %1 earlier captures").arg(historyEntries);
    if (wrong.isEmpty() && !seen->screen.contains(seen->frame))
        wrong = QStringLiteral("the canvas window's frame, title bar and all, is not on the screen");
    std::printf("scale %g\n%s: %s\n", screen->devicePixelRatio(), qPrintable(wrong.isEmpty() ? QStringLiteral("ok") : wrong),
                qPrintable(SmallScreenCanvas::describe(*seen)));
    std::fflush(stdout);
    return wrong.isEmpty() ? 0 : 1;
}
} // namespace

class TestCanvasSmallScreenX11 : public QObject
{
    Q_OBJECT

private slots:
    void wholeDisplayWithAFullRail_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QRectF>("part"); // the chosen area in fractions of the display: F takes it all
        QTest::addColumn<double>("leastZoom");
        QTest::addColumn<bool>("noteOutside"); // the note beside or above the shot, not over it
        const QRectF all(0, 0, 1, 1), drag(0.25, 0.25, 0.35, 0.35);
        QTest::newRow("1366x768 at 1.5, F") << QSize(1366, 768) << 1.5 << all << 0.3 << true;
        QTest::newRow("1366x768 at 1.75, F") << QSize(1366, 768) << 1.75 << all << 0.2 << true;
        // A canvas area of 435 x 268 pt: its toolbar keeps to one row (the groups that do not fit
        // give way into its overflow panel), which leaves the note its room above the shot.
        QTest::newRow("1366x768 at 2, F") << QSize(1366, 768) << 2.0 << all << 0.15 << true;
        QTest::newRow("1366x768 at 2, drag") << QSize(1366, 768) << 2.0 << drag << 0.4 << true;
        // Smaller still: 640 x 360 pt, the window as large as the screen.
        QTest::newRow("1280x720 at 2, F") << QSize(1280, 720) << 2.0 << all << 0.1 << true;
        QTest::newRow("1280x720 at 2, drag") << QSize(1280, 720) << 2.0 << drag << 0.3 << true;
        QTest::newRow("1280x1024 at 2, F") << QSize(1280, 1024) << 2.0 << all << 0.2 << true;
        QTest::newRow("1280x1024 at 2, drag") << QSize(1280, 1024) << 2.0 << drag << 0.55 << true;
        QTest::newRow("1920x1080 at 2, F") << QSize(1920, 1080) << 2.0 << all << 0.3 << true;
    }
    void wholeDisplayWithAFullRail()
    {
        QFETCH(QSize, pixels);
        QFETCH(double, scale);
        QFETCH(QRectF, part);
        QFETCH(double, leastZoom);
        QFETCH(bool, noteOutside);
        PrivateDisplay display;
        const QString why = display.start(pixels, "Xft.dpi: " + QByteArray::number(qRound(96 * scale)) + "\n");
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QProcessEnvironment env;
        env.insert(QString::fromLatin1(childPart), partText(part));
        env.insert(QString::fromLatin1(childLeastZoom), QString::number(leastZoom));
        env.insert(QString::fromLatin1(childNoteOutside), noteOutside ? QStringLiteral("1") : QStringLiteral("0"));
        // QUILLET_SMALLSCREEN_PICTURES names a folder that keeps each panel's screen.
        if (const QString kept = qEnvironmentVariable("QUILLET_SMALLSCREEN_PICTURES"); !kept.isEmpty())
            env.insert(QStringLiteral("QUILLET_SMALLSCREEN_PICTURE"),
                       QDir(kept).filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-') + QStringLiteral(".png")));
        const SelfOnDisplay::Run run = SelfOnDisplay::start(env);
        const QByteArray &said = run.said;
        QVERIFY2(said.contains("scale " + QByteArray::number(scale) + '\n'), "not at the panel's scale: " + said);
        QVERIFY2(run.ok, said.constData());
        qInfo("%s", said.trimmed().replace('\n', "; ").constData());
    }
};

QUILLET_SELF_ON_DISPLAY_MAIN(TestCanvasSmallScreenX11, childPart, runOnPanel)
#include "tst_canvassmallscreen_x11.moc"

// The settings window's mascot where no compositing manager runs (openbox alone), at the scales
// of a desktop (Xft.dpi): it shows above the window, cut to its picture, so that what it does not
// draw on shows the window and the desktop beneath rather than black; it covers no part of the
// window's menu button, whose click opens the menu; a click on the picture melts it; it has no
// taskbar entry of its own. Each screen is an X server of its own on which a run of this program
// opens the window.
#include "SettingsFixture.h"

#include "PrivateDisplay.h"
#include "SelfOnDisplay.h"
#include "TestEnv.h"
#include "XTestInput.h"

#include "platform/Compositing.h"
#include "platform/linux/X11WindowState.h"
#include "settings/HeaderWindow.h"
#include "settings/SettingsModel.h"

#include <QApplication>
#include <QQuickItem>
#include <QScreen>

#include <cstdio>

namespace {
const char *const childRun = "QUILLET_MASCOT_RUN";

QString text(const QRectF &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

int runOnScreen(int argc, char **argv)
{
    TestEnv::prepare();
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    const double s = screen->devicePixelRatio();
    std::printf("scale %g\n", s);
    QStringList faults;
    if (Compositing::isActive())
        faults << QStringLiteral("a compositing manager runs");
    SettingsFixture f;
    QPoint menuAt;
    SettingsWindowController::showMenuHook = [&menuAt](QPoint at) { menuAt = at; };
    f.make();
    QQuickView *window = f.controller->window();
    f.controller->show(SettingsSection::about);
    HeaderWindow *mascot = f.controller->mascot();
    if (!QTest::qWaitForWindowExposed(window) || !QTest::qWaitFor([&] { return mascot->isExposed(); }, 5000)) {
        std::printf("the window or its mascot is not shown\n");
        return 1;
    }
    // Framed by the window manager, the mascot riding above the frame.
    (void)QTest::qWaitFor([&] { return window->frameGeometry().top() < window->geometry().top(); }, 5000);
    QTest::qWait(300); // the last configure events delivered, and both windows drawn
    QCoreApplication::processEvents();
    const QRect frame = window->frameGeometry();
    // (To the point: a border of a pixel at 150 % is rounded to a whole point.)
    const QRect riding(frame.left() + 12, frame.top() - 89, 240, 212);
    if (qAbs(mascot->x() - riding.x()) > 1 || qAbs(mascot->y() - riding.y()) > 1 || mascot->size() != riding.size())
        faults << QStringLiteral("the mascot at %1 does not ride on the frame %2").arg(text(mascot->geometry()), text(frame));
    const QRegion shape = mascot->mask();
    if (shape != mascot->plainShape() || shape.isEmpty())
        faults << QStringLiteral("the mascot is not cut to its picture");
    // A part of the settings window, not a window of its own in a taskbar.
    if (!X11WindowState::skipsTaskbar(mascot))
        faults << QStringLiteral("the mascot would have an entry of its own in a taskbar");

    // Around the picture, the window and the desktop show, never black; on the picture, the
    // picture does.
    const QImage shown = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    // QUILLET_MASCOT_PICTURES names a folder that keeps the mascot and the window's top, as drawn.
    if (const QString kept = qEnvironmentVariable("QUILLET_MASCOT_PICTURES"); !kept.isEmpty())
        shown.copy(QRectF(QPointF(frame.left(), mascot->y()) * s, QSizeF(400, 260) * s).toRect())
            .save(QStringLiteral("%1/mascot-at-%2.png").arg(kept).arg(s));
    const QRect content = window->geometry();
    qsizetype black = 0, around = 0, drawn = 0, onPicture = 0;
    for (int y = 0; y < mascot->height(); ++y) {
        for (int x = 0; x < mascot->width(); ++x) {
            const QPoint global = mascot->position() + QPoint(x, y);
            const QPoint pixel = (QPointF(global) * s).toPoint() + QPoint(1, 1);
            if (!shown.rect().contains(pixel))
                continue;
            const QRgb colour = shown.pixel(pixel);
            // Two points off the shape's edge: the edge pixels blend with the picture, and at
            // 150 % the cut is rounded to whole pixels.
            const QRect near(x - 2, y - 2, 5, 5);
            const bool inside = (QRegion(near) - shape).isEmpty();
            const bool outside = !shape.intersects(near);
            if (outside && content.contains(global)) {
                ++around;
                black += qRed(colour) + qGreen(colour) + qBlue(colour) == 0;
            } else if (inside) {
                ++onPicture;
                drawn += qRed(colour) + qGreen(colour) + qBlue(colour) > 60;
            }
        }
    }
    if (around == 0 || black > 0)
        faults << QStringLiteral("%1 of %2 points around the picture, over the window, are black").arg(black).arg(around);
    if (onPicture == 0 || drawn < onPicture / 2)
        faults << QStringLiteral("%1 of %2 points of the picture are drawn").arg(drawn).arg(onPicture);

    // The menu button lies clear of the picture and takes the click.
    QQuickItem *button = findItem(window->rootObject(), QStringLiteral("menuButton"));
    const QRect buttonRect(button->mapToGlobal(QPointF(0, 0)).toPoint(), button->size().toSize());
    if (shape.translated(mascot->position()).intersects(buttonRect.adjusted(-2, -2, 2, 2)))
        faults << QStringLiteral("the mascot covers the menu button at %1").arg(text(buttonRect));
    // At every stage of the melt, once it has faded in, the window is cut to that stage's
    // picture alone, clear of the button.
    for (int stage = 0; stage < 7; ++stage) {
        f.model().setSidebarMelt(stage);
        const QRegion picture = HeaderWindow::opaquePixels(QImage(QStringLiteral(":/WelcomeQuill/melt-%1.png").arg(stage)),
                                                           QRect(24, 0, 192, 178));
        if (!QTest::qWaitFor([&] { return mascot->mask() == picture; }, 3000))
            faults << QStringLiteral("at stage %1 the mascot is not cut to that stage's picture").arg(stage);
        if (picture.translated(mascot->position()).intersects(buttonRect.adjusted(-2, -2, 2, 2)))
            faults << QStringLiteral("at stage %1 the mascot covers the menu button").arg(stage);
    }
    f.model().setSidebarMelt(3);
    if (!QTest::qWaitFor([&] { return mascot->mask() == shape; }, 3000))
        faults << QStringLiteral("back at stage 3 the mascot is not cut to its picture");
    XTestInput input;
    const int melt = f.model().sidebarMelt();
    input.moveTo((QPointF(buttonRect.center()) * s).toPoint());
    input.buttonDown();
    input.buttonUp();
    input.sync();
    if (!QTest::qWaitFor([&] { return !menuAt.isNull(); }, 3000) || f.model().sidebarMelt() != melt)
        faults << QStringLiteral("a click on the menu button opened no menu");

    // A click on the picture melts it.
    const QRect solid = shape.boundingRect();
    QPoint onIt;
    for (int y = solid.center().y(); y < solid.bottom() && onIt.isNull(); ++y)
        for (int x = solid.center().x() - 20; x < solid.center().x() + 20 && onIt.isNull(); ++x)
            if ((QRegion(x - 2, y - 2, 5, 5) - shape).isEmpty())
                onIt = QPoint(x, y);
    input.moveTo((QPointF(mascot->position() + onIt) * s).toPoint());
    input.buttonDown();
    input.buttonUp();
    input.sync();
    if (!QTest::qWaitFor([&] { return f.model().sidebarMelt() == (melt + 1) % 7; }, 3000))
        faults << QStringLiteral("a click on the picture did not melt it");
    SettingsWindowController::showMenuHook = nullptr;
    std::printf("%s\n", faults.isEmpty() ? "as it should be" : qPrintable(faults.join(u'\n')));
    return faults.isEmpty() ? 0 : 1;
}
} // namespace

class TestSettingsMascotX11 : public QObject
{
    Q_OBJECT

private slots:
    void showsWithoutACompositor_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<double>("scale");
        QTest::newRow("1366x768 at 1") << QSize(1366, 768) << 1.0;
        QTest::newRow("1920x1200 at 1.5") << QSize(1920, 1200) << 1.5;
        QTest::newRow("2560x1600 at 2") << QSize(2560, 1600) << 2.0;
    }
    void showsWithoutACompositor()
    {
        QFETCH(QSize, pixels);
        QFETCH(double, scale);
        PrivateDisplay display;
        const QString why = display.start(pixels, "Xft.dpi: " + QByteArray::number(qRound(96 * scale)) + "\n");
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QProcessEnvironment env;
        env.insert(QString::fromLatin1(childRun), QStringLiteral("1"));
        const SelfOnDisplay::Run run = SelfOnDisplay::start(env);
        QVERIFY2(run.said.contains("scale " + QByteArray::number(scale) + '\n'), "not at the screen's scale: " + run.said);
        QVERIFY2(run.ok, run.said.constData());
    }
};

QUILLET_SELF_ON_DISPLAY_MAIN(TestSettingsMascotX11, childRun, runOnScreen)

#include "tst_settingsmascot_x11.moc"

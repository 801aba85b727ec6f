#pragma once
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QList>
#include <QScreen>
#include <QString>
#include <QtTest>

#include "TestEnv.h"

// Screens of the offscreen platform of several sizes and scales at once, side by side, for tests
// that look at windows on small or scaled panels.
namespace OffscreenScreens {

struct Panel
{
    const char *name;
    int width, height; // pixels
    double scale;
};

// Describes the panels to the offscreen platform (through QT_QPA_PLATFORM, so before the
// application is made); returns the file it wrote, which the caller removes once the application
// is made.
inline QString describe(const QList<Panel> &panels)
{
    QString screens;
    int x = 0;
    for (const Panel &p : panels) {
        // As on X11 with Xft.dpi: Qt scales by the logical dots per inch over 96.
        screens += QStringLiteral(R"(%1{"name": "%2", "x": %3, "y": 0, "width": %4, "height": %5,
                                     "logicalDpi": %6, "logicalBaseDpi": 96, "dpr": 1})")
                       .arg(screens.isEmpty() ? "" : ",", QLatin1String(p.name))
                       .arg(x)
                       .arg(p.width)
                       .arg(p.height)
                       .arg(96 * p.scale);
        x += 4000;
    }
    const QString path = QDir::temp().filePath(
        QStringLiteral("quillet-offscreen-screens-%1.json").arg(QCoreApplication::applicationPid()));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QStringLiteral(R"({"screens": [%1]})").arg(screens).toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
    return path;
}

inline QScreen *named(const QString &name)
{
    for (QScreen *s : QGuiApplication::screens())
        if (s->name() == name)
            return s;
    return nullptr;
}

} // namespace OffscreenScreens

// A test's main on the offscreen platform with those panels as its screens.
#define QUILLET_OFFSCREEN_TEST_MAIN(TestObject, panels)                                            \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        TestEnv::prepare();                                                                        \
        const QString screens = OffscreenScreens::describe(panels);                                \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        QFile::remove(screens);                                                                    \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

// Where Ctrl+Return sends, as the canvas names it: the sidebar's send row, the send button and
// its menu name one target, whatever the application in front was; and the open canvas follows
// a change of destination at once.
#include "CanvasFixture.h"
#include "TestEnv.h"

#include "canvas/CommandSidebar.h"
#include "canvas/Toolbar.h"
#include "export/DestinationSymbols.h"
#include "export/Destinations.h"
#include "export/SendButton.h"
#include "platform/fake/FakeAppRegistry.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QMenu>
#include <QPalette>
#include <QTemporaryDir>

// Registers std::optional<RunningApp> with Qt's meta-type system so that QTest::addColumn and
// QFETCH can carry the previous application as a data column.
Q_DECLARE_METATYPE(std::optional<RunningApp>)

namespace {
// Its identifier is also registered in the fake registry below, with an icon file, so the canvas
// can name and picture it.
const RunningApp installed{7, 700, "Receiver One", "org.example.ReceiverOne"};
// A window whose program has no desktop entry: it is known by its class alone.
const RunningApp entryless{8, 800, "RawPattern", "RawPattern"};

// The menu's marked items (checked and in bold).
QList<QAction *> marked(QMenu *menu)
{
    // Only actions that are both checked and bold count, so an item that is merely checked does
    // not pass as the marked target.
    QList<QAction *> out;
    for (QAction *a : menu->actions()) {
        if (a->isChecked() && a->font().bold())
            out << a;
    }
    return out;
}

bool sameIcon(const QIcon &a, const QIcon &b)
{
    // Compares cache keys, so two null icons never match: a missing icon fails the check instead
    // of passing as equal to another missing one.
    return !a.isNull() && a.cacheKey() == b.cacheKey();
}
} // namespace

// The temporary icon directory is a member, so it lives across every data row and the icon paths
// handed to the registry stay valid while the row runs.
class TestCanvasDestination : public QObject
{
    Q_OBJECT
    QTemporaryDir icons;

private slots:
    void oneTargetNamedEverywhere_data()
    {
        // The "-" value makes the test remove the send.to preference rather than store it.
        QTest::addColumn<QString>("sendTo"); // "-": unset
        QTest::addColumn<std::optional<RunningApp>>("previous");
        QTest::addColumn<QString>("row");    // the sidebar's send row
        QTest::addColumn<QString>("action"); // what the button's tip says Ctrl+Return does
        QTest::addColumn<QString>("item");   // the menu's marked item ("": none)
        QTest::addColumn<QString>("icon");   // the face's: "app", "back" or "clipboard"
        QTest::newRow("the app one was in") << "-" << std::optional(installed) << "Paste into Receiver One"
                                            << "paste into Receiver One" << "The app you were in (Receiver One)"
                                            << "app";
        // send.to is "previous", but the previous window has no desktop entry, so nothing can be
        // pasted into: the row falls back to copying, and the marked item has no name in brackets.
        QTest::newRow("a window without a desktop entry")
            << "previous" << std::optional(entryless) << "Copy to clipboard" << "copy only" << "The app you were in"
            << "back";
        QTest::newRow("no app before") << "-" << std::optional<RunningApp>() << "Copy to clipboard" << "copy only"
                                       << "The app you were in" << "back";
        QTest::newRow("a chosen app") << "org.example.ReceiverTwo" << std::optional(entryless)
                                      << "Paste into Receiver Two" << "paste into Receiver Two" << "Receiver Two"
                                      << "app";
        // The chosen identifier is not in the registry, so no menu item is marked and the face
        // shows the clipboard symbol.
        QTest::newRow("a chosen app no longer installed")
            << "com.example.Gone" << std::optional(installed) << "Copy to clipboard" << "copy only" << ""
            << "clipboard";
        QTest::newRow("clipboard") << "clipboard" << std::optional(installed) << "Copy to clipboard" << "copy only"
                                   << "Clipboard only" << "clipboard";
    }
    void oneTargetNamedEverywhere()
    {
        QFETCH(QString, sendTo);
        QFETCH(std::optional<RunningApp>, previous);
        QFETCH(QString, row);
        QFETCH(QString, action);
        QFETCH(QString, item);
        QFETCH(QString, icon);
        // A fresh registry per row holds both receivers, each with a 64 by 64 icon written to the
        // temporary directory; a failed save stops the row at its QVERIFY.
        auto apps = std::make_shared<FakeAppRegistry>();
        for (const auto &[id, name] : {std::pair{installed.identifier, installed.name},
                                       std::pair{QStringLiteral("org.example.ReceiverTwo"), QStringLiteral("Receiver Two")}}) {
            QImage picture(64, 64, QImage::Format_ARGB32);
            picture.fill(Qt::darkCyan);
            const QString path = icons.filePath(id + QStringLiteral(".png"));
            QVERIFY(picture.save(path));
            apps->add(id, name).icon = path;
        }
        AppRegistry::setShared(apps);
        // Adds ReceiverTwo to the send.extraApps preference before the sidebar and button are
        // built and refreshed.
        Preferences::shared().setValue("send.extraApps", QJsonArray{QStringLiteral("org.example.ReceiverTwo")});
        if (sendTo == "-")
            Preferences::shared().remove("send.to");
        else
            Preferences::shared().setValue("send.to", sendTo);
        // One provider feeds both the sidebar and the button, so both see the same previous
        // application.
        const auto before = [previous] { return previous; };

        // Each widget gets its provider before its refresh calls, which come after the preferences
        // are set.
        CommandSidebar sidebar(QRect(0, 0, 320, 600));
        sidebar.previous = before;
        sidebar.refreshSendRow();
        SendButton button;
        button.previous = before;
        button.refresh();
        button.rebuildMenu();

        QCOMPARE(sidebar.sendRow()->title, row);
        QCOMPARE(button.tip(), "Ctrl+Return: " + action + ". Click to choose where it goes");
        const QList<QAction *> chosen = marked(button.menu());
        // An empty expected item means no action may be marked; otherwise exactly one is.
        QCOMPARE(chosen.size(), item.isEmpty() ? 0 : 1);
        if (!item.isEmpty()) {
            QCOMPARE(chosen.first()->text(), item);
            // The face shows the icon of the item it stands for.
            QVERIFY(sameIcon(button.icon(), chosen.first()->icon()));
        }
        // The expected symbols are drawn in the palette's window-text colour, the same colour
        // passed for the button's face.
        const QColor label = QGuiApplication::palette().color(QPalette::WindowText);
        // The bundle the current destination resolves to for this previous application; empty when
        // Ctrl+Return only copies.
        const QString id = Destination::current().bundleID(previous).value_or(QString());
        if (icon == "app")
            QVERIFY(sameIcon(button.icon(), Destinations::appIcon(id)));
        else if (icon == "back")
            QVERIFY(sameIcon(button.icon(), DestinationSymbols::icon(DestinationSymbols::Symbol::Back, label)));
        else
            QVERIFY(sameIcon(button.icon(), DestinationSymbols::icon(DestinationSymbols::Symbol::Clipboard, label)));
        // The row shows the application's icon where it pastes, else the clipboard.
        QCOMPARE(sidebar.sendRow()->iconIsSymbol, id.isEmpty());
        // Without a bundle the row names the clipboard symbol; with one it must carry a non-null
        // application icon.
        if (id.isEmpty())
            QCOMPARE(sidebar.sendRow()->symbol, QStringLiteral("clipboard"));
        else
            QVERIFY(!sidebar.sendRow()->icon.isNull());
    }

    void namesTheNewTargetAtOnce()
    {
        auto apps = std::make_shared<FakeAppRegistry>();
        apps->add(QStringLiteral("org.example.ReceiverTwo"), QStringLiteral("Receiver Two"));
        AppRegistry::setShared(apps);
        // A window of 1440 by 700 is wide enough for the command sidebar, whose visibility is
        // checked before its send row is read.
        CanvasFixture f(QSize(1440, 700));
        CanvasController *c = f.open(QRectF(100, 100, 300, 200));
        QVERIFY(c);
        QVERIFY(c->commands->isVisible());
        SendButton *button = c->toolbar->send();
        QCOMPARE(c->commands->sendRow()->title, QStringLiteral("Copy to clipboard"));

        // Choosing another application through the button must retitle the open canvas's row and
        // tip without reopening the canvas.
        button->otherAppChosen(QStringLiteral("org.example.ReceiverTwo"));
        QCOMPARE(c->commands->sendRow()->title, QStringLiteral("Paste into Receiver Two"));
        QCOMPARE(button->tip(), QStringLiteral("Ctrl+Return: paste into Receiver Two. Click to choose where it goes"));

        // Choosing the clipboard through Destinations, not the button, must also reach the open
        // canvas at once.
        Destinations::choose(Destination::clipboard());
        QCOMPARE(c->commands->sendRow()->title, QStringLiteral("Copy to clipboard"));
        QCOMPARE(button->tip(), QStringLiteral("Ctrl+Return: copy only. Click to choose where it goes"));
    }
};

// Provides the test program's main for this class.
QUILLET_TEST_MAIN(TestCanvasDestination)
#include "tst_canvasdestination.moc"

// Menus and dialogs on a small screen (1280 x 720 at 200 %: 640 x 360 points) whose panel Qt does
// not know of, as on X11 with two monitors: once the application fits every pop-up, a long menu
// is one column that scrolls inside the free part of the screen, its last entry in view when the
// keyboard goes there, a short one popped up over the panel moves above it, and a message box or
// a file chooser comes inside it, its frame included.
#include "platform/MenuFitStyle.h"
#include "platform/WindowFit.h"
#include "platform/WindowFrame.h"
#include "platform/WorkArea.h"

#include "OffscreenScreens.h"
#include "TestEnv.h"

#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>

#include <memory>

namespace {
const QList<OffscreenScreens::Panel> panels = {{"small", 1280, 720, 2}};

// The screen less a panel along its bottom edge that only we know of.
class PanelBelow : public WorkArea::Source
{
public:
    QRect visibleFrame(const QScreen *screen) override { return screen->geometry().adjusted(0, 0, 0, -height); }
    int height = 20;
};
PanelBelow *panel = nullptr;

QString text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}
} // namespace

class TestWindowFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        auto source = std::make_unique<PanelBelow>();
        panel = source.get();
        WorkArea::shared().setSource(std::move(source));
        WindowFrame::setExtentsForTesting(QMargins(2, 30, 2, 2)); // in pixels: 1, 15, 1, 1 points
        WindowFit::fitEveryPopup();
    }
    void cleanupTestCase()
    {
        WorkArea::shared().setSource(nullptr);
        WindowFrame::setExtentsForTesting(std::nullopt);
    }

    // Qt keeps a menu in the screen's available area; ours keep out of the panel too.
    void menus_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<QPoint>("at"); // from the screen's bottom-right corner
        QTest::newRow("long, from low on the right") << 40 << QPoint(-30, -5);
        QTest::newRow("long, from the top left") << 40 << QPoint(-600, -350);
        QTest::newRow("a little taller than the room") << 15 << QPoint(-30, -5);
        QTest::newRow("short, over the panel") << 5 << QPoint(-30, -5);
    }
    void menus()
    {
        QFETCH(int, entries);
        QFETCH(QPoint, at);
        QScreen *screen = QGuiApplication::primaryScreen();
        const QRect free = WorkArea::of(screen);
        QCOMPARE(free, screen->geometry().adjusted(0, 0, 0, -20));
        QMenu menu;
        for (int i = 0; i < entries; ++i)
            menu.addAction(QStringLiteral("Entry number %1").arg(i + 1));
        WindowFit::popUp(&menu, screen->geometry().bottomRight() + at);
        QTRY_VERIFY(menu.isVisible());
        QVERIFY2(free.contains(menu.geometry()), qPrintable(text(menu.geometry()) + " outside " + text(free)));
        const QList<QAction *> items = menu.actions();
        for (QAction *item : items)
            QCOMPARE(menu.actionGeometry(item).left(), menu.actionGeometry(items.first()).left());
        // Up from nothing chosen goes to the last entry, which comes into view.
        QTest::keyClick(&menu, Qt::Key_Up);
        QCOMPARE(menu.activeAction(), items.last());
        QVERIFY2(menu.rect().contains(menu.actionGeometry(items.last())),
                 qPrintable(text(menu.actionGeometry(items.last())) + " in " + text(menu.rect())));
        menu.close();
    }

    // A menu that never goes through popUp (a text field's own, say) gets the same as it shows.
    void everyMenuIsAdopted()
    {
        QMenu menu;
        for (int i = 0; i < 40; ++i)
            menu.addAction(QStringLiteral("Entry %1").arg(i + 1));
        menu.popup(QGuiApplication::primaryScreen()->geometry().bottomRight() - QPoint(30, 5));
        QTRY_VERIFY(menu.isVisible());
        QVERIFY(dynamic_cast<MenuFitStyle *>(menu.style()));
        QVERIFY(WorkArea::of(menu.screen()).contains(menu.geometry()));
        menu.close();
    }

    // Qt centres a dialog in the whole screen and sizes it as it likes; the free part has less room
    // (a tall panel below), and the dialog comes inside it once it has sized itself: a message box,
    // and the file chooser (Open Image…, the folder for saved shots).
    void dialogsInsideTheRoom_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("message box") << "message";
        QTest::newRow("file chooser") << "files";
    }
    void dialogsInsideTheRoom()
    {
        QFETCH(QString, kind);
        panel->height = 60;
        std::unique_ptr<QDialog> dialog;
        if (kind == "message") {
            auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quillet™"), QStringLiteral("A question"));
            box->setInformativeText(QStringLiteral("A long explanation of what went wrong and what to do about it, "
                                                   "over a few lines of a small screen.\n\nA second paragraph."));
            dialog.reset(box);
        } else {
            auto *files = new QFileDialog(nullptr, QStringLiteral("Open"));
            files->setOption(QFileDialog::DontUseNativeDialog);
            dialog.reset(files);
        }
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QScreen *screen = dialog->screen();
        const QRect free = WorkArea::of(screen);
        QTRY_VERIFY2(free.contains(dialog->geometry().marginsAdded(WindowFrame::around(screen))),
                     qPrintable(text(dialog->geometry()) + " in " + text(free)));
        panel->height = 20;
    }

    // The margin a menu keeps from the edges of Qt's area for it: as much as Qt's area reaches past
    // the free part on its worst side.
    void inset_data()
    {
        QTest::addColumn<QRect>("qtArea");
        QTest::addColumn<QRect>("free");
        QTest::addColumn<int>("inset");
        const QRect monitor(1920, 0, 640, 512);
        QTest::newRow("the same") << monitor << monitor << 0;
        QTest::newRow("a panel below") << monitor << monitor.adjusted(0, 0, 0, -20) << 20;
        QTest::newRow("panels above and at the left") << monitor << monitor.adjusted(30, 14, 0, 0) << 30;
        QTest::newRow("Qt's smaller already") << monitor.adjusted(0, 0, 0, -48) << monitor.adjusted(0, 0, 0, -20) << 0;
    }
    void inset()
    {
        QFETCH(QRect, qtArea);
        QFETCH(QRect, free);
        QFETCH(int, inset);
        QCOMPARE(MenuFitStyle::inset(qtArea, free), inset);
    }

    // A window moves as little as it takes into the free part, its frame included, and shrinks
    // only where it is larger (not below its least size); one inside stays.
    void fitted_data()
    {
        QTest::addColumn<QRect>("content");
        QTest::addColumn<QSize>("least");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("inside") << QRect(100, 100, 200, 100) << QSize(1, 1) << QRect(100, 100, 200, 100);
        QTest::newRow("over the bottom panel") << QRect(100, 300, 200, 100) << QSize(1, 1) << QRect(100, 239, 200, 100);
        QTest::newRow("past the right edge") << QRect(600, 50, 200, 100) << QSize(1, 1) << QRect(439, 50, 200, 100);
        QTest::newRow("too tall") << QRect(100, 10, 200, 500) << QSize(1, 1) << QRect(100, 15, 200, 324);
        QTest::newRow("too tall, least taller") << QRect(100, 10, 200, 500) << QSize(100, 400) << QRect(100, 15, 200, 400);
    }
    void fitted()
    {
        QFETCH(QRect, content);
        QFETCH(QSize, least);
        QFETCH(QRect, expected);
        const QRect visible(0, 0, 640, 340);
        const QMargins frame(1, 15, 1, 1);
        QCOMPARE(WindowFit::fitted(content, frame, visible, least), expected);
    }
};

QUILLET_OFFSCREEN_TEST_MAIN(TestWindowFit, panels)
#include "tst_windowfit.moc"

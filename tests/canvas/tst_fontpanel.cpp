// "Other Fonts…": the chooser offers a family (narrowed by typing) and its typeface, and every
// pick in its lists reaches the canvas at once as a name that loads back as that very face (what
// is typed searches, and reaches it on Return); it has no control for anything a comment does
// not keep (size, underline, strike-out, writing system).
#include "TestEnv.h"

#include "app/PreferenceReaders.h"
#include "canvas/FontPanel.h"

#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

namespace {
QStringList shownFamilies(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (!list->item(i)->isHidden())
            out << list->item(i)->text();
    return out;
}
} // namespace

class TestFontPanel : public QObject
{
    Q_OBJECT

    FontPanel &panel = FontPanel::shared();
    QStringList picks;

    void showWith(const QString &name)
    {
        picks.clear();
        panel.show(nullptr, *Prefs::loadFont(name, 22), [this](const QString &picked) { picks << picked; });
    }

private slots:
    void presetToTheCommentsFace()
    {
        showWith(QStringLiteral("DejaVuSerif-Bold"));
        QVERIFY(QTest::qWaitForWindowExposed(panel.dialog()));
        QCOMPARE(panel.families()->currentItem()->text(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(panel.styles()->currentItem()->text(), QStringLiteral("Bold"));
        QCOMPARE(QFontInfo(panel.sample()->font()).family(), QStringLiteral("DejaVu Serif"));
        QVERIFY(picks.isEmpty()); // showing it changes nothing
        // Tab goes round its only controls: the search field and the two lists.
        panel.dialog()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel.dialog()));
        panel.search()->setFocus();
        QList<QWidget *> controls{panel.search()};
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == panel.search())
                break;
            controls << QApplication::focusWidget();
        }
        QCOMPARE(controls, (QList<QWidget *>{panel.search(), panel.families(), panel.styles()}));
    }

    void picksReachTheCanvasAndLoadBack()
    {
        showWith(QStringLiteral("DejaVuSerif-Bold"));
        QListWidget *families = panel.families();
        const QList<QListWidgetItem *> mono = families->findItems(QStringLiteral("DejaVu Sans Mono"), Qt::MatchExactly);
        QVERIFY(!mono.isEmpty());

        // Another family: its plain typeface, at once.
        families->setCurrentItem(mono.first());
        QCOMPARE(picks.size(), 1);
        std::optional<QFont> face = Prefs::loadFont(picks.last(), 22);
        QVERIFY2(face, qPrintable(picks.last()));
        QCOMPARE(QFontInfo(*face).family(), QStringLiteral("DejaVu Sans Mono"));
        QVERIFY(!QFontInfo(*face).bold());
        QCOMPARE(panel.chosenName(), picks.last());

        // Its bold typeface, with the keyboard.
        panel.styles()->setFocus();
        const QList<QListWidgetItem *> bold = panel.styles()->findItems(QStringLiteral("Bold"), Qt::MatchExactly);
        QVERIFY(!bold.isEmpty());
        while (panel.styles()->currentItem() != bold.first())
            QTest::keyClick(panel.styles(), panel.styles()->row(bold.first()) > panel.styles()->currentRow() ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(picks.last(), QStringLiteral("DejaVuSansMono-Bold"));
        face = Prefs::loadFont(picks.last(), 22);
        QVERIFY(face && QFontInfo(*face).bold());
        QCOMPARE(QFontInfo(panel.sample()->font()).family(), QStringLiteral("DejaVu Sans Mono"));
        QVERIFY(QFontInfo(panel.sample()->font()).bold());
    }

    // What is typed searches, wherever the keyboard is in the chooser (the search field, where
    // showing it puts the keyboard, or a list): the families narrow and the first one left is
    // marked, shown in the sample, and reaches the canvas only on Return.
    void typingSearchesAndReturnPicks_data()
    {
        QTest::addColumn<QString>("typedInto");
        QTest::newRow("as shown") << QString();
        QTest::newRow("the family list") << QStringLiteral("families");
        QTest::newRow("the typeface list") << QStringLiteral("styles");
    }
    void typingSearchesAndReturnPicks()
    {
        QFETCH(QString, typedInto);
        showWith(QStringLiteral("DejaVuSerif-Bold"));
        panel.dialog()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel.dialog()));
        QCOMPARE(QApplication::focusWidget(), panel.search());
        if (typedInto == QLatin1String("families"))
            panel.families()->setFocus();
        else if (typedInto == QLatin1String("styles"))
            panel.styles()->setFocus();
        for (QChar c : QStringLiteral("sans m"))
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QCOMPARE(panel.search()->text(), QStringLiteral("sans m"));
        const QStringList shown = shownFamilies(panel.families());
        QVERIFY(!shown.isEmpty());
        for (const QString &family : shown)
            QVERIFY2(family.contains(QStringLiteral("sans m"), Qt::CaseInsensitive), qPrintable(family));
        QCOMPARE(panel.families()->currentItem()->text(), shown.first());
        QCOMPARE(QFontInfo(panel.sample()->font()).family(), shown.first());
        QVERIFY2(picks.isEmpty(), qPrintable(picks.join(u' ')));
        // Down marks the next family left, still without a pick; Return picks what is marked.
        if (shown.size() > 1) {
            QTest::keyClick(panel.search(), Qt::Key_Down);
            QCOMPARE(panel.families()->currentItem()->text(), shown.at(1));
            QTest::keyClick(panel.search(), Qt::Key_Up);
        }
        QVERIFY(picks.isEmpty());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(picks.size(), 1);
        QCOMPARE(QFontInfo(*Prefs::loadFont(picks.last(), 22)).family(), shown.first());
        // Showing it again for another comment shows every family.
        showWith(QStringLiteral("DejaVuSerif-Bold"));
        QCOMPARE(panel.search()->text(), QString());
        QCOMPARE(shownFamilies(panel.families()).size(), panel.families()->count());
    }
};

QUILLET_TEST_MAIN(TestFontPanel)
#include "tst_fontpanel.moc"

// The rescue alert after three deaths at launch, answered by the user: Escape and closing the
// alert count as "Just Open" (nothing sent, nothing reset, the count back to 0), as that button
// does.
#include "reports/Reports.h"

#include "platform/Preferences.h"

#include "TestEnv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>

class TestRescueAlert : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Reports::rescueAlertHook = nullptr;
        QDir(Reports::outboxFolder()).removeRecursively();
        Preferences::shared().setValue(QStringLiteral("reports.earlyDeaths"), 3);
        Preferences::shared().setValue(QStringLiteral("history.paused"), true);
    }

    void otherAnswersJustOpen_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("Escape") << QStringLiteral("Escape");
        QTest::newRow("closed") << QStringLiteral("closed");
        QTest::newRow("Just Open") << QStringLiteral("Just Open");
    }
    void otherAnswersJustOpen()
    {
        QFETCH(QString, answer);
        QString stuck;
        bool asked = false;
        QTimer look;
        look.setInterval(20);
        connect(&look, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (asked || !box || !box->isVisible())
                return;
            asked = true;
            if (answer == QLatin1String("Escape"))
                QTest::keyClick(box, Qt::Key_Escape);
            else if (answer == QLatin1String("closed"))
                box->close();
            else
                for (QAbstractButton *b : box->buttons())
                    if (b->text() == answer)
                        b->click();
            // An answer it takes puts it away at once; else the last button lets it go.
            if (box->isVisible()) {
                stuck = QStringLiteral("the alert ignored ") + answer;
                box->buttons().constLast()->click();
            }
        });
        look.start();
        Reports::rescueAlert();
        look.stop();
        QVERIFY2(stuck.isEmpty(), qPrintable(stuck));
        QVERIFY(asked);
        QCOMPARE(Preferences::shared().intValue(QStringLiteral("reports.earlyDeaths")), std::optional<qint64>(0));
        QCOMPARE(Preferences::shared().boolValue(QStringLiteral("history.paused")), std::optional<bool>(true));
        QCOMPARE(QDir(Reports::outboxFolder()).entryList(QDir::Files), QStringList());
    }
};

QUILLET_TEST_MAIN(TestRescueAlert)
#include "tst_rescuealert.moc"

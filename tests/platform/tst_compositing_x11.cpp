// Whether a compositing manager runs, on the test's X server: the answer follows a manager
// starting and going away.
#include "TestEnv.h"

#include "StandInCompositor.h"
#include "platform/Compositing.h"

#include <memory>

class TestCompositingX11 : public QObject
{
    Q_OBJECT

private slots:
    void followsTheManagerComingAndGoing()
    {
        QVERIFY(!Compositing::isActive()); // the test's display runs none
        for (int round = 0; round < 2; ++round) {
            auto manager = std::make_unique<StandInCompositor>();
            QVERIFY2(manager->problem().isEmpty(), qPrintable(manager->problem()));
            QTRY_VERIFY(Compositing::isActive());
            manager.reset();
            QTRY_VERIFY(!Compositing::isActive());
        }
    }
};

QUILLET_TEST_MAIN(TestCompositingX11)
#include "tst_compositing_x11.moc"

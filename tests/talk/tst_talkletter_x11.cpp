// Keys typed while the talk key (the right Ctrl key, the default) is held over a real canvas
// window, given with XTest: they reach the canvas as typed, not as Ctrl keys: an "x" typed into
// a comment is an "x", not a cut; an "r" arms the box tool. The left Ctrl key stays Ctrl.
#include "../canvas/CanvasFixture.h"
#include "FakeTalk.h"

#include "TestEnv.h"
#include "XTestInput.h"

#include "canvas/TextItemView.h"
#include "launch/TalkWiring.h"
#include "talk/TalkController.h"

#include <QClipboard>
#include <QTextCursor>

namespace {
constexpr quint32 ctrlR = 0xffe4, ctrlL = 0xffe3, shiftL = 0xffe1;
} // namespace

class TalkLetterTest : public QObject
{
    Q_OBJECT

    XTestInput input;
    QList<std::shared_ptr<FakeListener>> listeners;

private slots:
    void initTestCase()
    {
        QVERIFY(input.isValid());
        installTalk();
        makeSpeechListener = [this] {
            auto listener = std::make_shared<FakeListener>();
            listeners << listener;
            return listener;
        };
        TalkController::toastHook = [](const QString &, double) {};
        setPreference(QStringLiteral("talk.enabled"), true);
    }

    void typedDuringAHold_data()
    {
        QTest::addColumn<QString>("before"); // the comment being edited, all of it selected; "-": none
        QTest::addColumn<QList<quint32>>("held"); // held in this order, let go in the other
        QTest::addColumn<QList<quint32>>("typed");
        QTest::addColumn<QString>("after"); // the comment; "box": the box tool armed instead
        QTest::addColumn<bool>("heldATalk");
        QTest::newRow("x over a selection") << "hello" << QList<quint32>{ctrlR} << QList<quint32>{'x'} << "x" << true;
        QTest::newRow("two letters, held on") << "" << QList<quint32>{ctrlR} << QList<quint32>{'o', 'k'} << "ok" << true;
        QTest::newRow("Shift inside the hold") << "" << QList<quint32>{ctrlR, shiftL} << QList<quint32>{'x'} << "X" << true;
        QTest::newRow("r with no comment") << "-" << QList<quint32>{ctrlR} << QList<quint32>{'r'} << "box" << true;
        QTest::newRow("left Ctrl+X still cuts") << "hello" << QList<quint32>{ctrlL} << QList<quint32>{'x'} << "" << false;
    }
    void typedDuringAHold()
    {
        QFETCH(QString, before);
        QFETCH(QList<quint32>, held);
        QFETCH(QList<quint32>, typed);
        QFETCH(QString, after);
        QFETCH(bool, heldATalk);
        listeners.clear();
        QGuiApplication::clipboard()->setText(QStringLiteral("on the clipboard"));

        CanvasFixture f(QSize(1200, 760));
        CanvasController *c = f.open(QRectF(100, 100, 600, 400));
        QVERIFY(c);
        f.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
        if (before == QLatin1String("-")) {
            c->endEditing();
        } else {
            QVERIFY(c->editing);
            c->editing->insertPlainText(before);
            QTextCursor all = c->editing->textCursor();
            all.select(QTextCursor::Document);
            c->editing->setTextCursor(all);
        }

        for (quint32 key : held)
            input.keyDown(key);
        if (heldATalk)
            QTRY_COMPARE(listeners.size(), 1);
        for (quint32 key : typed) {
            input.keyDown(key);
            input.keyUp(key);
        }
        for (auto key = held.crbegin(); key != held.crend(); ++key)
            input.keyUp(*key);

        if (after == QLatin1String("box")) {
            QTRY_COMPARE(c->armed, std::optional<Tool>(Tool::box));
        } else {
            QTRY_COMPARE(c->editing ? c->editing->string() : QStringLiteral("(not editing)"), after);
            // Only Ctrl+X takes the text away to the clipboard.
            QCOMPARE(QGuiApplication::clipboard()->text(),
                     heldATalk ? QStringLiteral("on the clipboard") : QStringLiteral("hello"));
        }
        if (heldATalk) // the hold ended at the first key, with nothing heard
            QVERIFY(listeners.first()->cancelled);
        QCOMPARE(listeners.size(), heldATalk ? 1 : 0);
    }
};

QUILLET_TEST_MAIN(TalkLetterTest)
#include "tst_talkletter_x11.moc"

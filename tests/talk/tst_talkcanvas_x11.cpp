/*
 * Drives a real canvas window with XTest to check talking from start to finish: a key held over
 * the shot makes the listener recognize a sound file, and the words either extend the comment
 * being edited or become a new comment at the pointer. initTestCase must run first. It installs
 * the talk wiring, sets a listener factory that reads the current row's file, and catches toasts;
 * the slots share that state through the file and toasts members. Other slots check that a drag
 * during a hold draws an arrow, that the speech model warms up only after the first frame, and
 * that the hint line and the talk key follow the talk settings.
 */
#include "../canvas/CanvasFixture.h"
#include "SoundFixtures.h"

#include "TestEnv.h"
#include "XTestInput.h"

#include "app/ActivityLog.h"
#include "canvas/Talk.h"
#include "canvas/TextItemView.h"
#include "launch/TalkWiring.h"
#include "talk/SpeechListener.h"
#include "talk/TalkController.h"
#include "talk/TalkSettings.h"

#include <QFile>
#include <QLabel>
#include <QScopeGuard>

namespace {
constexpr quint32 ctrlR = 0xffe4;

// Counts how often line occurs anywhere in the whole activity log, and returns 0 if the log can't
// be opened. Callers compare a count taken before an action with one taken after it, so earlier
// runs' lines don't matter.
int linesOf(const QString &line)
{
    QFile log(ActivityLog::logPath());
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return int(QString::fromUtf8(log.readAll()).count(line));
}
} // namespace

// Talking on a real canvas window: the default talk key held with XTest over the canvas, the
// real listener recognizing a spoken file with pocketsphinx, and the words landing in the
// comment as the user would see them.
class TalkCanvasTest : public QObject
{
    Q_OBJECT

    XTestInput input;
    // Read by the listener factory each time it makes a listener, not when the factory is
    // installed, so each test sets it before the hold that needs it.
    QString file;
    // Collects every toast text shown; holdOverTheCanvas clears it per row and requires it to stay
    // empty, so any toast fails the row.
    QStringList toasts;

private slots:
    void initTestCase()
    {
        QVERIFY(input.isValid());
        QVERIFY(QFile::exists(SoundFixtures::speechFile("hello16k.wav")));
        installTalk();
        makeSpeechListener = [this] {
            auto listener = std::make_shared<SpeechListener>();
            listener->file = file;
            return listener;
        };
        // The second argument is ignored; only the text is kept.
        TalkController::toastHook = [this](const QString &text, double) { toasts << text; };
    }

    void holdOverTheCanvas_data()
    {
        QTest::addColumn<QString>("sound");
        QTest::addColumn<QString>("before"); // "-": nothing edited
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("words");
        // Worked example of the rows: spoken "hello world" joins "Broken" as "Broken hello world",
        // but after "Broken." or in an empty comment it starts capitalized, as "Hello world".
        QTest::newRow("empty comment being edited") << "hello16k.wav" << "" << "Hello world" << 2;
        QTest::newRow("after a word") << "hello16k.wav" << "Broken" << "Broken hello world" << 2;
        QTest::newRow("after a sentence") << "hello16k.wav" << "Broken." << "Broken. Hello world" << 2;
        QTest::newRow("nothing edited") << "hello16k.wav" << "-" << "Hello world" << 2;
        // words is the N expected in the log line "talk: heard N words": two utterances of two
        // words each give 4.
        QTest::newRow("two utterances") << "twice16k.wav" << "" << "Hello world hello world" << 4;
        QTest::newRow("48 kHz, nothing edited") << "hello48k.wav" << "-" << "Hello world" << 2;
    }
    void holdOverTheCanvas()
    {
        QFETCH(QString, sound);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, words);
        // Set before the fixture opens, because the factory reads it only when the hold creates a
        // listener.
        file = SoundFixtures::speechFile(sound.toUtf8().constData());
        toasts.clear();

        CanvasFixture f(QSize(1200, 760));
        CanvasController *c = f.open(QRectF(100, 100, 600, 400));
        QVERIFY(c);
        f.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
        QVERIFY(c->editing);
        // A before of "-" ends editing, so edited stays empty and a new comment is expected;
        // otherwise the text goes into the open comment, whose item ID is kept.
        if (before == QLatin1String("-"))
            c->endEditing();
        else
            c->editing->insertPlainText(before);
        const std::optional<QUuid> edited = c->editing ? std::optional(c->editing->itemID()) : std::nullopt;
        // These baselines let the row check whether exactly one undo step and one item were added,
        // or none.
        const int undoSteps = c->history.past.size();
        const int itemsBefore = c->markup.items.size();

        // The pointer rests over the shot, then the talk key is held and let go.
        const QPointF at = c->markup.shotRect().center() + QPointF(-150, 60);
        // Maps the canvas point through the scroll view into global screen coordinates, because
        // XTest moves the real pointer.
        input.moveTo(c->scrollView->viewport()->mapToGlobal(c->scrollView->viewPoint(at).toPoint()));
        // The hover point the canvas records is used as the expected anchor, rather than at, since
        // toPoint rounds to whole pixels on the way out.
        QTRY_VERIFY(c->hoverPoint);
        const QPointF pointer = *c->hoverPoint;
        const int heardBefore = linesOf(QStringLiteral("talk: heard %1 words").arg(words));
        input.keyDown(ctrlR);
        // The key stays down for at least 1.5 s and then until spoken is set, with up to 60 s
        // allowed for recognition; only after the release may spoken clear again.
        QTest::qWait(1500);
        QTRY_VERIFY_WITH_TIMEOUT(c->spoken, 60000);
        input.keyUp(ctrlR);
        QTRY_VERIFY_WITH_TIMEOUT(!c->spoken, 60000);
        QCOMPARE(toasts, QStringList());
        // Exactly one new log line means the recognition ran once and heard the row's word count.
        QCOMPARE(linesOf(QStringLiteral("talk: heard %1 words").arg(words)), heardBefore + 1);

        if (edited) {
            // Into the comment being edited, which stays open.
            QVERIFY(c->editing);
            QCOMPARE(c->editing->itemID(), *edited);
            QCOMPARE(c->editing->string(), after);
            QCOMPARE(c->markup.item(*edited)->string, after);
            // Words added to the open comment add no undo step.
            QCOMPARE(c->history.past.size(), undoSteps);
        } else {
            // A new comment at the pointer, closed; one undo removes it.
            QVERIFY(!c->editing);
            QCOMPARE(c->markup.items.size(), itemsBefore + 1);
            const Item note = c->markup.items.last();
            QCOMPARE(note.string, after);
            QCOMPARE(note.anchor, pointer);
            // A new comment adds exactly one undo step, and the undo below must remove it again.
            QCOMPARE(c->history.past.size(), undoSteps + 1);
            c->undo();
            QCOMPARE(c->markup.items.size(), itemsBefore);
        }
    }

    // A drag while the talk key (right Ctrl) is held draws an arrow, not the box of a Ctrl-drag.
    void dragWhileHolding()
    {
        file = SoundFixtures::speechFile("hello16k.wav");
        CanvasFixture f(QSize(1200, 760));
        CanvasController *c = f.open(QRectF(100, 100, 600, 400));
        QVERIFY(c);
        f.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
        c->endEditing();
        const auto global = [c](QPointF p) {
            return c->scrollView->viewport()->mapToGlobal(c->scrollView->viewPoint(p).toPoint());
        };
        const QPointF a = c->markup.shotRect().center(), b = a + QPointF(-160, -90);
        input.moveTo(global(a));
        input.keyDown(ctrlR);
        QTest::qWait(300);
        // The hold state is sampled here but checked only after the key is released, so a failed
        // check never leaves the key down on the X server.
        const bool held = c->talk->isHolding();
        input.drag(global(a), global(b));
        input.keyUp(ctrlR);
        QVERIFY(held);
        // Waits for the hold's recognition to finish before counting items.
        QTRY_VERIFY_WITH_TIMEOUT(!c->spoken, 60000);
        int arrows = 0, boxes = 0;
        for (const Item &item : c->markup.items) {
            arrows += item.kind == ItemKind::arrow;
            boxes += item.kind == ItemKind::box;
        }
        QCOMPARE(arrows, 1);
        QCOMPARE(boxes, 0);
    }

    // The speech model is asked for once the canvas's first frame is on screen, not while the
    // canvas is put together: its load would take the memory's bandwidth from that frame.
    void modelLoadsAfterTheFirstFrame()
    {
        // An engine that counts warmUp calls; recognize is never reached in this test and returns
        // nothing.
        struct CountingEngine : SpeechEngine {
            int warmUps = 0;
            std::optional<SpeechLanguage> language(const QString &) override
            {
                return SpeechLanguage{QStringLiteral("en-US"), QStringLiteral("pocketsphinx-en-us"), true};
            }
            QStringList installedLanguages() override { return {QStringLiteral("en-US")}; }
            void warmUp() override { ++warmUps; }
            std::shared_ptr<SpeechRun> recognize(std::shared_ptr<SoundStream>, const QString &, Handlers) override
            {
                return nullptr;
            }
        };
        auto engine = std::make_shared<CountingEngine>();
        // Swaps the shared engine for the counting one; the scope guard puts the old one back even
        // when a check returns early.
        const std::shared_ptr<SpeechEngine> kept = std::exchange(SpeechEngine::shared(), engine);
        const auto restore = qScopeGuard([&] { SpeechEngine::shared() = kept; });
        CanvasFixture f(QSize(1200, 760));
        CanvasController *c = f.open(QRectF(100, 100, 600, 400));
        QVERIFY(c && c->talk);
        // Opening the canvas must not warm up the engine; firstFrameShown must warm it up exactly
        // once.
        QCOMPARE(engine->warmUps, 0);
        c->firstFrameShown();
        QCOMPARE(engine->warmUps, 1);
    }

    // The hint line names the talk key while talking is on, and follows the settings' notice;
    // with talking off the key no longer holds.
    void hintAndSettings()
    {
        CanvasFixture f(QSize(1200, 760));
        CanvasController *c = f.open(QRectF(100, 100, 600, 400));
        QVERIFY(c && c->hint);
        f.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
        QVERIFY(c->hint->text().contains(QStringLiteral("Hold right Ctrl: talk")));

        // Each change is followed by a post on the notifier, and the hint is checked right after,
        // so it must update synchronously.
        setPreference(QStringLiteral("talk.key"), QStringLiteral("control"));
        TalkSettings::notifier().post();
        QVERIFY(c->hint->text().contains(QStringLiteral("Hold Super: talk")));

        setPreference(QStringLiteral("talk.enabled"), false);
        TalkSettings::notifier().post();
        QVERIFY(!c->hint->text().contains(QStringLiteral("talk")));
        input.keyDown(0xffeb); // Super_L
        QTest::qWait(300);
        QVERIFY(!c->spoken);
        QVERIFY(!c->talk->isHolding());
        input.keyUp(0xffeb);

        // Removing both preferences restores the defaults, and the hint must return to right Ctrl.
        Preferences::shared().remove(QStringLiteral("talk.key"));
        Preferences::shared().remove(QStringLiteral("talk.enabled"));
        TalkSettings::notifier().post();
        QVERIFY(c->hint->text().contains(QStringLiteral("Hold right Ctrl: talk")));
    }
};

QUILLET_TEST_MAIN(TalkCanvasTest)
#include "tst_talkcanvas_x11.moc"

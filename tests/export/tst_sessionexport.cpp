#include "capture/CaptureSession.h"
#include "capture/ClipboardPicture.h"
#include "history/PageWriter.h"
#include "platform/AskedWork.h"
#include "platform/Preferences.h"
#include "platform/SystemBeep.h"
#include "platform/fake/FakeFrontApplication.h"
#include "platform/fake/FakeInputCatchUp.h"
#include "platform/fake/FakeScheduler.h"

#include "ExportFixture.h"
#include "PagesCanvas.h"
#include "TestEnv.h"

#include <QClipboard>
#include <QMimeData>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

#include <unistd.h>

using namespace ExportFixture;
using namespace SessionFixture;

// The session's copy, send, save and autosave, against a fake canvas, clock and history.
class TestSessionExport : public QObject
{
    Q_OBJECT

    QStringList steps;
    std::unique_ptr<PagesCanvas> canvas;
    std::shared_ptr<FakeFrontApplication> apps;
    FakeScheduler clock;
    FakeInputCatchUp input;
    int beeps = 0;
    QList<PageWriter::Request> stored;

    static RunningApp editor() { return RunningApp{77, 4242, QStringLiteral("Editor"), QStringLiteral("editor")}; }

    // A canvas session in the current-session slot whose first overlay is the canvas.
    CaptureSession *session(int pages)
    {
        auto *s = new CaptureSession({frame(QRect(0, 0, 400, 300), 1)}, editor(), OverlayViewHost::Mode::Canvas);
        CaptureSession::setCurrentSession(s);
        // The canvas is there before the area is chosen: a session without one lets its screen go.
        QPointer<OverlayView> view = s->views()[0];
        CaptureSession::canvasOf = [this, view](OverlayView *v) -> SessionCanvas * {
            return v && v == view ? canvas.get() : nullptr;
        };
        s->commitArea(s->views()[0], QRectF(10, 10, 100, 80));
        canvas->pages = pages;
        return s;
    }

    static QImage clipboardPng(int *dotsPerMeter = nullptr)
    {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        const QImage png = data ? QImage::fromData(data->data("image/png"), "png") : QImage();
        if (dotsPerMeter)
            *dotsPerMeter = png.dotsPerMeterX();
        return png;
    }

    SessionPage savedPage(const QString &seed, std::optional<QString> id = std::nullopt)
    {
        const Page p = page(pattern(20, 10, seed.size()), 1);
        SessionPage s{std::move(id), p.markup, p.images, pattern(8, 4), QDateTime::currentDateTime(), std::nullopt};
        return s;
    }

    void write(CaptureSession &s, bool sync)
    {
        PageWriter::writePages(s, *canvas, sync, [this](const PageWriter::Request &r) -> std::optional<QString> {
            stored << r;
            return r.id ? *r.id : QStringLiteral("entry-%1").arg(stored.size());
        });
    }

    // The rows of a test run once for a copy (Return) and once for a save (Ctrl+S).
    static void copyOrSaveRows()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("Return") << "copy";
        QTest::newRow("Ctrl+S") << "save";
    }

    // Saves write the picture into DIR as shot.png.
    static void saveInto(const QTemporaryDir &dir)
    {
        CaptureSession::savePicture = [&dir](const QImage &picture, const QString &, double, QString *) {
            const QString path = dir.filePath("shot.png");
            return picture.save(path) ? path : QString();
        };
    }

private slots:
    void initTestCase()
    {
        apps = std::make_shared<FakeFrontApplication>();
        FrontApplication::setShared(apps);
        SystemBeep::setForTesting([this] { ++beeps; });
        CaptureSession::setSchedulerForTesting(&clock);
        InputCatchUp::setShared(&input);
    }

    void init()
    {
        CaptureSession::resetForTesting();
        flushDeletes();
        canvas = std::make_unique<PagesCanvas>(&steps);
        canvas->rendered = RenderedPage{pattern(60, 40, 2), 2.0};
        steps.clear();
        stored.clear();
        apps->activations.clear();
        beeps = 0;
        input.held = false;
        CaptureSession::sendTarget = nullptr;
        CaptureSession::pasteInto = nullptr;
        CaptureSession::writePages = nullptr;
        CaptureSession::savePicture = nullptr;
        ClipboardPicture::setEncoderForTesting({});
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        Preferences::shared().remove(QStringLiteral("export.halfSize"));
    }

    void cleanup()
    {
        CaptureSession::setExportGateForTesting({});
        CaptureSession::waitForExportsForTesting();
        QCoreApplication::processEvents();
        if (QWidget *t = Toast::current())
            t->hide();
    }

    // The page is drawn on a worker; the canvas closes once it is drawn and offered, not after the
    // encoding.
    void copyOfOnePageEndsTheSession()
    {
        CaptureSession *s = session(1);
        s->copy();
        QCOMPARE(steps.mid(0, 2), (QStringList{"endEditing", "render half=0"}));
        QVERIFY(s->exporting());
        QTRY_COMPARE(CaptureSession::currentSession(), nullptr);
        QVERIFY(canvas->drawnOn && canvas->drawnOn != QThread::currentThread());
        QCOMPARE(apps->activations, QList<RunningApp>{editor()});
        int dpm = 0;
        QCOMPARE(clipboardPng(&dpm).convertToFormat(QImage::Format_RGB32), canvas->rendered.picture);
        QCOMPARE(dpm, 5669);
        QTRY_COMPARE(toastText(), QStringLiteral("Copied to clipboard"));
        QVERIFY(!steps.contains("flash Copied to clipboard"));
        QCOMPARE(beeps, 0);
    }

    void copyOfThreePagesFlashesAndStays()
    {
        CaptureSession *s = session(3);
        s->copy();
        QCOMPARE(CaptureSession::currentSession(), s);
        QTRY_VERIFY(steps.contains("flash Copied to clipboard"));
        QCOMPARE(CaptureSession::currentSession(), s);
        QCOMPARE(steps.filter("markDone").size(), 1);
        QTRY_COMPARE(toastText(), QStringLiteral("Copied to clipboard"));
        QVERIFY(apps->activations.isEmpty());
    }

    // A key pressed again while the unchanged page is drawn joins that drawing: a repeated copy
    // adds nothing, a save writes the same picture, a send pastes it; once the page has changed
    // it is drawn again, and the earlier picture, which the later copy took the clipboard from, is
    // not told of as copied.
    void keysWhileDrawing_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<int>("drawings");
        QTest::addColumn<int>("flashes");
        QTest::addColumn<int>("saves");
        QTest::addColumn<int>("pastes");
        QTest::newRow("Return, Return") << "copy" << false << 1 << 1 << 0 << 0;
        QTest::newRow("Return, Ctrl+Return") << "send" << false << 1 << 1 << 0 << 1;
        QTest::newRow("Return, Ctrl+S") << "save" << false << 1 << 1 << 1 << 0;
        QTest::newRow("Return, an edit, Return") << "copy" << true << 2 << 1 << 0 << 0;
    }
    void keysWhileDrawing()
    {
        QFETCH(QString, second);
        QFETCH(bool, edited);
        QFETCH(int, drawings);
        QFETCH(int, flashes);
        QFETCH(int, saves);
        QFETCH(int, pastes);
        QStringList pasted;
        CaptureSession::sendTarget = [](const std::optional<RunningApp> &) {
            return std::optional<QString>(QStringLiteral("org.example.Term"));
        };
        CaptureSession::pasteInto = [&](const QString &target) { pasted << target; };
        int saved = 0;
        CaptureSession::savePicture = [&](const QImage &picture, const QString &, double, QString *) {
            saved += !picture.isNull();
            return QStringLiteral("/nowhere/Shots/shot.png");
        };
        QSemaphore go;
        CaptureSession::setExportGateForTesting([&go] { go.acquire(); });
        CaptureSession *s = session(3);
        s->copy();
        if (edited)
            canvas->markup.unit = 3;
        if (second == "copy")
            s->copy();
        else if (second == "send")
            s->send();
        else
            s->save();
        go.release(2);
        QTRY_VERIFY(!s->exporting());
        CaptureSession::waitForExportsForTesting();
        QCOMPARE(canvas->drawn.load(), drawings);
        QCOMPARE(steps.filter("flash").size(), flashes);
        QCOMPARE(saved, saves);
        QCOMPARE(steps.filter("markDone").size(), flashes + saves);
        QCOMPARE(pasted.size(), pastes);
        QCOMPARE(CaptureSession::currentSession(), s);
    }

    // The clipboard is taken as the key is pressed: from then on a paste gets this picture,
    // never what the clipboard held before, and the work counts as asked for (a quit waits for
    // it) until the bytes are made.
    void copyTakesTheClipboardAtTheKey()
    {
        QSemaphore go;
        CaptureSession::setExportGateForTesting([&go] { go.acquire(); });
        CaptureSession *s = session(3);
        s->copy();
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(data->formats(), (QStringList{"image/png", "image/tiff"}));
        QVERIFY(!data->hasText());
        QVERIFY(AskedWork::pending() > 0);
        go.release();
        CaptureSession::waitForExportsForTesting();
        QTRY_COMPARE(AskedWork::pending(), 0);
        QCOMPARE(clipboardPng().convertToFormat(QImage::Format_RGB32), canvas->rendered.picture);
    }

    // Another program takes the clipboard before our picture is on it, while the page is drawn or
    // while its bytes are made: nothing is told as copied and nothing pasted (the paste would
    // give the other program's data); the user is told, and a canvas of one page that has not
    // closed yet stays, to be copied again.
    void clipboardTakenMeanwhile_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("whileDrawn");
        for (const char *key : {"copy", "send"}) {
            QTest::addRow("%s, taken while drawn", key) << QString::fromLatin1(key) << true;
            QTest::addRow("%s, taken while encoded", key) << QString::fromLatin1(key) << false;
        }
    }
    void clipboardTakenMeanwhile()
    {
        QFETCH(QString, key);
        QFETCH(bool, whileDrawn);
        QStringList pasted;
        CaptureSession::sendTarget = [](const std::optional<RunningApp> &) {
            return std::optional<QString>(QStringLiteral("org.example.Term"));
        };
        CaptureSession::pasteInto = [&](const QString &target) { pasted << target; };
        QSemaphore drawn, encoded;
        CaptureSession::setExportGateForTesting([&drawn] { drawn.acquire(); });
        ClipboardPicture::setEncoderForTesting([&encoded](const QImage &, const char *format) {
            if (qstrcmp(format, "png") == 0)
                encoded.acquire();
            return QByteArrayLiteral("bytes");
        });
        CaptureSession *s = session(1);
        key == "copy" ? s->copy() : s->send();
        if (whileDrawn) {
            QGuiApplication::clipboard()->setText(QStringLiteral("another program's"));
            drawn.release();
            QTRY_VERIFY(!s->exporting());
        } else {
            drawn.release();
            QTRY_VERIFY(!s->exporting());
            QGuiApplication::clipboard()->setText(QStringLiteral("another program's"));
            encoded.release();
        }
        encoded.release();
        CaptureSession::waitForExportsForTesting();
        QTRY_COMPARE(toastText(), ClipboardPicture::takenText);
        QCOMPARE(beeps, 1);
        QVERIFY(pasted.isEmpty());
        QVERIFY(!steps.contains("flash Copied to clipboard"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("another program's"));
        QCOMPARE(CaptureSession::currentSession() == s, whileDrawn);
        QTRY_COMPARE(AskedWork::pending(), 0);
    }

    // A further shot started for a canvas of one page while its page is drawn: the copy or save
    // that lands meanwhile leaves the canvas, and that capture, open.
    void newCaptureWhileDrawing_data() { copyOrSaveRows(); }
    void newCaptureWhileDrawing()
    {
        QFETCH(QString, key);
        QTemporaryDir dir;
        saveInto(dir);
        QSemaphore go;
        CaptureSession::setExportGateForTesting([&go] { go.acquire(); });
        CaptureSession *s = session(1);
        key == "copy" ? s->copy() : s->save();
        auto *shot = new CaptureSession({frame(QRect(0, 0, 400, 300), 1)}, editor(), OverlayViewHost::Mode::AddShot);
        s->setChild(shot);
        QPointer<CaptureSession> further(shot);
        go.release();
        CaptureSession::waitForExportsForTesting();
        QTRY_VERIFY(!toastText().isEmpty());
        QCOMPARE(CaptureSession::currentSession(), s);
        QVERIFY(further);
        QCOMPARE(s->child(), shot);
        QCOMPARE(steps.filter("markDone").size(), 1);
        if (key == "copy")
            QCOMPARE(clipboardPng().convertToFormat(QImage::Format_RGB32), canvas->rendered.picture);
        else
            QVERIFY(QFile::exists(dir.filePath("shot.png")));
    }

    // Input made before the key (a press and a drag the window manager holds) has not reached the
    // canvas: the page is taken once it has, with what it changed, and keys pressed meanwhile wait
    // behind; when it does not come in time nothing is taken and the user is told; a close
    // meanwhile takes the page as the canvas shows it then.
    void keyWaitsForTheInputBeforeIt_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("then");
        for (const char *key : {"copy", "send", "save"})
            for (const char *then : {"comes", "never comes", "close"})
                QTest::addRow("%s, input %s", key, then) << QString::fromLatin1(key) << QString::fromLatin1(then);
    }
    void keyWaitsForTheInputBeforeIt()
    {
        QFETCH(QString, key);
        QFETCH(QString, then);
        QTemporaryDir dir;
        saveInto(dir);
        CaptureSession *s = session(3);
        input.held = true;
        key == "copy" ? s->copy() : key == "send" ? s->send() : s->save();
        QVERIFY(s->exportsHeld());
        QVERIFY(steps.isEmpty());
        QStringList after;
        s->afterHeldExports([&] { after << "later key"; });
        QVERIFY(after.isEmpty());
        if (then == "comes") {
            input.letThrough();
        } else if (then == "never comes") {
            input.runOut();
        } else {
            s->end(false);
            QCOMPARE(input.waiting(), 0);
        }
        QVERIFY(!s->exportsHeld());
        QCOMPARE(after, QStringList{"later key"});
        CaptureSession::waitForExportsForTesting();
        if (then == "never comes") {
            QVERIFY(!steps.join(' ').contains("render"));
            QCOMPARE(canvas->drawn.load(), 0);
            QCOMPARE(beeps, 1);
            const QString told = key == "save" ? "Not saved" : key == "send" ? "Not sent" : "Not copied";
            QVERIFY2(toastText().startsWith(told), qPrintable(toastText()));
            QVERIFY(!QFile::exists(dir.filePath("shot.png")));
            QVERIFY(clipboardPng().isNull());
            QCOMPARE(CaptureSession::currentSession(), s);
            return;
        }
        QCOMPARE(steps.filter("render").size(), 1);
        QCOMPARE(canvas->drawn.load(), 1);
        if (key == "save")
            QTRY_VERIFY(QFile::exists(dir.filePath("shot.png")));
        else
            QCOMPARE(clipboardPng().convertToFormat(QImage::Format_RGB32), canvas->rendered.picture);
        QCOMPARE(beeps, 0);
    }

    // A canvas closed while its page is drawn: the picture still reaches the clipboard (or the
    // file), and nothing is asked of the canvas that has gone.
    void closeWhileDrawing_data() { copyOrSaveRows(); }
    void closeWhileDrawing()
    {
        QFETCH(QString, key);
        QTemporaryDir dir;
        saveInto(dir);
        QSemaphore go;
        CaptureSession::setExportGateForTesting([&go] { go.acquire(); });
        CaptureSession *s = session(1);
        key == "copy" ? s->copy() : s->save();
        s->end(false);
        QCOMPARE(CaptureSession::currentSession(), nullptr);
        steps.clear();
        go.release();
        CaptureSession::waitForExportsForTesting();
        if (key == "copy") {
            QCOMPARE(clipboardPng().convertToFormat(QImage::Format_RGB32), canvas->rendered.picture);
            QCOMPARE(toastText(), QStringLiteral("Copied to clipboard"));
        } else {
            QCOMPARE(QImage(dir.filePath("shot.png")).convertToFormat(QImage::Format_RGB32), canvas->rendered.picture);
            QCOMPARE(toastText(), QStringLiteral("Saved to ") + QFileInfo(dir.path()).fileName());
        }
        QVERIFY(steps.isEmpty());
        QCOMPARE(beeps, 0);
    }

    // A page whose drawing takes long: the sign of the drawing says how far it has got.
    void longDrawingSaysHowFar()
    {
        QSemaphore go;
        struct Slow : PagesCanvas {
            using PagesCanvas::PagesCanvas;
            PageExport exportCurrentPage(bool halfSize) override
            {
                PageExport taken = PagesCanvas::exportCurrentPage(halfSize);
                taken.render = [page = rendered, go = this->go] {
                    if (const auto &told = PageDrawingProgress::listener())
                        told(0.42);
                    go->acquire();
                    return page;
                };
                return taken;
            }
            QSemaphore *go = nullptr;
        };
        auto slow = std::make_unique<Slow>(&steps);
        slow->rendered = canvas->rendered;
        slow->go = &go;
        canvas = std::move(slow);
        CaptureSession *s = session(3);
        s->save();
        QTRY_COMPARE(toastText(), QStringLiteral("Preparing the picture… 42%"));
        go.release();
        CaptureSession::waitForExportsForTesting();
        QTRY_VERIFY(!s->exporting());
        QVERIFY(toastText() != QStringLiteral("Preparing the picture… 42%"));
    }

    void halfSizeScale_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("dotsPerMeter");
        QTest::newRow("3 → 1.5") << 3.0 << 4252;
        QTest::newRow("1 stays 1") << 1.0 << 2835;
    }
    void halfSizeScale()
    {
        QFETCH(double, scale);
        QFETCH(int, dotsPerMeter);
        QVERIFY(Preferences::shared().setValue(QStringLiteral("export.halfSize"), true));
        canvas->rendered.scale = scale;
        session(1)->copy();
        QVERIFY(steps.contains("render half=1"));
        CaptureSession::waitForExportsForTesting();
        int dpm = 0;
        clipboardPng(&dpm);
        QCOMPARE(dpm, dotsPerMeter);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("toast");
        QTest::newRow("no picture") << "none" << "";
        QTest::newRow("too large") << "large" << "The picture is too large to export";
        QTest::newRow("encoder fails") << "encoder" << "Could not copy the picture";
    }
    // Nothing reported as copied that is not: a beep, the reason, the page not ticked.
    void failures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, toast);
        CaptureSession *s = session(3);
        if (fault == "none" || fault == "large")
            canvas->rendered = RenderedPage{QImage(), 2.0, fault == "large"};
        else
            ClipboardPicture::setEncoderForTesting([](const QImage &, const char *) { return QByteArray(); });
        s->copy();
        QTRY_COMPARE(beeps, 1);
        QTRY_COMPARE(toastText(), toast);
        ClipboardPicture::waitForEncodingForTesting();
        QTest::qWait(20);
        QCOMPARE(beeps, 1);
        QCOMPARE(toastText(), toast);
        QVERIFY(steps.filter("markDone").isEmpty());
        QVERIFY(steps.filter("flash").isEmpty());
        QCOMPARE(CaptureSession::currentSession(), s);
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(!data || !data->hasFormat("image/png"));
    }

    void sendWithoutATargetCopies()
    {
        CaptureSession::sendTarget = [](const std::optional<RunningApp> &) { return std::nullopt; };
        session(1)->send();
        QTRY_COMPARE(CaptureSession::currentSession(), nullptr);
        QCOMPARE(apps->activations, QList<RunningApp>{editor()}); // back to where the user was
        QTRY_COMPARE(toastText(), QStringLiteral("Copied to clipboard"));
    }

    void sendPastesIntoTheTarget()
    {
        QStringList pasted;
        std::optional<RunningApp> asked;
        CaptureSession::sendTarget = [&](const std::optional<RunningApp> &previous) {
            asked = previous;
            return std::optional<QString>(QStringLiteral("org.example.Term"));
        };
        CaptureSession::pasteInto = [&](const QString &target) { pasted << target; };
        session(1)->send();
        QCOMPARE(asked, std::optional<RunningApp>(editor()));
        QTRY_COMPARE(pasted, QStringList{"org.example.Term"});
        QVERIFY(apps->activations.isEmpty()); // the paste brings its own application forward
        QCOMPARE(CaptureSession::currentSession(), nullptr);
        QVERIFY(!clipboardPng().isNull());
    }

    void saveWritesIntoTheSaveFolder()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("Shots");
        QVERIFY(Preferences::shared().setValue(QStringLiteral("export.folder"), folder));
        QList<double> scales;
        CaptureSession::savePicture = [&](const QImage &picture, const QString &into, double scale, QString *) {
            scales << scale;
            QDir().mkpath(into);
            const QString path = QDir(into).filePath("shot.png");
            return picture.save(path) ? path : QString();
        };
        session(1)->save();
        QTRY_COMPARE(CaptureSession::currentSession(), nullptr);
        QCOMPARE(scales, QList<double>{2.0});
        QVERIFY(QFile::exists(QDir(folder).filePath("shot.png")));
        QCOMPARE(CaptureSession::currentSession(), nullptr);
        QCOMPARE(toastText(), QStringLiteral("Saved to Shots"));
        Preferences::shared().remove(QStringLiteral("export.folder"));
    }

    void failedSaveChangesNothing()
    {
        CaptureSession::savePicture = [](const QImage &, const QString &, double, QString *error) {
            *error = QStringLiteral("Permission denied");
            return QString();
        };
        CaptureSession *s = session(1);
        s->save();
        QTRY_COMPARE(beeps, 1);
        QCOMPARE(toastText(), QStringLiteral("Could not save: Permission denied"));
        QCOMPARE(CaptureSession::currentSession(), s);
        QVERIFY(steps.filter("markDone").isEmpty());
    }

    // --- Autosave

    void burstOfEditsWritesOnceASecondLater()
    {
        int writes = 0;
        CaptureSession::writePages = [&](CaptureSession &, SessionCanvas &, bool sync) {
            QVERIFY(!sync);
            ++writes;
        };
        CaptureSession *s = session(1);
        for (int i = 0; i < 10; ++i) {
            s->scheduleAutosave();
            clock.advance(0.09);
        }
        QCOMPARE(writes, 0);
        clock.advance(0.1);
        QCOMPARE(writes, 1);
        QVERIFY(!s->autosavePending());
        s->scheduleAutosave(); // the next refresh may ask again
        QVERIFY(s->autosavePending());
    }

    void writesOnlyChangedPages()
    {
        CaptureSession *s = session(5);
        for (int i = 0; i < 5; ++i)
            canvas->saved << savedPage(QString(i + 1, 'x'));
        write(*s, false);
        QCOMPARE(stored.size(), 5);
        QVERIFY(s->historyGroup());
        for (const auto &r : std::as_const(stored))
            QCOMPARE(r.group, s->historyGroup());
        QCOMPARE(canvas->saved[3].historyId, std::optional<QString>("entry-4"));
        stored.clear();
        write(*s, false);
        QVERIFY(stored.isEmpty());
        canvas->saved[2].markup.unit = 2; // one page edited
        write(*s, false);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].id, std::optional<QString>("entry-3"));
        QCOMPARE(stored[0].order, std::optional<qint64>(2));
        std::swap(canvas->saved[0], canvas->saved[1]); // reordered: both rewritten
        stored.clear();
        write(*s, false);
        QCOMPARE(stored.size(), 2);
        // At quit every page with an entry is written again, waiting for the disk.
        stored.clear();
        write(*s, true);
        QCOMPARE(stored.size(), 5);
        QVERIFY(stored[0].wait);
    }

    // Only the autosave of a canvas that stays open is written lowered; the pages of a closing
    // canvas (kept nowhere else until on disk) and a quit's write, which someone waits for, are not.
    void onlyAnOpenCanvasIsWrittenLowered_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<bool>("lowered");
        QTest::newRow("autosave") << "autosave" << true;
        QTest::newRow("closing canvas") << "close" << false;
        QTest::newRow("quit") << "quit" << false;
    }
    void onlyAnOpenCanvasIsWrittenLowered()
    {
        QFETCH(QString, write);
        QFETCH(bool, lowered);
        CaptureSession *s = session(2);
        canvas->saved << savedPage("a") << savedPage("bb");
        const PageWriter::Store store = [this](const PageWriter::Request &r) -> std::optional<QString> {
            stored << r;
            return QStringLiteral("entry-%1").arg(stored.size());
        };
        if (write == QLatin1String("close"))
            QCOMPARE(PageWriter::keepPages(*s, *canvas, store), std::nullopt);
        else
            PageWriter::writePages(*s, *canvas, write == QLatin1String("quit"), store);
        QCOMPARE(stored.size(), 2);
        for (const PageWriter::Request &r : std::as_const(stored))
            QCOMPARE(r.lowered, lowered);
    }

    // Pages handed over lowered by an autosave, unchanged since: another autosave hands nothing
    // over, but the close hands them over again at normal priority (the page is not left to the
    // lowered write, which a busy machine gives no processor); after that nothing again.
    void aCloseRaisesAnAutosavesPages()
    {
        CaptureSession *s = session(1);
        canvas->saved << savedPage("a");
        const PageWriter::Store store = [this](const PageWriter::Request &r) -> std::optional<QString> {
            stored << r;
            return QStringLiteral("entry-1");
        };
        PageWriter::writePages(*s, *canvas, false, store);
        QCOMPARE(stored.size(), 1);
        QVERIFY(stored[0].lowered);
        PageWriter::writePages(*s, *canvas, false, store);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(PageWriter::keepPages(*s, *canvas, store), std::nullopt);
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[1].id, std::optional<QString>("entry-1"));
        QVERIFY(!stored[1].lowered);
        QCOMPARE(PageWriter::keepPages(*s, *canvas, store), std::nullopt);
        PageWriter::writePages(*s, *canvas, false, store);
        QCOMPARE(stored.size(), 2);
    }

    void pageAsAddedIsNeverWritten()
    {
        CaptureSession *s = session(1);
        SessionPage p = savedPage("a");
        p.asAdded = p.markup;
        canvas->saved << p;
        write(*s, false);
        write(*s, true);
        QVERIFY(stored.isEmpty());
        QVERIFY(!s->historyGroup());
        canvas->saved[0].markup.unit = 3;
        write(*s, false);
        QCOMPARE(stored.size(), 1);
    }

    // A page saved alone, then a second shot added: both entries end up in one group.
    void secondPageGroupsTheFirst()
    {
        CaptureSession *s = session(1);
        canvas->saved << savedPage("a");
        write(*s, false);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].group, std::nullopt);
        canvas->saved.prepend(savedPage("bb"));
        write(*s, false);
        QCOMPARE(stored.size(), 3);
        QVERIFY(s->historyGroup());
        QCOMPARE(s->historyGroup()->size(), 36);
        QCOMPARE(*s->historyGroup(), s->historyGroup()->toUpper());
        QCOMPARE(stored[1].group, s->historyGroup());
        QCOMPARE(stored[2].id, std::optional<QString>("entry-1"));
        QCOMPARE(stored[2].group, s->historyGroup());
        // Forgotten records are written again.
        stored.clear();
        s->forgetWritten({"entry-1"});
        write(*s, false);
        QCOMPARE(stored.size(), 1);
    }

    void pausedHistoryGivesNoId()
    {
        CaptureSession *s = session(1);
        canvas->saved << savedPage("a");
        PageWriter::writePages(*s, *canvas, false, [](const PageWriter::Request &) { return std::nullopt; });
        QCOMPARE(canvas->saved[0].historyId, std::nullopt);
        QVERIFY(s->writtenPages().isEmpty());
    }
};

QUILLET_TEST_MAIN(TestSessionExport)
#include "tst_sessionexport.moc"

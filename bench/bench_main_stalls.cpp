// The main thread's longest stall (the longest time between two turns of its event loop) on the
// paths where large pages used to hold it up, with the canvas made in this process as the app
// makes it:
//   - close and quit of a page the history refuses for the 16 MiB cap (its canvas.json 150 bytes
//     under the cap, one arrow drawn since it was reopened): each of two attempts;
//   - Return (copy) and Ctrl+S (save) on a reopened page of 40,000 short arrows, and Return on one of
//     20 comments of 60,000 characters, with the time until the clipboard or the file has the
//     picture (drawn off the main thread);
//   - the first canvas over a history holding four pages of 16 MiB, until its rail has listed
//     them with their pictures;
//   - a rail refresh after the 30 entries of the history were saved again, until every card shows
//     its new picture.
// Run on an X server, e.g.
//   source scripts/xserver.sh; xserver_start 1920x1080; ./bench_main_stalls [--rounds 5] [--busy 6]
#include "canvas/CanvasController.h"
#include "export/ExportScene.h"
#include "history/PageWriter.h"
#include "launch/ReopenedCanvas.h"
#include "platform/Preferences.h"
#include "platform/RegularFile.h"

#include "BusyLoad.h"
#include "MarkedEntries.h"
#include "StallMeter.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

using namespace MarkedEntries;

namespace {
using Figures = QList<double>;

void print(const char *what, const Figures &figures)
{
    std::printf("  %-58s %s\n", what, qPrintable(BenchFigures::spread(figures)));
    std::fflush(stdout);
}

CanvasController *canvasOf(CaptureSession *session)
{
    return session ? dynamic_cast<CanvasController *>(CaptureSession::canvasOf(session->active())) : nullptr;
}

// Lets the canvas settle (its page picture, samplers, rail) as a user's would before a key.
void settle(double ms = 1000)
{
    StallMeter().runUntil([] { return true; }, ms);
}

// Closes what is left of the session, unmeasured.
void closeSession()
{
    for (int i = 0; i < 3 && CaptureSession::currentSession(); ++i) {
        settle(1600); // a second close within 1.5 s of the first is not taken as the answer
        if (CaptureSession *s = CaptureSession::currentSession())
            s->end(false);
    }
    Recents::queue().sync([] {});
    settle(200);
}

qint64 documentSize(const QString &id)
{
    return QFileInfo(QDir(Recents::folder()).filePath(id + QStringLiteral("/canvas.json"))).size();
}

// An entry whose canvas.json is `under` bytes under the cap: three arrows and a long comment.
QString entryUnderCap(qint64 under)
{
    auto save = [](qsizetype letters, const std::optional<QString> &id) {
        Recents::Loaded page = markedPage(3);
        Item note = Item::noteAt(QPointF(20, 20), TextSide::right, 300, QString(), 1, 2);
        note.string = QStringLiteral("abcdefghi ").repeated(letters / 10) + QString(letters % 10, QLatin1Char('x'));
        page.markup.items.append(note);
        return Recents::save(page.markup, page.images, page.images.begin()->image, id, {}, 0, {}, true);
    };
    const qsizetype first = 1000000;
    const std::optional<QString> id = save(first, std::nullopt);
    if (!id)
        return {};
    const qint64 target = RegularFile::documentCap - under;
    save(first + (target - documentSize(*id)), id);
    return documentSize(*id) == target ? *id : QString();
}

void closeAndQuitOverCap(int rounds)
{
    const QString id = entryUnderCap(150);
    if (id.isEmpty()) {
        std::printf("  (no entry 150 bytes under the cap could be made)\n");
        return;
    }
    Figures close1, close2, quit1, quit2;
    for (int r = 0; r < rounds; ++r) {
        for (const bool quits : {false, true}) {
            const std::optional<Recents::Loaded> loaded = Recents::load(id);
            CaptureSession *session = openUntilPainted(id, *loaded);
            CanvasController *c = canvasOf(session);
            c->markup.items.append(Item::arrowFrom(QPointF(30, 30), QPointF(200, 120), 2, 2));
            c->refresh(true);
            // The autosave refuses it.
            StallMeter().runUntil([session] { return session->saveTrouble().has_value(); }, 0, 60000);
            for (Figures *figures : quits ? QList<Figures *>{&quit1, &quit2} : QList<Figures *>{&close1, &close2}) {
                StallMeter meter;
                if (CaptureSession *s = CaptureSession::currentSession()) {
                    if (quits) {
                        s->autosave(true);
                        Recents::queue().sync([] {});
                    } else {
                        s->end(false);
                    }
                }
                meter.runUntil([] { return true; }, 1600);
                figures->append(meter.longestMs());
            }
            closeSession();
        }
    }
    std::printf("a page 150 bytes under the 16 MiB cap, one arrow drawn (ms):\n");
    print("close, first attempt: longest stall", close1);
    print("close, second attempt: longest stall", close2);
    print("quit, first attempt: longest stall", quit1);
    print("quit, second attempt: longest stall", quit2);
}

enum class Key { copy, save };

void exportKey(const char *title, int marks, int letters, Key key, int rounds)
{
    QTemporaryDir folder;
    Preferences::shared().setValue(QStringLiteral("export.folder"), folder.path());
    Figures stalls, until;
    for (int r = 0; r < rounds; ++r) {
        const QString id = entryWith(marks, letters, true);
        const std::optional<Recents::Loaded> loaded = Recents::load(id);
        CaptureSession *session = openUntilPainted(id, *loaded);
        settle();
        StallMeter meter;
        if (key == Key::copy)
            session->copy();
        else
            session->save();
        double doneAt = 0;
        meter.runUntil(
            [&] {
                if (CaptureSession::currentSession())
                    return false;
                doneAt = meter.elapsedMs();
                return true;
            },
            500);
        stalls << meter.longestMs();
        until << doneAt;
        std::fprintf(stderr, "%s, round %d: stall %.0f ms, done at %.0f ms\n", title, r + 1, stalls.last(), doneAt);
        closeSession();
    }
    std::printf("%s (ms):\n", title);
    print("longest stall", stalls);
    print(key == Key::copy ? "until the clipboard has it" : "until the file is written", until);
}

// A rail picture of its own for each entry: the shot picture with a band of the entry's colour.
QImage entryPicture(int index)
{
    static const QImage shot = shotPicture();
    QImage picture = shot.copy();
    QPainter p(&picture);
    p.fillRect(QRect(0, 40 * (index % 20), picture.width(), 60), QColor::fromHsv((index * 37) % 360, 200, 220));
    return picture;
}

bool cardsShown(CanvasController *c, int count)
{
    if (!c || c->recentShown.size() != count)
        return false;
    for (const PageRail::Recent &r : std::as_const(c->recentShown))
        if (r.picture.isNull())
            return false;
    return true;
}

// A new capture's page, as the canvas opens with it.
Recents::Loaded newPage()
{
    Recents::Loaded page = markedPage(1);
    page.markup.items.clear();
    return page;
}

void firstCanvasOverLargePages(int rounds)
{
    // The arrows a 16 MiB canvas.json holds, a little under the cap.
    Recents::removeAll();
    const Recents::Loaded few = markedPage(1000);
    const QString probe =
        Recents::save(few.markup, few.images, entryPicture(0), {}, {}, 0, {}, true).value_or(QString());
    const double perArrow = double(documentSize(probe)) / 1000;
    const int arrows = int((RegularFile::documentCap - 256 * 1024) / perArrow);
    Figures stalls, until;
    for (int r = 0; r < rounds; ++r) {
        Recents::removeAll();
        const Recents::Loaded large = markedPage(arrows);
        for (int i = 0; i < 4; ++i)
            Recents::save(large.markup, large.images, entryPicture(i), {}, {}, 0, {}, true);
        settle(200);
        StallMeter meter;
        CaptureSession *session = openUntilPainted(std::nullopt, newPage());
        CanvasController *c = canvasOf(session);
        double listedAt = 0;
        meter.runUntil(
            [&] {
                if (!cardsShown(c, 4))
                    return false;
                listedAt = meter.elapsedMs();
                return true;
            },
            1000);
        stalls << meter.longestMs();
        until << listedAt;
        closeSession();
    }
    std::printf("the first canvas over four pages of %d arrows (16 MiB each) (ms):\n", arrows);
    print("longest stall from the open", stalls);
    print("until the rail shows them with their pictures", until);
}

void railRefreshAfterSaves(int rounds)
{
    Recents::removeAll();
    QList<QString> ids;
    QList<Recents::Loaded> pages;
    for (int i = 0; i < 30; ++i) {
        pages << markedPage(3);
        ids << Recents::save(pages[i].markup, pages[i].images, entryPicture(i), {}, {}, 0, {}, true).value_or(QString());
    }
    CaptureSession *session = openUntilPainted(std::nullopt, newPage());
    CanvasController *c = canvasOf(session);
    StallMeter().runUntil([&] { return cardsShown(c, 20); }, 500);
    Figures stalls, until;
    for (int r = 0; r < rounds; ++r) {
        QHash<QString, qint64> before;
        for (const PageRail::Recent &shown : std::as_const(c->recentShown))
            before.insert(shown.id, shown.picture.cacheKey());
        for (int i = 0; i < 30; ++i)
            Recents::save(pages[i].markup, pages[i].images, entryPicture(i + r + 1), ids[i], {}, 0, {}, true);
        settle(200);
        StallMeter meter;
        c->refreshRail(false);
        double newAt = 0;
        meter.runUntil(
            [&] {
                for (const PageRail::Recent &shown : std::as_const(c->recentShown))
                    if (shown.picture.isNull() || shown.picture.cacheKey() == before.value(shown.id))
                        return false;
                newAt = meter.elapsedMs();
                return true;
            },
            500);
        stalls << meter.longestMs();
        until << newAt;
    }
    closeSession();
    std::printf("a rail refresh after the history's 30 entries were saved again (ms):\n");
    print("longest stall", stalls);
    print("until every card shows its new picture", until);
}
} // namespace

int main(int argc, char **argv)
{
    // Nothing of the user's own settings, history or log is read or written.
    static QTemporaryDir home;
    for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        qputenv(var, home.path().toLocal8Bit() + "/" + var);
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const int rounds = std::max(1, takeNumberOption(args, QStringLiteral("--rounds"), 5));
    const BusyLoad load(takeNumberOption(args, QStringLiteral("--busy"), 0));
    CanvasController::install();
    PageWriter::install();
    CaptureSession::openPictures = ReopenedCanvas::open;
    CaptureSession::savePicture = [](const QImage &picture, const QString &folder, double scale, QString *error) {
        return ExportScene::save(picture, folder, scale, error);
    };
    // --only close|copy|save|comments|first|rail runs one of the parts.
    const qsizetype only = args.indexOf(QStringLiteral("--only"));
    const QString part = only >= 0 && only + 1 < args.size() ? args.at(only + 1) : QString();
    const auto runs = [&](const char *name) { return part.isEmpty() || part == QLatin1String(name); };
    std::printf("%d rounds, %d busy processes (load now %s)\n", rounds, load.count(), qPrintable(BenchFigures::load()));
    if (runs("close"))
        closeAndQuitOverCap(rounds);
    if (runs("copy"))
        exportKey("Return on a reopened page of 40,000 arrows", 40000, 0, Key::copy, rounds);
    if (runs("save"))
        exportKey("Ctrl+S on a reopened page of 40,000 arrows", 40000, 0, Key::save, rounds);
    if (runs("comments"))
        exportKey("Return on a reopened page of 20 comments of 60,000 characters", 20, 60000, Key::copy, rounds);
    if (runs("first"))
        firstCanvasOverLargePages(rounds);
    if (runs("rail"))
        railRefreshAfterSaves(rounds);
    return 0;
}

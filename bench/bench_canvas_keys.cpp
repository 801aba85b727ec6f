// The canvas's keys at work: a keystroke typed into a comment on a page with one 2880 × 1800
// shot at 2 pixels a point and 100 marks; keystrokes into a very long comment; the undo of one
// edit on a page of 500 items; a colour key restyling 500 selected items, with its undo step;
// the reopening of a history entry whose comment holds 5 MB without a space. Runs offscreen:
//   QT_QPA_PLATFORM=offscreen ./bench_canvas_keys
#include "canvas/CanvasController.h"
#include "canvas/DisplayImages.h"
#include "canvas/TextItemView.h"
#include "export/SamplePicture.h"
#include "history/Recents.h"
#include "platform/fake/FakeScheduler.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {
constexpr QSize shotPixels(2880, 1800);

// A canvas over one 2× shot of 1440 × 900 pt with `count` marks (arrows, boxes and one
// redaction in ten).
struct Canvas
{
    FakeScheduler clock;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<CanvasController> controller;

    explicit Canvas(int count)
    {
        CanvasController::scheduler() = &clock;
        host = std::make_unique<QWidget>();
        host->resize(1440, 900);
        host->show();
        Markup markup = Markup::single(QRectF(0, 0, 1440, 900), QSizeF(1440, 900), 1);
        ShotImages images;
        images.insert(markup.shots[0].id, ShotImage{samplePicture(shotPixels.width(), shotPixels.height(), 0), 2});
        const int across = 25;
        for (int i = 0; i < count; ++i) {
            const double x = 30 + (i % across) * 55, y = 30 + (i / across) * 40 % 820;
            if (i % 10 == 0)
                markup.items.append(Item::withRect(ItemKind::redaction, QRectF(x, y, 40, 24), 0, 2));
            else if (i % 2)
                markup.items.append(Item::arrowFrom(QPointF(x, y + 30), QPointF(x + 40, y), i % 6, i % 4));
            else
                markup.items.append(Item::withRect(ItemKind::box, QRectF(x, y, 44, 30), i % 6, i % 4));
        }
        controller = std::make_unique<CanvasController>(images, markup, host.get(), QRectF(0, 0, 1440, 900));
        controller->endEditing();
        QElapsedTimer t;
        t.start();
        while ((!controller->samplersReady() || controller->display->pending()) && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        controller->refresh(true);
    }
    ~Canvas()
    {
        controller.reset();
        CanvasController::scheduler() = &Scheduler::system();
    }
};

void BM_KeystrokeInComment(benchmark::State &state)
{
    Canvas canvas(100);
    CanvasController &c = *canvas.controller;
    c.addComment(TextSide::right, c.markup, QPointF(400, 400), 300);
    TextItemView *view = c.editing;
    if (!view) {
        state.SkipWithError("no comment is edited");
        return;
    }
    {
        QKeyEvent first(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        view->scene()->sendEvent(view, &first);
        if (c.markup.item(view->itemID())->string != QLatin1String("a")) {
            state.SkipWithError("the key typed nothing");
            return;
        }
    }
    int typed = 0;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        view->scene()->sendEvent(view, &press);
        if (++typed % 200 == 0) {
            state.PauseTiming();
            QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
            c.keyEquivalent(&all);
            view->textCursor().removeSelectedText();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_KeystrokeInComment)->Unit(benchmark::kMillisecond);

// Keystrokes at the end of a very long comment, typed 0.1 s apart: 60,000 characters without a
// space (Arg 0), 60,000 characters of ordinary words (Arg 1), and a comment read back from 1 MB
// of words, which holds the most a text may hold, so that every key is refused (Arg 2). A run
// is the key, the repaint that follows it and the work that falls due before the next key.
// Counters: "key ms" and "repaint ms" are the first two parts, "deferred ms a key" the last;
// "picture at a pause ms" is the work that follows when the typing stops for a second (the
// page picture, made again).
void BM_KeystrokeInLongComment(benchmark::State &state)
{
    Canvas canvas(100);
    CanvasController &c = *canvas.controller;
    const QString words = QStringLiteral("a comment of ordinary words that wraps ");
    QString text;
    switch (state.range(0)) {
    case 0:
        text = QStringLiteral("unbroken").repeated(60000 / 8);
        break;
    case 1:
        text = words.repeated(60000 / words.size());
        break;
    default:
        text = words.repeated(1024 * 1024 / words.size());
        break;
    }
    Item note = Item::noteAt(QPointF(1460, 40), TextSide::right, 400, QString(), 4, 2);
    note.string = Item::cappedString(text);
    c.markup.items.append(note);
    c.refresh(false);
    canvas.clock.advance(1);
    c.editText(note.id, QPointF(), true);
    TextItemView *view = c.editing;
    if (!view) {
        state.SkipWithError("the comment is not edited");
        return;
    }
    const qsizetype start = view->string().size();
    double key = 0, repaint = 0, deferred = 0;
    int keys = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        t.start();
        view->scene()->sendEvent(view, &press);
        key += double(t.nsecsElapsed()) / 1e6;
        t.start();
        QCoreApplication::processEvents();
        repaint += double(t.nsecsElapsed()) / 1e6;
        t.start();
        canvas.clock.advance(0.1);
        deferred += double(t.nsecsElapsed()) / 1e6;
        ++keys;
        if (keys % 200 == 0 && view->string().size() > start) {
            state.PauseTiming();
            QTextCursor cursor = view->textCursor();
            cursor.setPosition(int(start));
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            view->setTextCursor(cursor);
            state.ResumeTiming();
        }
    }
    if (state.range(0) == 2 && view->string().size() != start)
        state.SkipWithError("a key past the limit was taken");
    t.start();
    canvas.clock.advance(1);
    state.counters["picture at a pause ms"] = double(t.nsecsElapsed()) / 1e6;
    state.counters["key ms"] = keys ? key / keys : 0;
    state.counters["repaint ms"] = keys ? repaint / keys : 0;
    state.counters["deferred ms a key"] = keys ? deferred / keys : 0;
}
BENCHMARK(BM_KeystrokeInLongComment)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Reopening a history entry whose one comment holds 5 MB without a space (as an older build or a
// hand-edited file may hold it), as the reopen does on the main thread: the entry read back (the
// comment cut to the most a text may hold) and its canvas made and painted, on a page with one
// 2880 x 1800 shot. Counters: "read ms" (the entry's files read and parsed), "canvas ms" (the
// canvas made, laid out and painted) and "deferred ms" (what falls due in the second after); the
// time is all three together.
void BM_ReopenLongComment(benchmark::State &state)
{
    QTemporaryDir dir;
    Recents::setFolderOverride(dir.filePath(QStringLiteral("History")));
    Markup markup = Markup::single(QRectF(0, 0, 1440, 900), QSizeF(1440, 900), 1);
    ShotImages images;
    images.insert(markup.shots[0].id, ShotImage{samplePicture(shotPixels.width(), shotPixels.height(), 0), 2});
    Item note = Item::noteAt(QPointF(1460, 40), TextSide::right, 400, QString(), 4, 2);
    note.string = QStringLiteral("unbroken").repeated(5 * 1024 * 1024 / 8);
    markup.items.append(note);
    QImage page(720, 450, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::gray);
    const std::optional<QString> id = Recents::save(markup, images, page, {}, {}, {}, {}, true);
    if (!id) {
        state.SkipWithError("the entry was not saved");
        return;
    }
    const QString json = QDir(QDir(Recents::folder()).filePath(*id)).filePath(QStringLiteral("canvas.json"));
    state.counters["entry MB"] = double(QFileInfo(json).size()) / (1024 * 1024);
    FakeScheduler clock;
    CanvasController::scheduler() = &clock;
    double read = 0, canvas = 0, deferred = 0;
    qsizetype shownLength = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const std::optional<Recents::Loaded> loaded = Recents::load(*id);
        read += double(t.nsecsElapsed()) / 1e6;
        if (!loaded) {
            state.SkipWithError("the entry was not read");
            break;
        }
        t.start();
        auto host = std::make_unique<QWidget>();
        host->resize(1440, 900);
        host->show();
        auto c = std::make_unique<CanvasController>(loaded->images, loaded->markup, host.get(), QRectF(0, 0, 1440, 900));
        QCoreApplication::processEvents();
        canvas += double(t.nsecsElapsed()) / 1e6;
        t.start();
        clock.advance(1);
        QCoreApplication::processEvents();
        deferred += double(t.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        for (const Item &item : std::as_const(c->markup.items))
            shownLength = std::max(shownLength, item.string.size());
        c.reset();
        host.reset();
        ++runs;
        state.ResumeTiming();
    }
    CanvasController::scheduler() = &Scheduler::system();
    state.counters["read ms"] = runs ? read / runs : 0;
    state.counters["canvas ms"] = runs ? canvas / runs : 0;
    state.counters["deferred ms"] = runs ? deferred / runs : 0;
    state.counters["comment chars"] = double(shownLength);
}
BENCHMARK(BM_ReopenLongComment)->Unit(benchmark::kMillisecond)->Iterations(5);

// One box moved and recorded, then undone: only that box is drawn again.
void BM_UndoOneEdit(benchmark::State &state)
{
    Canvas canvas(500);
    CanvasController &c = *canvas.controller;
    const QUuid box = c.markup.items[2].id;
    const int drawsBefore = c.itemDrawsForTest;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Markup before = c.markup;
        c.markup.updateItems({box}, [](Item &item) { item.moveBy(5, 0); });
        c.recordUndo(before);
        c.refresh(false);
        state.ResumeTiming();
        c.undo();
        ++runs;
    }
    state.counters["items drawn a run"] = runs ? double(c.itemDrawsForTest - drawsBefore) / runs : 0;
}
BENCHMARK(BM_UndoOneEdit)->Unit(benchmark::kMillisecond);

void BM_ColourKeyOn500Selected(benchmark::State &state)
{
    Canvas canvas(500);
    CanvasController &c = *canvas.controller;
    for (const Item &item : std::as_const(c.markup.items))
        c.selection.insert(item.id);
    int digit = 0;
    for (auto _ : state) {
        digit = (digit + 1) % 6;
        QKeyEvent key(QEvent::KeyPress, Qt::Key_1 + digit, Qt::NoModifier, QString::number(digit + 1));
        c.keyDown(&key);
    }
    state.counters["undo steps"] = double(c.history.past.size());
}
BENCHMARK(BM_ColourKeyOn500Selected)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_STATE_HOME", home.filePath(QStringLiteral("state")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

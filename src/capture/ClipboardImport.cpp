/*
 * Routes every clipboard, selection and drop read through readOffer, which loads pictures through
 * the importer and falls back to the offer's text for the wants that accept text. readClipboard
 * first checks whether this process owns the selection, or whether the test pasteboard is set. If
 * so, it snapshots that data on the calling thread; otherwise a SelectionOffer asks the owning
 * program inside the worker started by runWithSign. Foreign drops take the same worker path and
 * then tell the source whether anything came of the drop. cancelAtQuit is called before each read
 * that may wait on another program.
 */
#include "capture/ClipboardImport.h"

#include "app/ActivityLog.h"
#include "capture/ClipboardPicture.h"
#include "capture/PasteOffer.h"
#include "capture/SlowSign.h"

#include "platform/MemoryPasteboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

namespace ClipboardImport {
namespace {
// Text is asked for only when nothing was loaded and nothing refused, and only while the offer has
// not given up. So for picturesOrText a refused picture still keeps the text back. Want::text
// skips the importer, which leaves loaded empty so the text is read.
Result readOffer(PasteOffer &offer, Want want, const QString &label)
{
    Result r;
    if (want == Want::picture)
        r.loaded = Importer::offerPicture(offer, label);
    else if (want != Want::text)
        r.loaded = Importer::offerPictures(offer, label);
    const bool noPicture = r.loaded.pictures.isEmpty() && r.loaded.refused.isEmpty();
    if ((want == Want::picturesOrText || want == Want::text) && noPicture && !offer.givenUp())
        r.text = offer.text();
    // Read after the text request, so an owner that stops answering while its text is asked for
    // still gives noAnswer.
    r.noAnswer = offer.givenUp();
    return r;
}

// A read waiting for an owner must not hold the process when it quits.
void cancelAtQuit()
{
    // The static flag connects once per process; with no application object yet nothing is
    // connected, and a later call tries again.
    static bool connected = false;
    if (connected || !QCoreApplication::instance())
        return;
    connected = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { SelectionReader::cancelAll(); });
}

void runLater(QObject *context, const QString &signText, std::function<Result()> work,
              std::function<void(const Result &)> done)
{
    runWithSign<Result>(context, signText, std::move(work), std::move(done));
}

// What this process itself offers as that selection (the test pasteboard stands for the
// clipboard while it is set); none when another program owns it.
std::optional<const QMimeData *> ownData(SelectionReader::Selection selection)
{
    const bool clipboard = selection == SelectionReader::Selection::clipboard;
    // The test pasteboard stands in only for the clipboard, never for the primary selection.
    if (clipboard)
        if (const std::shared_ptr<MemoryPasteboard> board = ClipboardPicture::testPasteboard())
            return board->mimeData();
    QClipboard *system = QGuiApplication::clipboard();
    if (!system)
        return std::nullopt;
    // Data owned by another program is never returned here; the caller then asks that owner on a
    // worker.
    if (clipboard ? system->ownsClipboard() : system->ownsSelection())
        return system->mimeData(clipboard ? QClipboard::Clipboard : QClipboard::Selection);
    return std::nullopt;
}
} // namespace

void readClipboard(Want want, QObject *context, std::function<void(const Result &)> done,
                   SelectionReader::Selection selection)
{
    cancelAtQuit();
    const QString sign = QStringLiteral("Reading the clipboard…");
    if (const std::optional<const QMimeData *> own = ownData(selection)) {
        // Our own data answers at once; its pictures are still decoded on a worker.
        auto snapshot = std::make_shared<SnapshotOffer>(
            SnapshotOffer::take(*own, want != Want::text, want == Want::picturesOrText || want == Want::text));
        // The snapshot is taken before runLater, on this thread; only the decoding runs later on
        // the worker.
        runLater(context, sign, [snapshot, want] { return readOffer(*snapshot, want, pastedLabel()); },
                 std::move(done));
        return;
    }
    runLater(context, sign, [want, selection] {
        SelectionOffer offer(std::make_unique<SelectionReader>(selection, ownerAllowed));
        Result read = readOffer(offer, want, pastedLabel());
        // ownerAllowed is 4000 ms, so the log reads "within 4 s".
        if (read.noAnswer && offer.outcome() == SelectionReader::Outcome::noAnswer)
            activityLog(QStringLiteral("clipboard: its owner did not answer within %1 s").arg(ownerAllowed.count() / 1000.0));
        return read;
    }, std::move(done));
}

void readDrop(const QMimeData *data, QObject *context, std::function<void(const Result &)> done)
{
    // Taken now because the drop's data goes with its event; text is not taken since only pictures
    // are read from a drop.
    auto snapshot = std::make_shared<SnapshotOffer>(SnapshotOffer::take(data, true, false));
    runLater(context, QStringLiteral("Opening the picture…"),
             [snapshot] { return readOffer(*snapshot, Want::pictures, droppedLabel()); }, std::move(done));
}

void readForeignDrop(const SelectionReader::Drop &drop, Want want, QObject *context,
                     std::function<void(const Result &)> done)
{
    cancelAtQuit();
    runLater(context, QStringLiteral("Opening the picture…"), [drop, want] {
        SelectionOffer offer(std::make_unique<SelectionReader>(drop, ownerAllowed));
        Result read = readOffer(offer, want, droppedLabel());
        // The source is told the drop succeeded only when it answered and gave at least one
        // picture or some text; refused pictures alone count as failure.
        offer.finishDrop(!read.noAnswer && (!read.loaded.pictures.isEmpty() || read.text));
        if (read.noAnswer && offer.outcome() == SelectionReader::Outcome::noAnswer)
            activityLog(QStringLiteral("import: the program a drop came from did not answer within %1 s")
                            .arg(ownerAllowed.count() / 1000.0));
        return read;
    }, std::move(done));
}

Result readNow(const QMimeData *data, Want want)
{
    MimeOffer offer(data);
    return readOffer(offer, want, pastedLabel());
}

QString noAnswerMessage()
{
    return QStringLiteral("The program holding the clipboard does not answer");
}

QString dropNoAnswerMessage()
{
    return QStringLiteral("The program the drag came from does not answer");
}

QString pastedLabel()
{
    return QStringLiteral("the pasted picture");
}

QString droppedLabel()
{
    return QStringLiteral("the dropped picture");
}

} // namespace ClipboardImport

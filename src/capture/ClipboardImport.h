#pragma once
#include "capture/Importer.h"
#include "platform/SelectionReader.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QMimeData;
class QObject;

// Pictures and text from the clipboard or a drop, read without holding the main thread: another
// program's clipboard is asked on a worker (SelectionReader: the list of types once, then the
// type chosen, everything within ownerAllowed), our own clipboard and the test pasteboard are
// taken at once, and every picture is decoded on a worker within the importer's pixel budget.
// A read that takes longer than a moment shows a toast meanwhile.
namespace ClipboardImport {

// The time the clipboard's owner has for all it is asked.
constexpr std::chrono::milliseconds ownerAllowed{4000};

// pictures: every picture (Importer::pictures); picture: the first (Importer::picture);
// picturesOrText: the pictures, else the text; text: the text alone.
enum class Want { pictures, picture, picturesOrText, text };

struct Result {
    Importer::Loaded loaded;     // the pictures, or what failed or was refused
    std::optional<QString> text; // picturesOrText without a picture, or text: the text offered
    bool noAnswer = false;       // the owner did not answer in time; nothing could be read
};

// Reads the clipboard (or the primary selection); done runs on context's thread afterwards, not
// when context has gone by then.
void readClipboard(Want want, QObject *context, std::function<void(const Result &)> done,
                   SelectionReader::Selection selection = SelectionReader::Selection::clipboard);
// A drop's pictures: the data is taken now (it goes with the drop's event) and decoded on a worker.
void readDrop(const QMimeData *data, QObject *context, std::function<void(const Result &)> done);
// A drop from another program (pictures, or text): its data is asked of the source on a worker,
// every question within ownerAllowed, and the source is told the drop is over once it is read.
void readForeignDrop(const SelectionReader::Drop &drop, Want want, QObject *context,
                     std::function<void(const Result &)> done);
// The same rules over Qt data at once, on this thread (pasteboards that live in this process).
Result readNow(const QMimeData *data, Want want);

// The toast for an owner that did not answer, and for the source of a drop that did not.
QString noAnswerMessage();
QString dropNoAnswerMessage();
// The names of pictures without a file name, in the budget's message.
QString pastedLabel();
QString droppedLabel();

} // namespace ClipboardImport

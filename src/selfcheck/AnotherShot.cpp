/*
 * Self-check stages for adding a second shot to an open canvas. anotherShot hides the first
 * session's capture, opens an add-shot capture over a staged screen showing a second picture, and
 * hands on to the next chain step. anotherShotChecks then checks that the canvas has two pages,
 * and that closing a third add-shot capture leaves it as it was. It then routes clipboard pictures
 * to the cleared copy pasteboard and runs the Return, comment and number-pad Enter checks. Finally
 * it removes the added shot, closes the canvas and hands on without a session or controller.
 */
#include "AnotherShot.h"

#include "Autopilot.h"
#include "CanvasSessions.h"
#include "Chain.h"
#include "DeleteLastShot.h"
#include "Detail.h"
#include "HistoryPause.h"
#include "Pasteboards.h"
#include "ScriptedInput.h"

#include "canvas/CanvasController.h"
#include "canvas/CommandSidebar.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/TextItemView.h"
#include "capture/CaptureSession.h"
#include "capture/ClipboardPicture.h"
#include "capture/OverlayView.h"
#include "export/SamplePicture.h"
#include "platform/KeyTable.h"
#include "platform/KeypadEnter.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace Autopilot {
namespace {
// The copy row's flashed title that returnOnOnePage expects after a copy.
const QString copiedTitle = QStringLiteral("Copied to clipboard");

QWidget *canvasWindow(const CanvasController *c)
{
    // Null when there is no controller or it has no scroll view.
    return c && c->scrollView ? c->scrollView->window() : nullptr;
}

bool copyHasPNG()
{
    const QMimeData *data = Pasteboards::named(Pasteboards::copy)->mimeData();
    // The copy pasteboard must hold a non-empty PNG, not merely list the format.
    return data && data->hasFormat(QStringLiteral("image/png")) && !data->data(QStringLiteral("image/png")).isEmpty();
}

// The page is ticked and the copy row flashes once the page is drawn on its worker and the
// copy's PNG is made: wait for both, delivering what they hand to the main thread.
void copyDone()
{
    CaptureSession::waitForExportsForTesting();
}

void pressReturn(CanvasController *c)
{
    // Return goes to the controller as a key-down, then the copy's export is awaited.
    c->keyDown(keyEvent(KeyCode::Return, QStringLiteral("\r")).get());
    copyDone();
}

// Shows page index with its own saved view, the current one saved first.
void showSavedPage(CanvasController *c, int index)
{
    c->saveCurrentPage();
    c->showPage(index);
}

QString describe(const KeyStroke &key)
{
    // Key code, quoted characters and flags in base 16, for the failure text.
    return QStringLiteral("%1 %2 0x%3").arg(key.keyCode).arg(Detail::quoted(key.characters)).arg(key.flags, 0, 16);
}

// The shot picture of the hand-over, or the second made-up picture drawn afresh.
QImage secondPictureOf(const Handover &h)
{
    if (!h.secondPicture.isNull())
        return h.secondPicture;
    // Twice the staged screen's size: a 1440×900 screen gives a 2880×1800 picture.
    return samplePicture(h.screen.width() * 2, h.screen.height() * 2, 2);
}

// These sentences name the checks both when they run and in the failure loop of anotherShotChecks,
// so both report under the same name.
const QString returnOnPages = QStringLiteral("Return with several shots copies and stays on the same one, ticked");
const QString returnInComment = QStringLiteral("one Return in a comment finishes it and copies, the comment kept");
const QString keypadEnterSentence =
    QStringLiteral("the number pad's Enter reaches the canvas as Return, Command-Enter as Command-Return");

// Return on the second page of two copies it, ticks it alone and keeps the canvas on it.
void returnOnOnePage(CanvasController *c, QWidget *window)
{
    // Moves to page index 1 only when there are at least two pages and it is not already shown.
    if (c->pages.size() >= 2 && c->currentPage != 1)
        showSavedPage(c, 1);
    pressReturn(c);
    const auto copyRowText = [c] {
        CommandRow *row = c->commands ? c->commands->copyRow() : nullptr;
        // The flashed title while the row flashes, else its plain title; empty with no copy row.
        return row ? row->flashed.value_or(row->title) : QString();
    };
    QList<bool> done;
    for (const CanvasController::Page &page : std::as_const(c->pages))
        done.append(page.done);
    // Needs exactly two pages, the second ticked, the first not, and the canvas still on the
    // second.
    check(returnOnPages,
          copyHasPNG() && window->isVisible() && c->pages.size() == 2 && c->currentPage == 1 && done.at(1)
              && !done.at(0) && copyRowText() == copiedTitle,
          [&] {
              return Detail::text(window->isVisible()) + QLatin1Char(' ') + Detail::text(c->currentPage)
                     + QLatin1Char(' ') + Detail::text(done);
          });
}

// One Return typed in a fresh comment ends it, keeps its words and copies the page.
void returnInAComment(CanvasController *c, QWidget *window)
{
    // Cleared first, so a PNG found later comes from this comment's Return and not the earlier
    // copy.
    Pasteboards::named(Pasteboards::copy)->clear();
    if (!c->pages.isEmpty() && c->currentPage != 0)
        showSavedPage(c, 0);
    c->openNoteForNewShot();
    c->setEditingPlaceholder(QStringLiteral("Enter text"));
    type(c, QStringLiteral("one return"));
    // Only while the comment is still being edited; otherwise no Return is sent and the check
    // fails.
    if (c->editing) {
        const auto key = keyEvent(KeyCode::Return, QStringLiteral("\r"));
        // Return is delivered as the text view's insert-newline command, the path a Return typed
        // in the field takes.
        c->textViewCommand(TextItemView::Command::insertNewline, key.get());
        copyDone();
    }
    // The words count as kept only if a text item holds exactly "one return".
    const bool kept = std::any_of(c->markup.items.begin(), c->markup.items.end(), [](const Item &item) {
        return item.kind == ItemKind::text && item.string == QLatin1String("one return");
    });
    const bool editing = c->editing;
    const bool copied = copyHasPNG();
    check(returnInComment,
          !editing && copied && kept && !c->pages.isEmpty() && c->pages.at(0).done && window->isVisible(), [&] {
              return QStringLiteral("editing ") + Detail::text(editing) + QStringLiteral(", copied ")
                     + Detail::text(copied);
          });
}

void keypadEnter()
{
    const KeyStroke enter = keypadEnterAsReturn(
        {KeyCode::KeypadEnter, QStringLiteral("\x03"), EventFlag::NumericPad | EventFlag::Function});
    const KeyStroke commandEnter =
        keypadEnterAsReturn({KeyCode::KeypadEnter, QStringLiteral("\x03"), EventFlag::Command | EventFlag::NumericPad});
    // The plain Enter must become Return with "\r" and lose the number-pad flag; Command-Enter
    // must become Return and keep Command.
    check(keypadEnterSentence,
          enter.keyCode == KeyCode::Return && enter.characters == QLatin1String("\r")
              && !(enter.flags & EventFlag::NumericPad) && commandEnter.keyCode == KeyCode::Return
              && (commandEnter.flags & EventFlag::Command),
          [&] { return describe(enter) + QLatin1Char(' ') + describe(commandEnter); });
}
} // namespace

void anotherShot(const Handover &handover)
{
    CaptureSession *first = handover.session;
    // Without a canvas the stage fails and no next step is handed on.
    if (!canvasOf(first)) {
        stageFailed(QStringLiteral("session canvas opens"));
        return;
    }
    first->hideForCapture();
    Handover on = handover;
    // The picture is put into the hand-over so the checks stage stages the same screen and
    // picture.
    on.secondPicture = secondPictureOf(handover);
    // Takes the area at 300,100, 500 by 300, from the second picture as an added shot for the
    // first session's canvas.
    openCanvas(stagedScreen(handover.screen, on.secondPicture), on.secondPicture, QRectF(300, 100, 500, 300),
               OverlayViewHost::Mode::AddShot, first);
    Chain::next(11, on);
}

void anotherShotChecks(const Handover &handover)
{
    CaptureSession *first = handover.session;
    const QImage shot = secondPictureOf(handover);
    const ScreenInfo screen = stagedScreen(handover.screen, shot);

    CanvasController *c = canvasOf(first);
    // The new page sits at index 0, above the first, and no child capture session is left open.
    check(QStringLiteral("a shot taken for an open canvas becomes a page, above the first"),
          c && c->pages.size() == 2 && c->currentPage == 0 && !first->child(),
          [&] { return Detail::text(c ? int(c->pages.size()) : 0); });

    if (first) {
        first->hideForCapture();
        CaptureSession *third = showCapture(screen, shot, OverlayViewHost::Mode::AddShot, first);
        // A third add-shot capture is opened and closed the way Esc would, and the canvas must
        // keep its two pages.
        closeCanvas(third);
    }
    c = canvasOf(first);
    QWidget *window = canvasWindow(c);
    check(QStringLiteral("Esc while taking another shot keeps the canvas as it was"),
          c && c->pages.size() == 2 && !first->child() && window && window->isVisible());

    // The picture is written only when the canvas has both a host view and a window.
    if (OverlayView *host = canvasHost(c); host && window)
        writePicture(host, QStringLiteral("10-session-two-shots"));

    const std::shared_ptr<MemoryPasteboard> board = Pasteboards::named(Pasteboards::copy);
    board->clear();
    // Clipboard pictures go to this pasteboard during the typing checks; the setting is undone
    // right after them.
    ClipboardPicture::setTestPasteboard(board);
    if (c && window) {
        returnOnOnePage(c, window);
        returnInAComment(c, window);
        keypadEnter();
    } else {
        // Without the canvas's window there is nothing to type into: each check fails.
        const QString why = c ? QStringLiteral("the canvas has no window") : QStringLiteral("no canvas");
        // Each named check is still reported, as failed, so none goes missing from the results.
        for (const QString &sentence : {returnOnPages, returnInComment, keypadEnterSentence})
            check(sentence, false, [&] { return why; });
    }
    ClipboardPicture::setTestPasteboard(nullptr);
    board->clear();

    // The added shot is deleted before the canvas closes.
    deleteLastShot(canvasOf(first));
    closeCanvas(first);
    setHistoryPaused(false);

    Handover on = handover;
    // Both are cleared because the canvas they belonged to is now closed.
    on.session = nullptr;
    on.controller = nullptr;
    Chain::next(12, on);
}

} // namespace Autopilot

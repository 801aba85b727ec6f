// Text editing on the canvas: new comments, opening a text for typing, following what is typed,
// the keys that end or leave editing, and lists continued on Shift+Return.
#include "canvas/CanvasController.h"

#include "app/PreferenceReaders.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/DocumentView.h"
#include "canvas/TextItemView.h"
#include "canvas/Toolbar.h"
#include "capture/CaptureSession.h"
#include "document/NoteLayout.h"
#include "export/TextLayout.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <limits>

namespace {
constexpr double narrowestComment = 20;
constexpr double gapPerScale = 10;
constexpr double roomBelowNewNote = 100;
constexpr double gapOverBar = 8; // between a new comment's room and the toolbar's top
// A page picture that takes longer than this holds up the keys typed meanwhile...
constexpr double slowPicture = 0.012;
// ...and waits until no key has come for this long.
constexpr double typingPause = 0.5;
} // namespace

double CanvasController::textScale(const std::optional<QUuid> &item) const
{
    int step = size;
    if (item) {
        if (const auto found = markup.item(*item))
            step = found->size;
    }
    return markup.unit * Item::sizeScales[std::size_t(std::clamp(step, 0, 3))];
}

std::optional<QRectF> CanvasController::textFrame(const QUuid &id) const
{
    const TextItemView *view = texts.value(id);
    if (!view)
        return std::nullopt;
    return textRectOf(view);
}

void CanvasController::addComment(TextSide side, const Markup &before, QPointF p, double width)
{
    const Markup start = before; // before may be markup itself, which changes below
    const double s = textScale(std::nullopt);
    QPointF anchor = p;
    if (side == TextSide::right) {
        const double line = TextLayout::lineHeight(Prefs::textFont(font, s));
        anchor = QPointF(p.x() - gapPerScale * s, p.y() + line / 2);
    }
    railFocused = false;
    if (rail)
        rail->clearPicks();
    const Item item = Item::noteAt(anchor, side, std::max(width, narrowestComment), font, color, size);
    markup.items.append(item);
    markup.pinNotes();
    refresh(false);
    if (TextItemView *view = texts.value(item.id))
        beginEditing(view, start);
}

void CanvasController::openNoteForNewShot()
{
    if (editing || markup.shots.isEmpty() || !scrollView)
        return;
    const QRectF shot = markup.shots.last().rect;
    const double s = markup.unit * Item::sizeScales[std::size_t(std::clamp(size, 0, 3))];
    QRectF visible = scrollView->visibleRect();
    const double z = scrollView->magnification();
    // The bottom of the view is the toolbar's, the rows it wraps to in a narrow area included:
    // the comment stays above the bar's top, however little room that leaves it.
    double below = roomBelowNewNote + wrappedBar();
    if (toolbar)
        below = std::max(below, visibleArea().bottom() - toolbar->geometry().top() + gapOverBar);
    visible.setHeight(std::max(visible.height() - below / z, 0.0));
    const NoteLayout::Note note = NoteLayout::place(shot, visible, s);
    addComment(note.side, markup, note.corner, note.width);
}

void CanvasController::beginEditing(TextItemView *view, const Markup &before)
{
    editing = view;
    editBefore = before;
    view->setEditing(true);
    const QPointer<CanvasController> self(this);
    view->onKey = [self] {
        if (!self || self->controlsQuiet)
            return;
        self->controlsQuiet = true;
        self->controlHot.reset();
        self->updateChrome();
    };
    view->onCommand = [self](TextItemView::Command command, QKeyEvent *event) {
        return self && self->textViewCommand(command, event);
    };
    view->onKeyEquivalent = [self](QKeyEvent *event) { return self && self->keyEquivalent(event); };
    connect(view, &TextItemView::textEdited, this, &CanvasController::textChanged, Qt::UniqueConnection);
    view->setFocus(Qt::OtherFocusReason);
    if (scrollView)
        scrollView->setFocus(Qt::OtherFocusReason);
    hoveredText.reset();
    controlsQuiet = true;
    scrollEditingIntoView(view);
    updateChrome();
    updateToolbar();
}

void CanvasController::endEditing()
{
    TextItemView *view = editing;
    if (!view)
        return;
    editing = nullptr;
    const bool focused = view->hasFocus();
    view->setEditing(false);
    view->onKey = nullptr;
    view->onCommand = nullptr;
    view->onKeyEquivalent = nullptr;
    view->clearFocus();
    if (const auto index = markup.itemIndex(view->itemID())) {
        if (view->isBlank()) {
            markup.items.removeAt(*index);
            markup.pinNotes();
        } else {
            markup.items[*index].string = view->string();
        }
    }
    refresh(false);
    if (editBefore) {
        const Markup before = *editBefore;
        editBefore.reset();
        recordUndo(before);
    }
    if (focused)
        focusDocument();
}

QRectF CanvasController::roomInDocument(QRectF *shown) const
{
    // The view's area in document coordinates, and what the chrome leaves of it: the part above
    // the toolbar (the hint line is under it). A text typed under the bar would be read through
    // its glass, if at all.
    const QRectF area = visibleArea();
    QRectF free = area;
    if (toolbar && toolbar->isVisible())
        free.setBottom(std::min(free.bottom(), toolbar->geometry().top() - gapOverBar));
    const QPointF at(scrollView->pos());
    const auto inDocument = [&](const QRectF &r) {
        return QRectF(scrollView->documentPoint(r.topLeft() - at), scrollView->documentPoint(r.bottomRight() - at));
    };
    if (shown)
        *shown = inDocument(area);
    return inDocument(free);
}

void CanvasController::scrollBy(double dx, double dy)
{
    if (dx == 0 && dy == 0)
        return;
    const double z = scrollView->magnification();
    scrollView->pan(-dx * z, -dy * z);
}

void CanvasController::scrollEditingIntoView(TextItemView *view)
{
    if (!view || !scrollView || !host)
        return;
    const double s = textScale(view->itemID());
    const double z = scrollView->magnification();
    const auto padded = [s, z](const QRectF &r) {
        return r.adjusted(-9 * s - 8 / z, -6 * s - 16 / z, 9 * s + 8 / z, 6 * s + 16 / z);
    };
    const QRectF text = view->lineRect().united(view->textRect());
    const QRectF whole = padded(text);
    const QRectF line = view->mapToScene(view->caretRect()).boundingRect();
    const QRectF caret = padded(line);
    // The document reaches as far as the text: a long one grows far past its shots.
    docView->include(whole);
    QRectF shown;
    const QRectF room = roomInDocument(&shown);
    if (room.width() <= 0 || room.height() <= 0)
        return;
    // On each axis, the scroll nearest none that shows the whole text in the room with the caret.
    // Else, where the text fits the view, the whole text stays in it (lines above a shot on a
    // small screen may reach down behind the bar's glass), the caret as far clear of the bar as
    // that allows. Else (a long comment at a high zoom is taller than the view) the caret's line
    // stays in the room, with as much of the text in view as that allows: its end, where the
    // typing is, stays in sight, never under the bar or the hint line.
    struct Span
    {
        double lo, hi;
        bool empty() const { return lo > hi; }
        Span meet(Span o) const { return {std::max(lo, o.lo), std::min(hi, o.hi)}; }
        double nearest(double d) const { return std::clamp(d, lo, hi); }
    };
    // The scrolls d that bring [lo, hi] inside [roomLo, roomHi] (lo - d >= roomLo, hi - d <= roomHi);
    // none when it is larger.
    const auto fit = [](double lo, double hi, double roomLo, double roomHi) { return Span{hi - roomHi, lo - roomLo}; };
    // The caret's line with its margins in the room; else the line alone (a large text at a high
    // zoom, whose margins the room has no space for); a line taller than the room starts at the
    // view's start, as high above the bar as it goes whole in the view.
    const auto caretIn = [&fit](double padLo, double padHi, double lo, double hi, double roomLo, double roomHi,
                                double viewLo) {
        if (const Span s = fit(padLo, padHi, roomLo, roomHi); !s.empty())
            return s;
        if (const Span s = fit(lo, hi, roomLo, roomHi); !s.empty())
            return s;
        return Span{lo - viewLo, lo - viewLo};
    };
    const auto choose = [](Span caretSpan, Span wholeInRoom, Span textInView) {
        if (const Span both = caretSpan.meet(wholeInRoom); !both.empty())
            return both.nearest(0);
        if (!textInView.empty()) {
            const Span both = caretSpan.meet(textInView);
            return both.empty() ? textInView.nearest(caretSpan.nearest(0)) : both.nearest(0);
        }
        return caretSpan.nearest(0);
    };
    const QRectF inView = text.adjusted(-2 / z, -2 / z, 2 / z, 2 / z);
    const double dx = choose(caretIn(caret.left(), caret.right(), line.left(), line.right(), room.left(), room.right(), shown.left()),
                             fit(whole.left(), whole.right(), room.left(), room.right()),
                             fit(inView.left(), inView.right(), shown.left(), shown.right()));
    const double dy = choose(caretIn(caret.top(), caret.bottom(), line.top(), line.bottom(), room.top(), room.bottom(), shown.top()),
                             fit(whole.top(), whole.bottom(), room.top(), room.bottom()),
                             fit(inView.top(), inView.bottom(), shown.top(), shown.bottom()));
    scrollBy(dx, dy);
}

void CanvasController::keepInView(const QRectF &rect)
{
    if (!scrollView || !host || rect.isEmpty())
        return;
    docView->include(rect);
    QRectF shown;
    const QRectF room = roomInDocument(&shown);
    if (room.width() <= 0 || room.height() <= 0)
        return;
    // The least scroll that brings it into the room; its start where it is larger.
    const auto least = [](double lo, double hi, double roomLo, double roomHi) {
        if (hi - lo > roomHi - roomLo || lo < roomLo)
            return lo - roomLo;
        return hi > roomHi ? hi - roomHi : 0.0;
    };
    scrollBy(least(rect.left(), rect.right(), room.left(), room.right()),
             least(rect.top(), rect.bottom(), room.top(), room.bottom()));
}

void CanvasController::textChanged()
{
    TextItemView *view = editing;
    if (!view)
        return;
    const auto index = markup.itemIndex(view->itemID());
    if (!index)
        return;
    markup.items[*index].string = view->string();
    refresh(false);
    deferPictureWhileTyping();
    scrollEditingIntoView(view);
}

void CanvasController::deferPictureWhileTyping()
{
    // A very long text is laid out again for every picture of its page: made a few times a
    // second while keys come, the picture would hold up every other key.
    if (pictureSeconds <= slowPicture || !thumbnailDue)
        return;
    scheduler()->cancel(thumbnailWork);
    thumbnailWork = 0;
    thumbnailDue.reset();
    scheduleThumbnail(false, 0, typingPause);
}

bool CanvasController::textViewCommand(TextItemView::Command command, QKeyEvent *event)
{
    TextItemView *view = editing;
    if (!view)
        return false;
    switch (command) {
    case TextItemView::Command::insertNewline:
        if (event && event->modifiers().testFlag(Qt::ShiftModifier)) {
            continueList(view);
            return true;
        }
        endEditing();
        if (session) {
            const bool fromServer = !event || keyFromServer(event);
            if (event && event->modifiers().testFlag(Qt::ControlModifier))
                session->send(fromServer);
            else
                session->copy(fromServer);
        }
        return true;
    case TextItemView::Command::deleteBackward:
    case TextItemView::Command::deleteForward:
        return deleteEmptyComment(event);
    case TextItemView::Command::cancel:
        if (view->placeholder() && view->isBlank()) {
            endEditing();
            closeCanvas();
            return true;
        }
        endEditing();
        return true;
    case TextItemView::Command::insertTab:
        endEditing();
        return true;
    }
    return false;
}

bool CanvasController::deleteEmptyComment(QKeyEvent *event)
{
    TextItemView *view = editing;
    if (!view || !view->isBlank())
        return false;
    const auto item = markup.item(view->itemID());
    if (!item || !item->isComment() || !hasItem(*item->arrowID))
        return false;
    if (event && event->isAutoRepeat())
        return true;
    const Markup before = editBefore.value_or(markup);
    editBefore.reset();
    endEditing();
    markup.removeItems({*item->arrowID});
    selection.clear();
    recordUndo(before);
    refresh(false);
    return true;
}

std::optional<CanvasController::ListMarker> CanvasController::listMarker(const QString &line)
{
    static const QRegularExpression numbered(QStringLiteral("^(\\s*)(\\d+)([.)])(\\s+)(.*)$"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression bullet(QStringLiteral("^(\\s*)([-\u2022*])(\\s+)(.*)$"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    if (numbered.isValid()) {
        const QRegularExpressionMatch m = numbered.match(line);
        if (m.hasMatch()) {
            bool ok = false;
            const qlonglong n = m.captured(2).toLongLong(&ok);
            // The largest number has no successor: such a line is not continued as a list.
            if (ok && n < std::numeric_limits<qlonglong>::max())
                return ListMarker{m.captured(1) + QString::number(n + 1) + m.captured(3) + m.captured(4),
                                  !m.captured(5).trimmed().isEmpty()};
        }
    }
    if (bullet.isValid()) {
        const QRegularExpressionMatch m = bullet.match(line);
        if (m.hasMatch())
            return ListMarker{m.captured(1) + m.captured(2) + m.captured(3), !m.captured(4).trimmed().isEmpty()};
    }
    return std::nullopt;
}

void CanvasController::continueList(TextItemView *view)
{
    QTextCursor cursor = view->textCursor();
    const int start = cursor.selectionStart();
    const QTextBlock block = view->document()->findBlock(start);
    const QString line = block.text().left(start - block.position());
    const std::optional<ListMarker> marker = listMarker(line);
    if (marker && !marker->hasContent) {
        // A line holding only a marker ends the list: the marker goes, no line break.
        cursor.setPosition(block.position());
        cursor.setPosition(start, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        view->setTextCursor(cursor);
        return;
    }
    view->insertPlainText(QStringLiteral("\n") + (marker ? marker->marker : QString()));
}

/*
 * Shows one text item on the canvas as a QGraphicsTextItem, in one of two modes. A long text built
 * with layOutLater stays out of the document: a worker makes a TextLayout of it (layOutElsewhere,
 * then laidOut), and paint draws that layout. Every other text, and any text once fill() has run,
 * lives in the document and can be edited. While editing, the caret is drawn by the view itself
 * and blinks on m_blink. Every route that adds text keeps the document within Item::longestString:
 * insertPlainText and keyPressEvent before the change, capEdit after it. m_applying marks changes
 * made by the view rather than by the user.
 */
#include "canvas/TextItemView.h"

#include "app/Toast.h"
#include "capture/ClipboardImport.h"
#include "export/TextLayout.h"
#include "platform/WorkerPriority.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGraphicsScene>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleHints>
#include <QTextBlock>
#include <QStyleOptionGraphicsItem>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPalette>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace {
// Narrowest width the constructor configures the document with, even for a zero or negative item
// width.
constexpr double narrowestContainer = 10;
// Alpha of the placeholder's ink and of the plate drawn under it in paint.
constexpr double placeholderAlpha = 0.55;
constexpr double placeholderBackAlpha = 0.6;

// Line and paragraph separators of pasted or dropped text as plain line breaks.
QString plainLines(QString text)
{
    // "\r\n" goes first so that it becomes one break, not two; a lone '\r' is handled after it.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    text.replace(QChar::LineSeparator, QChar('\n'));
    text.replace(QChar::ParagraphSeparator, QChar('\n'));
    // The object replacement character stands for an embedded object, which a plain text cannot
    // hold, so it is dropped.
    text.remove(QChar::ObjectReplacementCharacter);
    return text;
}

// Keys that keyPressEvent turns into a Command; Return and Enter fall to the default,
// insertNewline.
bool isCommandKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
        return true;
    default:
        return false;
    }
}

// The keys an edited text uses itself: no window or application shortcut may take them.
bool isEditingKey(const QKeyEvent *event)
{
    // Shift and the keypad flag are ignored, so Ctrl+Shift+Z counts as Ctrl+Z and keypad Enter as
    // Enter.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const int key = event->key();
    if (mods == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_A:
        case Qt::Key_C:
        case Qt::Key_X:
        case Qt::Key_V:
        case Qt::Key_Z:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return true;
        default:
            return false;
        }
    }
    // Any other modifier, or Ctrl together with Alt or Meta, leaves the key to the shortcuts.
    if (mods != Qt::NoModifier)
        return false;
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        return true;
    default:
        break;
    }
    // Any other key counts when it types a printable character.
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}
} // namespace

TextItemView::TextItemView(const Item &item, QGraphicsItem *parent, bool layOutLater)
    : QGraphicsTextItem(parent), m_itemID(item.id), m_item(item)
{
    QTextDocument *doc = document();
    // The copy widens only the configured container; m_item keeps the item's own width for apply
    // and place.
    Item container = item;
    container.width = std::max(item.width, narrowestContainer);
    TextLayout::configure(*doc, container, m_scale);
    doc->setUndoRedoEnabled(false);
    // A long text with layOutLater leaves the document empty: its look comes from a worker once
    // apply runs, and fill() loads it when the text must be edited.
    m_later = layOutLater && item.string.size() >= deferredLength;
    if (!m_later) {
        showText(item.string);
        // Turns on the layout cache of every block of the text.
        keepShaping(0, doc->characterCount());
        updateWrap();
    }
    setTextWidth(container.width);
    setTextInteractionFlags(Qt::NoTextInteraction);
    // The text layout would draw the caret inverting what lies under it (black on a white
    // plate); the view draws it itself, in the text's colour.
    doc->documentLayout()->setProperty("cursorWidth", 0);
    // The caret toggles every half flash time, so one on-off cycle lasts the whole flash time:
    // 1000 ms toggles every 500 ms. The floor of 1 keeps the interval above zero when the flash
    // time is zero.
    m_blink.setInterval(std::max(QGuiApplication::styleHints()->cursorFlashTime() / 2, 1));
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_caretOn = !m_caretOn;
        updateCaret();
    });
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setAcceptDrops(false);
    // Hands each edit's position and added length to capEdit, which trims whatever goes over the
    // limit.
    connect(doc, &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { capEdit(position, added); });
    connect(doc, &QTextDocument::contentsChanged, this, &TextItemView::contentsChanged);
    // Every layout of the text, after an edit or a change of width or style, ends with these.
    connect(doc->documentLayout(), &QAbstractTextDocumentLayout::update, this, [this] { m_used.reset(); });
    connect(doc->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { m_used.reset(); });
}

void TextItemView::capEdit(int position, int added)
{
    // Blocks touched by the edit get their layout cache, including when nothing more is done.
    keepShaping(position, added);
    // Text set by the view through showText is already capped, and a removal can only shrink the
    // text.
    if (m_applying || added <= 0)
        return;
    QTextDocument *doc = document();
    // characterCount counts one more than the text, for the final paragraph separator, hence the
    // -1.
    const qsizetype excess = qsizetype(doc->characterCount() - 1) - Item::longestString;
    if (excess <= 0)
        return;
    QTextCursor cut(doc);
    const int end = position + added;
    // Only the inserted run is cut, from its end backwards. Example: the limit is L, L-2
    // characters are held, and 5 are pasted at 10. That gives L+3 characters, excess 3 and end 15,
    // so from is max(10, 12) = 12 and 2 of the 5 stay.
    int from = int(std::max<qsizetype>(position, end - excess));
    // Never leave half of a surrogate pair behind.
    if (from > position && doc->characterAt(from - 1).isHighSurrogate())
        --from;
    cut.setPosition(from);
    cut.setPosition(end, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    sayCapped();
}

qsizetype TextItemView::room() const
{
    const QTextCursor cursor = textCursor();
    // Counts what the document would hold once the selection is replaced. Example: limit 100, 98
    // held, 3 selected: held is 95, so room is 5. It never goes below 0.
    const qsizetype held = qsizetype(document()->characterCount() - 1) - (cursor.selectionEnd() - cursor.selectionStart());
    return std::max<qsizetype>(Item::longestString - held, 0);
}

void TextItemView::sayCapped()
{
    // Every refused key would make the toast again: while it shows, it stays as it is.
    static QPointer<QWidget> shown;
    if (shown && shown == Toast::current() && shown->isVisible())
        return;
    toast(QStringLiteral("A text holds at most 65,536 characters: the rest was left out"), 2.5);
    // Remembers the toast just made, so the check above can find it while it stays visible.
    shown = Toast::current();
}

void TextItemView::keepShaping(int position, int added)
{
    QTextDocument *doc = document();
    // The loop runs from the block holding position to the one holding its end; a negative count
    // counts as zero.
    const QTextBlock last = doc->findBlock(position + std::max(added, 0));
    for (QTextBlock block = doc->findBlock(position); block.isValid(); block = block.next()) {
        if (QTextLayout *layout = block.layout())
            layout->setCacheEnabled(true);
        if (block == last)
            break;
    }
}

void TextItemView::showText(const QString &text)
{
    // When capping cut something, m_whole keeps the full text and m_wholeShown its capped form, so
    // string() can give back the full text while nobody changes it. Both are empty for a text that
    // fits.
    const QString shown = Item::cappedString(text);
    m_whole = shown.size() < text.size() ? text : QString();
    m_wholeShown = m_whole.isEmpty() ? QString() : shown;
    document()->setPlainText(shown);
}

void TextItemView::updateWrap()
{
    QTextDocument *doc = document();
    const QTextOption::WrapMode mode = TextLayout::wrapMode(doc->toRawText());
    QTextOption option = doc->defaultTextOption();
    // The option is set only when the text calls for another wrap mode.
    if (option.wrapMode() == mode)
        return;
    option.setWrapMode(mode);
    doc->setDefaultTextOption(option);
}

double TextItemView::line() const
{
    // Height of one line in the item's font at the current scale.
    return TextLayout::lineHeight(TextLayout::font(m_item, m_scale));
}

void TextItemView::apply(const Item &item, double scale)
{
    if (m_later) {
        // A layout is asked for only the first time, or when the item or the scale has changed.
        const bool again = m_layoutTicket == 0 || !(item == m_item) || scale != m_scale;
        m_item = item;
        m_scale = scale;
        if (again)
            layOutElsewhere();
        place();
        return;
    }
    const QString shown = string();
    // A text that has never been styled, or an empty one, is styled again in any case.
    bool restyle = item.color != m_item.color || item.font != m_item.font || scale != m_scale
                   || item.side != m_item.side || !m_styled || shown.isEmpty();
    // While not editing, a new string is styled again, since showText brings text without the
    // single style.
    if (!restyle && !m_isEditing)
        restyle = shown != item.string;
    m_item = item;
    m_scale = scale;
    // While editing, the document's text wins over the item's string and is left alone.
    if (!m_isEditing && shown != item.string) {
        // m_applying keeps capEdit and contentsChanged from treating this as the user's edit.
        m_applying = true;
        showText(item.string);
        m_applying = false;
        updateWrap();
    }
    if (restyle)
        applyStyle();
    // The width is set only when it differs.
    if (textWidth() != item.width)
        setTextWidth(std::max(item.width, 0.0));
    place();
}

void TextItemView::layOutElsewhere()
{
    // Each request takes a new ticket; laidOut takes only the newest, so a result that comes late
    // is dropped.
    const quint64 ticket = ++m_layoutTicket;
    QPointer<TextItemView> self(this);
    QThread *home = thread();
    // The item and scale are copied into the task, so later changes to the view do not reach a
    // layout being made.
    WorkerPriority::pool()->start([self, ticket, item = m_item, scale = m_scale, home] {
        WorkerPriority::lowerThisThread();
        auto layout = std::make_shared<TextLayout>(item, scale);
        const QRectF frame = layout->frame();
        const QRectF text = layout->textRect();
        // The finished layout is passed to the view's thread, where laidOut and paint use it.
        layout->handOver(home);
        std::shared_ptr<const TextLayout> made = std::move(layout);
        // Queued to qApp, on its thread; the QPointer skips a view deleted in the meantime.
        QMetaObject::invokeMethod(qApp, [self, ticket, made, frame, text] {
            if (self)
                self->laidOut(ticket, made, frame, text);
        });
    });
}

void TextItemView::laidOut(quint64 ticket, const std::shared_ptr<const TextLayout> &layout, const QRectF &frame,
                           const QRectF &text)
{
    // Dropped when fill() ran in the meantime or a newer request was made.
    if (!m_later || ticket != m_layoutTicket)
        return;
    m_ready = layout;
    m_readyFrame = frame;
    m_readyText = text;
    place();
    update();
    if (onLaidOut)
        onLaidOut();
}

// Loads a later-laid-out text into the document, so it can be edited; a text already there is left
// alone. placeCaret and setEditing call it first.
void TextItemView::fill()
{
    if (!m_later)
        return;
    m_later = false;
    m_ready.reset();
    // The ticket changes, so laidOut will turn down the layout still being made.
    ++m_layoutTicket; // a layout still being made is dropped
    m_applying = true;
    showText(m_item.string);
    m_applying = false;
    keepShaping(0, document()->characterCount());
    updateWrap();
    applyStyle();
    if (textWidth() != m_item.width)
        setTextWidth(std::max(m_item.width, 0.0));
    place();
}

// Styles the whole document from m_item at m_scale, and the item with it.
void TextItemView::applyStyle()
{
    m_styled = true;
    QTextDocument *doc = document();
    const QFont font = TextLayout::font(m_item, m_scale);
    doc->setDefaultFont(font);
    QTextOption option = doc->defaultTextOption();
    option.setAlignment(TextLayout::alignment(m_item.side));
    doc->setDefaultTextOption(option);
    // One style for the whole text: the document's defaults, with no formats of its own.
    if (!doc->isEmpty()) {
        // m_applying keeps the format reset from counting as a user edit in contentsChanged.
        m_applying = true;
        QTextCursor all(doc);
        all.select(QTextCursor::Document);
        all.setCharFormat(QTextCharFormat());
        QTextBlockFormat block;
        all.setBlockFormat(block);
        m_applying = false;
    }
    setDefaultTextColor(TextLayout::color(m_item));
    setFont(font);
    update();
}

void TextItemView::place()
{
    // Needed before m_size changes, since boundingRect is built from it.
    prepareGeometryChange();
    if (m_later) {
        // One line at the anchor until the layout has come.
        const double l = line();
        // The worker's frame once it has come; until then one line of the item's width at the
        // anchor.
        const QRectF frame = m_ready ? m_readyFrame
                                     : QRectF(TextLayout::origin(m_item, m_scale, l, l), QSizeF(m_item.width, l));
        m_placed = frame.topLeft();
        m_size = frame.size();
        setPos(frame.topLeft());
        return;
    }
    const double l = line();
    const QRectF used = usedRect();
    // Height is the laid-out height rounded up, at least one line; origin places that height
    // against the anchor.
    const double h = std::max(l, std::ceil(used.isNull() ? 0 : used.height()));
    const QPointF at = TextLayout::origin(m_item, m_scale, l, h);
    m_placed = at;
    m_size = QSizeF(m_item.width, h);
    setPos(at);
}

QRectF TextItemView::boundingRect() const
{
    const QRectF own = QGraphicsTextItem::boundingRect();
    // Covers at least the placed frame, which matters while the document is empty in the later
    // mode.
    return own.united(QRectF(QPointF(), m_size));
}

QRectF TextItemView::textRect() const
{
    if (m_later) {
        if (m_ready)
            return m_readyText;
        // Before the layout comes, the text rect is found from the one-line frame with no used
        // rect.
        return TextLayout::textRect(m_item.side, QRectF(m_placed.value_or(pos()), m_size), QRectF(), line());
    }
    const QPointF origin = m_placed.value_or(pos());
    // Before the first place, m_size is empty, so the width comes from textWidth and the origin
    // from pos.
    const double width = m_size.isEmpty() ? textWidth() : m_size.width();
    const QRectF frame(origin, QSizeF(width, std::max(m_size.height(), line())));
    return TextLayout::textRect(m_item.side, frame, usedRect(), line());
}

QRectF TextItemView::usedRect() const
{
    // A long text has many lines to go through, and a key asks for the rect several times.
    if (!m_used)
        m_used = TextLayout::usedRect(*document());
    return *m_used;
}

QRectF TextItemView::lineRect() const
{
    // The placed frame at the current position, at least one line high.
    QRectF frame(pos(), m_size);
    frame.setHeight(std::max(frame.height(), line()));
    return frame;
}

void TextItemView::placeCaret(QPointF point)
{
    // Loads the text into the document first, so there is text to hit-test.
    fill();
    if (!parentItem() && !scene())
        return;
    // point is in the parent's coordinates; it is clamped into the item, so a click outside lands
    // at the nearest edge.
    QPointF p = mapFromParent(point);
    const QRectF bounds(QPointF(), m_size.isEmpty() ? QGraphicsTextItem::boundingRect().size() : m_size);
    p.setX(std::clamp(p.x(), 0.0, bounds.width()));
    p.setY(std::clamp(p.y(), 0.0, bounds.height()));
    int index = document()->documentLayout()->hitTest(p, Qt::FuzzyHit);
    // The last valid position is characterCount() - 1, the place just after the last character.
    index = std::clamp(index, 0, document()->characterCount() - 1);
    QTextCursor cursor(document());
    cursor.setPosition(index);
    setTextCursor(cursor);
}

bool TextItemView::isBlank() const
{
    // A text of only whitespace counts as blank; in the later mode it reads the item's string.
    return string().trimmed().isEmpty();
}

QString TextItemView::string() const
{
    if (m_later)
        return m_item.string;
    QString shown = document()->toPlainText();
    // The full text comes back only while the document still shows its capped form unchanged; once
    // edited, only what the document holds is kept.
    if (!m_whole.isEmpty() && shown == m_wholeShown)
        return m_whole;
    return shown;
}

void TextItemView::setPlaceholder(const std::optional<QString> &text)
{
    // Repaints only when the placeholder changes.
    if (text == m_placeholder)
        return;
    m_placeholder = text;
    update();
}

// A 2-unit-wide rect in item coordinates, centred on the caret's x and one line high.
QRectF TextItemView::caretRect() const
{
    const QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const QTextLayout *layout = block.layout();
    if (!layout)
        return {};
    const int at = cursor.position() - block.position();
    QTextLine line = layout->lineForTextPosition(at);
    // A position past the last line, such as after a final line break, uses the last line.
    if (!line.isValid() && layout->lineCount() > 0)
        line = layout->lineAt(layout->lineCount() - 1);
    // With no line at all, the rect sits at the block's position with the height of one line.
    const double lineHeight = line.isValid() ? line.height() : this->line();
    const double x = line.isValid() ? line.cursorToX(at) : 0;
    const double y = line.isValid() ? line.y() : 0;
    return QRectF(layout->position() + QPointF(x - 1, y), QSizeF(2, lineHeight));
}

void TextItemView::updateCaret()
{
    // Only where the caret was drawn and where it goes now: the whole of a long text would mean
    // drawing every line of it in view again.
    const QList<QGraphicsView *> views = scene() ? scene()->views() : QList<QGraphicsView *>();
    const double zoom = views.isEmpty() ? 0 : deviceTransform(views.first()->viewportTransform()).m11();
    // Several views or an unknown zoom need the whole item repainted.
    if (views.size() != 1 || !(zoom > 0)) {
        update();
        return;
    }
    if (m_caretPainted)
        update(*m_caretPainted);
    const QRectF caret = caretRect();
    // Wide enough for the caret drawn 1.5 screen pixels wide at any zoom: at zoom 2, grow is 1.75,
    // so the rect spans x-2.75 to x+2.75.
    const double grow = 1 + 1.5 / zoom;
    update(caret.adjusted(-grow, -1, grow, 1));
}

// Turns the caret on and restarts the blink, so it is solid right after a key or a click; with a
// flash time of 0 it stays on without blinking.
void TextItemView::showCaret()
{
    if (!m_isEditing)
        return;
    m_caretOn = true;
    if (QGuiApplication::styleHints()->cursorFlashTime() > 0)
        m_blink.start();
    updateCaret();
}

void TextItemView::setEditing(bool editing)
{
    // Filled first, so m_whole is known for the toast below and the document holds the text.
    if (editing)
        fill();
    m_isEditing = editing;
    if (editing && !m_whole.isEmpty())
        toast(QStringLiteral("This text is longer than 65,536 characters: only the first 65,536 show, and "
                             "changing it keeps only those"),
              3.2);
    if (editing) {
        showCaret();
    } else {
        m_blink.stop();
        m_caretOn = false;
    }
    // The scene moves the focus on Tab before the focused item sees it; an edited text takes
    // its Tab itself.
    if (scene()) {
        if (editing)
            scene()->installEventFilter(this);
        else
            scene()->removeEventFilter(this);
    }
    setTextInteractionFlags(editing ? Qt::TextEditorInteraction : Qt::NoTextInteraction);
    // The middle button is taken too, for pasting the primary selection.
    setAcceptedMouseButtons(editing ? (Qt::LeftButton | Qt::MiddleButton) : Qt::NoButton);
    setAcceptDrops(editing);
    if (!editing) {
        // On leaving, the selection is cleared, so it is not left showing on the canvas.
        QTextCursor cursor = textCursor();
        cursor.clearSelection();
        setTextCursor(cursor);
        clearFocus();
    }
    update();
}

void TextItemView::insertPlainText(const QString &text)
{
    QString plain = plainLines(text);
    // What does not fit is left out before it reaches the document, which would lay it out.
    const qsizetype fits = room();
    if (plain.size() > fits) {
        qsizetype end = fits;
        // Keeps a surrogate pair whole, so one character less than room may go in.
        if (end > 0 && plain.at(end - 1).isHighSurrogate())
            --end;
        plain.truncate(end);
        sayCapped();
        // With a selection, the empty insert still replaces it; without one there is nothing to
        // do.
        if (plain.isEmpty() && !textCursor().hasSelection())
            return;
    }
    QTextCursor cursor = textCursor();
    // An empty format gives the inserted text the document's single default style.
    cursor.insertText(plain, QTextCharFormat());
    setTextCursor(cursor);
}

bool TextItemView::copySelection(bool cut)
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return false;
    QString text = cursor.selectedText();
    // selectedText marks paragraph breaks with U+2029; the clipboard gets plain line breaks
    // instead.
    QGuiApplication::clipboard()->setText(plainLines(text));
    if (cut) {
        cursor.removeSelectedText();
        setTextCursor(cursor);
    }
    return true;
}

void TextItemView::contentsChanged()
{
    // Changes made by the view itself are not edits: no wrap update, no textEdited.
    if (m_applying)
        return;
    updateWrap();
    // The placeholder is dropped for good once the text has anything in it.
    if (m_placeholder && !string().isEmpty()) {
        m_placeholder.reset();
        update();
    }
    if (m_isEditing)
        emit textEdited();
}

// ---- events ----

bool TextItemView::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses reaching the scene while this text is edited and focused are looked at.
    if (watched == scene() && m_isEditing && hasFocus() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // Ctrl and Alt combinations are left to the scene; plain Tab and Shift+Tab go to
            // keyPressEvent directly.
            keyPressEvent(key);
            // Taken either way: a Tab the text left alone must not move the keyboard elsewhere.
            key->accept();
            return true;
        }
    }
    return QGraphicsTextItem::eventFilter(watched, event);
}

bool TextItemView::sceneEvent(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && m_isEditing) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isEditingKey(key)) {
            // Accepting the override makes the key arrive as a key press to the text instead of
            // starting a shortcut.
            key->accept();
            return true;
        }
    }
    return QGraphicsTextItem::sceneEvent(event);
}

void TextItemView::keyPressEvent(QKeyEvent *event)
{
    // The steps run in order: caret, onKey, Ctrl shortcuts through onKeyEquivalent, Shift+Tab,
    // command keys through onCommand, the room check, then the base class.
    showCaret();
    if (onKey)
        onKey();
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods.testFlag(Qt::ControlModifier) && !mods.testFlag(Qt::MetaModifier) && onKeyEquivalent
        && onKeyEquivalent(event)) {
        event->accept();
        return;
    }
    // Shift+Tab is the text's own and does nothing in it: the edit goes on.
    if (event->key() == Qt::Key_Backtab || (event->key() == Qt::Key_Tab && mods.testFlag(Qt::ShiftModifier))) {
        event->accept();
        return;
    }
    // With Ctrl held, a command key skips to the later steps.
    if (isCommandKey(event->key()) && !mods.testFlag(Qt::ControlModifier)) {
        Command command = Command::insertNewline;
        switch (event->key()) {
        case Qt::Key_Backspace:
            command = Command::deleteBackward;
            break;
        case Qt::Key_Delete:
            command = Command::deleteForward;
            break;
        case Qt::Key_Escape:
            command = Command::cancel;
            break;
        case Qt::Key_Tab:
            command = Command::insertTab;
            break;
        default:
            break;
        }
        // onCommand takes the key first; Backspace and Delete it declines go on to the base class.
        if (onCommand && onCommand(command, event)) {
            event->accept();
            return;
        }
        // The text item would put a line separator for Shift+Return and a tab character for
        // Tab; a plain text takes a plain line break and no tab.
        if (command == Command::insertNewline) {
            insertPlainText(QStringLiteral("\n"));
            event->accept();
            return;
        }
        // Tab and Escape are taken even when onCommand declines, so neither puts anything in the
        // text.
        if (command == Command::insertTab || command == Command::cancel) {
            event->accept();
            return;
        }
    }
    // A typed character that cannot fit is refused here: the document stays as it is, so the
    // key costs no layout and no refresh of the canvas.
    const QString typed = event->text();
    if (!typed.isEmpty() && typed.at(0).isPrint() && !mods.testFlag(Qt::ControlModifier)
        && typed.size() > room()) {
        sayCapped();
        event->accept();
        return;
    }
    QGraphicsTextItem::keyPressEvent(event);
}

void TextItemView::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    showCaret();
    // The middle button pastes the primary selection, as plain text.
    if (event->button() == Qt::MiddleButton && m_isEditing) {
        // The caret moves to the click before the read, so the text goes in where the button was
        // pressed.
        const int at = document()->documentLayout()->hitTest(event->pos(), Qt::FuzzyHit);
        QTextCursor cursor = textCursor();
        cursor.setPosition(std::clamp(at, 0, document()->characterCount() - 1));
        setTextCursor(cursor);
        // Read without holding the main thread: the selection's owner may never answer.
        ClipboardImport::readClipboard(
            ClipboardImport::Want::text, this,
            [this](const ClipboardImport::Result &read) {
                // The result is used only if the text is still being edited when it comes.
                if (m_isEditing && read.text)
                    insertPlainText(*read.text);
            },
            SelectionReader::Selection::primary);
        event->accept();
        return;
    }
    QGraphicsTextItem::mousePressEvent(event);
}

void TextItemView::dropEvent(QGraphicsSceneDragDropEvent *event)
{
    // Only an edited text takes a drop, and only a drop that carries text.
    if (!m_isEditing || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    // The caret moves to the drop point; insertPlainText then caps what fits.
    const int at = document()->documentLayout()->hitTest(event->pos(), Qt::FuzzyHit);
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::clamp(at, 0, document()->characterCount() - 1));
    setTextCursor(cursor);
    insertPlainText(event->mimeData()->text());
    // A copy, so the source keeps its text.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// ---- drawing ----

void TextItemView::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    // The canvas draws the edited text's box itself; the item's own focus frame stays off.
    if (m_later) {
        // Nothing is drawn until the worker's layout has come.
        if (!m_ready)
            return;
        // The worker's layout, only the lines in the exposed part: a long text has many.
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, TextLayout::color(m_item));
        context.clip = option->exposedRect;
        painter->save();
        // Moves from the item's position to the worker's frame, which place normally makes the
        // same.
        painter->translate(m_readyFrame.topLeft() - pos());
        m_ready->document()->documentLayout()->draw(painter, context);
        painter->restore();
        return;
    }
    QStyleOptionGraphicsItem plain(*option);
    // The focus and selected states are cleared, so the base class draws no frame of its own.
    plain.state &= ~(QStyle::State_HasFocus | QStyle::State_Selected);
    QGraphicsTextItem::paint(painter, &plain, widget);
    // No caret over a selection, which shows where the edit is by itself.
    if (m_isEditing && m_caretOn && hasFocus() && !textCursor().hasSelection()) {
        // One screen pixel and a half wide at any zoom, in the text's colour.
        const QRectF caret = caretRect();
        // 1.5 divided by the painter's scale; the floor keeps a zero scale from dividing by zero.
        const double w = 1.5 / std::max(painter->worldTransform().m11(), 1e-6);
        const QRectF drawn(caret.center().x() - w / 2, caret.top(), w, caret.height());
        painter->fillRect(drawn, defaultTextColor());
        // The margin of 1 is what updateCaret repaints when the caret moves or blinks off.
        m_caretPainted = drawn.adjusted(-1, -1, 1, 1);
    }
    // The placeholder shows only while editing an empty text.
    if (!m_placeholder || !m_isEditing || !string().isEmpty())
        return;
    QTextLayout layout(*m_placeholder, TextLayout::font(m_item, m_scale), TextLayout::referenceDevice());
    layout.beginLayout();
    QTextLine l = layout.createLine();
    layout.endLayout();
    if (!l.isValid())
        return;
    const QSizeF s(l.naturalTextWidth(), l.height());
    const double w = m_size.isEmpty() ? textWidth() : m_size.width();
    double x = 0;
    // A text to the left of its anchor puts the placeholder at the right; above or below centres
    // it; otherwise it starts at 0.
    if (m_item.side == TextSide::left)
        x = w - s.width();
    else if (m_item.side == TextSide::above || m_item.side == TextSide::below)
        x = (w - s.width()) / 2;
    painter->save();
    QColor back = QGuiApplication::palette().color(QPalette::Highlight);
    back.setAlphaF(placeholderBackAlpha);
    painter->setPen(Qt::NoPen);
    painter->setBrush(back);
    painter->setRenderHint(QPainter::Antialiasing);
    // The plate pads the placeholder by 4 units a side at scale 1 and 1 above and below, with
    // corners of radius 3 at scale 1.
    const QRectF under = QRectF(QPointF(x, 0), s).adjusted(-4 * m_scale, -1, 4 * m_scale, 1);
    painter->drawRoundedRect(under, 3 * m_scale, 3 * m_scale);
    QColor ink = TextLayout::color(m_item);
    ink.setAlphaF(placeholderAlpha);
    painter->setPen(ink);
    layout.draw(painter, QPointF(x, 0));
    painter->restore();
}

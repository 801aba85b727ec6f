#pragma once
#include "document/Item.h"

#include <QGraphicsTextItem>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class TextLayout;

// The text of one text item or comment on the canvas, edited in place. It lays its document out
// with the shared 72 dpi text rules, so that it wraps at the same words as the exported picture
// at every zoom. Idle, it takes no mouse button and no keys, and clicks reach the canvas under it;
// while edited it takes the keys, and turns the keys that end or leave editing into commands for
// its owner before the text item would act on them.
class TextItemView : public QGraphicsTextItem
{
    Q_OBJECT
public:
    // What a key asks of the owner instead of its default edit.
    enum class Command { insertNewline, deleteBackward, deleteForward, cancel, insertTab };

    // The only way to make one: the view of item, placed once apply() has run. With layOutLater,
    // a text of deferredLength characters or more is laid out on a worker instead of here: until
    // that layout comes the view draws nothing (isLaidOut() is false), then it draws that layout,
    // which wraps at the same words as its own would, until it is edited or filled.
    explicit TextItemView(const Item &item, QGraphicsItem *parent = nullptr, bool layOutLater = false);
    static constexpr qsizetype deferredLength = 2000;

    QUuid itemID() const { return m_itemID; }
    // The item as last given by apply().
    const Item &item() const { return m_item; }
    double scale() const { return m_scale; }
    bool isEditing() const { return m_isEditing; }
    // Where place() put the view's origin (parent coordinates); none before the first place().
    std::optional<QPointF> placed() const { return m_placed; }

    // The grey text shown while the text is empty and edited.
    std::optional<QString> placeholder() const { return m_placeholder; }
    void setPlaceholder(const std::optional<QString> &text);

    // Called before each key press is handled.
    std::function<void()> onKey;
    // Called first for each key press with Ctrl held; true when it used the key.
    std::function<bool(QKeyEvent *)> onKeyEquivalent;
    // Return, Enter, Backspace, Delete, Escape and Tab: true when the owner handled the command;
    // otherwise the view does its default.
    std::function<bool(Command, QKeyEvent *)> onCommand;

    // Gives the view the item's current value and text scale; while editing, the typed text stays.
    void apply(const Item &item, double scale);
    // Whether the text is laid out: always, but for a text laid out on a worker until its layout
    // has come.
    bool isLaidOut() const { return !m_later || m_ready != nullptr; }
    // The layout made on a worker that the view draws; none once filled, or before it has come.
    std::shared_ptr<const TextLayout> readyLayout() const { return m_later ? m_ready : nullptr; }
    // Called when a layout made on a worker has come in and the view shows it.
    std::function<void()> onLaidOut;
    // Puts a text laid out on a worker into the view's own document, as editing needs it.
    void fill();
    // Starts or ends the edited state: editable, selectable, focusable and taking the left and
    // middle mouse buttons only while edited.
    void setEditing(bool editing);
    // Places the view beside, above or below the item's anchor by its side.
    void place();

    // The laid-out text in parent coordinates, or a caret rect for an empty text.
    QRectF textRect() const;
    // The view's frame, at least one line high.
    QRectF lineRect() const;
    // Where the caret stands, in the view's coordinates (its middle is the caret's line).
    QRectF caretRect() const;
    // Puts the caret at the character nearest a point in parent coordinates.
    void placeCaret(QPointF point);
    // The text is empty after trimming white space and line breaks.
    bool isBlank() const;
    // The text as plain text (UTF-16 positions as the cursor counts them). A stored text longer
    // than the view shows (Item::longestString) is given whole while what shows of it is unchanged.
    QString string() const;

    // Inserts text as plain text in the view's one style, in place of the selection.
    void insertPlainText(const QString &text);
    // Copies the selected text, or cuts it; false when nothing is selected.
    bool copySelection(bool cut);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    // The text changed by an edit (typing, input methods, pastes, drops), not by apply().
    void textEdited();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool sceneEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void dropEvent(QGraphicsSceneDragDropEvent *event) override;

private:
    void applyStyle();
    // Starts a layout of the item's text on a worker; a layout asked for earlier is dropped.
    void layOutElsewhere();
    void laidOut(quint64 ticket, const std::shared_ptr<const TextLayout> &layout, const QRectF &frame,
                 const QRectF &text);
    // Shows the caret at once and restarts its blinking (after a move or a key).
    void showCaret();
    // Asks for the caret's area to be drawn again, where it was and where it is now.
    void updateCaret();
    void contentsChanged();
    // Keeps an edit within Item::longestString, dropping the end of what it added.
    void capEdit(int position, int added);
    // How many characters may still go in place of the selection.
    qsizetype room() const;
    // Says that a text is full; while that toast shows, it is not made again.
    void sayCapped();
    // Keeps the shaped glyphs of the blocks an edit touched once they are laid out: without
    // them every caret placement and every repaint shapes the whole paragraph again.
    void keepShaping(int position, int added);
    // The wrapping the text now asks for.
    void updateWrap();
    // Shows the item's text, cut to what the view shows; a longer one is kept in m_whole.
    void showText(const QString &text);
    double line() const;
    // The union of the laid-out lines (TextLayout::usedRect), kept until the text is laid out again.
    QRectF usedRect() const;

    QUuid m_itemID;
    Item m_item;
    double m_scale = 1;
    bool m_isEditing = false;
    bool m_styled = false;
    std::optional<QString> m_placeholder;
    std::optional<QPointF> m_placed;
    QSizeF m_size;        // the frame's size as place() made it
    bool m_applying = false;
    QTimer m_blink;       // the caret's blinking while edited
    bool m_caretOn = false;
    mutable std::optional<QRectF> m_used;
    std::optional<QRectF> m_caretPainted; // where paint() last drew the caret
    // A text laid out on a worker (its own document is empty until fill()), the ticket of the
    // layout asked for last, and the layout with its frame and text rect once it has come.
    bool m_later = false;
    quint64 m_layoutTicket = 0;
    std::shared_ptr<const TextLayout> m_ready;
    QRectF m_readyFrame, m_readyText;
    // A text longer than the view shows, whole, with the part that shows; empty otherwise.
    QString m_whole, m_wholeShown;
};

#pragma once
#include "canvas/DragOutView.h"
#include "canvas/Tool.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class HoverTips;
class OverflowPanel;
class QHBoxLayout;
class QKeyEvent;
class QVBoxLayout;
class QLabel;
class QMenu;
class QToolButton;
class SendButton;
class SwatchButton;

// What the toolbar (and the command sidebar, and the keys) ask of the canvas.
struct ToolbarAction
{
    enum Kind { tool, color, font, smaller, larger, otherFont, undo, redo, fit, copy, save, addShot };
    Kind kind = fit;
    Tool toolValue = Tool::arrow; // for tool
    int colorIndex = 0;           // for color
    QString fontName;             // for font

    static ToolbarAction pickTool(Tool t) { return {tool, t, 0, {}}; }
    static ToolbarAction pickColor(int i) { return {color, Tool::arrow, i, {}}; }
    static ToolbarAction pickFont(const QString &name) { return {font, Tool::arrow, 0, name}; }
    static ToolbarAction plain(Kind k) { return {k, Tool::arrow, 0, {}}; }
    bool operator==(const ToolbarAction &) const = default;
};

// The floating pill at the bottom of the canvas: the tools and the add-shot button, six colours,
// the size stepper, the font pull-down, undo, redo and the zoom read-out, then copy, save, the
// drag-out handle and the send button. It never edits the document: every control reports what
// it asks through onAction, and the canvas hands back what to show with update() after every
// refresh. Resting the pointer on a control shows its tip. It sizes itself to its content and
// stays centred where it was when its width changes.
class Toolbar : public QWidget
{
    Q_OBJECT
public:
    // What the controls show, as last applied.
    struct Shown
    {
        int color = 0;
        int size = 0;
        QString font;
        std::optional<Tool> armed;
        bool canUndo = false;
        bool canRedo = false;
        QString zoom;
        double sendWidth = 0;
        bool operator==(const Shown &) const = default;
    };

    // The palette's colours in order (sRGB) and their names.
    struct Swatch
    {
        const char *name;
        double r, g, b;
    };
    static const Swatch swatchTable[6];

    explicit Toolbar(QWidget *parent = nullptr);
    ~Toolbar() override;

    std::function<void(const ToolbarAction &)> onAction;
    // Whether a text of the canvas is being edited: the bar and its open panel then leave every
    // key to that text (Tab ends the edit), but Escape, which closes the panel.
    std::function<bool()> typing;
    DragOutView *dragOut() const { return m_dragOut; }
    SendButton *send() const { return m_send; }

    using QWidget::update;
    // Shows the canvas's state: colour and size indexes, the font's name, the armed tool, whether
    // undo and redo can run, and the magnification. Touches nothing when nothing changed.
    void update(int color, int size, const QString &font, std::optional<Tool> armed, bool canUndo, bool canRedo,
                double zoom);
    // The magnification as shown: "13%" for 0.125.
    static QString zoomText(double zoom);

    // The controls in order, without the separators.
    QList<QWidget *> controls() const;
    // The pointer is at point (toolbar coordinates), or has left (none).
    void updateTip(std::optional<QPointF> point);
    // Shows the control's tip at once (none: hides it).
    void hoverNow(QWidget *control);
    // The tip shown: its text and frame in the toolbar's parent.
    std::optional<std::pair<QString, QRect>> shownTip() const;
    HoverTips *tips() const { return m_tips; }

    // The width the bar may take (0: as wide as its controls) and the most rows it may take (0:
    // as many as it needs). Where one row does not fit, whole groups of controls wrap onto
    // further rows. Where they would need more rows than that, groups give way, the font first,
    // then the size, undo and zoom, the copy and send group and the colours (the tools stay): they
    // go into the overflow panel that the "More" button at the end of the bar opens above it.
    void setRoom(int width, int rows = 0);
    int rowCount() const;
    // The button that opens the overflow panel (shown only while groups have given way), and
    // the panel, a popup of the bar in the bar's look.
    QToolButton *moreButton() const { return m_more; }
    QWidget *overflow() const;
    // The controls that gave way, in order (empty while every control is on the bar).
    QList<QWidget *> overflowControls() const;
    // Opens the overflow panel (nothing when no group gave way), in as few rows as the free part
    // of the screen is wide, and where it hides least of the canvas above the bar: below the bar
    // where the screen has room there, else over the bar and the margin below it, else above the
    // bar; always inside the free part of the screen. `keyboard`: the keyboard goes to its first
    // control (the More button was pressed by a key).
    void openOverflow(bool keyboard = false);

    // The keyboard. The bar is one stop of its window's Tab chain, and the controls it shows
    // (but the size read-out and the drag-out handle, which keys cannot use) are stops within
    // it: Tab from the canvas gives the keyboard to the control used last (the first at first,
    // the last on Shift+Tab); Tab, Shift+Tab and the arrow keys move through the controls, Home
    // and End go to either end, Space and Return press the control, and Escape, or Tab past
    // either end, gives the keyboard back to where it came from. The overflow panel's controls
    // are stops of the same kind within the panel, and Escape closes it. Every other key (typing,
    // the canvas's commands) goes to the canvas as if the bar were not there.
    // The controls that take the keyboard in order: those on the bar and the More button, or
    // those in the panel.
    QList<QWidget *> keyStops(bool panel) const;
    // The control that has the keyboard, on the bar or in the panel, or none.
    QWidget *keyboardControl() const;
    // What the font pull-down offers, rebuilt each time it opens: its title item, "Recent" and
    // the recent fonts that load, "More" and the other suggested fonts that load, then "Other
    // Fonts…".
    void rebuildFontMenu();
    QMenu *fontMenu() const { return m_fontMenu; }
    // Fonts suggested besides the recent ones, in order.
    static const QStringList &moreFonts();

    // For tests: how many updates changed the controls, and the size cache.
    int appliedUpdates = 0;
    const std::optional<Shown> &shown() const { return m_shown; }
    const QHash<QStringList, QSize> &fittingsForTest() const { return m_fittings; }

    // The bar's look, a rounded pill of glass (of the given opacity) with a faint outline, in
    // rect; and the ring around the control that has the keyboard.
    static void paintPill(QPainter &p, const QRectF &rect, const QPalette &palette, double glassAlpha);
    static void paintKeyRing(QPainter &p, const QWidget *control);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    friend class OverflowPanel;
    QWidget *panelStop() const { return m_panelStop; }
    QToolButton *iconButton(const QString &symbol, const QString &tip, std::function<void()> run);
    void addSeparator();
    // Puts a control at the end of the current group.
    void place(QWidget *control);
    int groupWidth(int group) const;
    // Which groups go on which row of the bar, and which gave way into the overflow panel.
    struct Plan
    {
        QList<QList<int>> rows;
        QList<int> spilled;
        bool operator==(const Plan &) const = default;
    };
    // The groups given, in rows of the room (the bar's when 0); `more`: the last row ends with
    // the More button.
    QList<QList<int>> wrap(const QList<int> &groups, bool more, int room = 0) const;
    Plan plan() const;
    // Lays the groups out in rows (only when the rows change).
    void arrange();
    // Fills a column with rows of groups, the controls moved into the column's widget.
    void fill(QVBoxLayout *column, QList<QHBoxLayout *> &rows, const QList<QList<int>> &groups, bool more);
    void invalidateRows();
    void addTip(QWidget *control, std::function<QString()> text);
    void fire(const ToolbarAction &action);
    QString sizeTip() const;
    void setFamily(const QString &font);
    void restyleToolButtons(std::optional<Tool> armed);
    void fitWidth();
    // Where the open panel goes (global), its rows already filled.
    QPoint overflowPlace();

    // A key pressed while the font menu is open; true when it ran a capture shortcut.
    bool fontMenuKey(const QKeyEvent *key);
    // Keys (ToolbarKeys.cpp). A control takes the keyboard only from these: it keeps its pointer
    // behaviour and never takes the keyboard from the canvas on a click.
    void takeKeys(QWidget *control);
    void watchKeyboard();
    // A key pressed on a control that has the keyboard (on the bar, or the open panel's), or on
    // the open panel while none of its controls has it (control none); true when the toolbar
    // used it.
    bool controlKey(QWidget *control, QKeyEvent *key);
    // Gives the keyboard to the stop at index of the bar's or the panel's stops (clamped).
    // The panel's stop is marked, not focused: the panel keeps the toolkit's focus.
    void focusStop(bool panel, qsizetype index, Qt::FocusReason reason);
    // The tip of the panel's control that has the keyboard, beside the panel in the free part of
    // the screen.
    void showPanelTip(QWidget *control);
    void press(QWidget *control);
    // The keyboard back to where it came from before it came to the bar.
    void giveKeysBack();
    // Sends a key the toolbar does not use to the canvas: the widget of the bar's window that has
    // (or last had) the keyboard there.
    void passOn(QKeyEvent *key);

    DragOutView *m_dragOut;
    SendButton *m_send;
    QVBoxLayout *m_column;            // the rows, top to bottom
    QList<QHBoxLayout *> m_rows;
    QList<QList<QWidget *>> m_groups; // the controls between separators, in order
    QList<QWidget *> m_separators;    // the one between group i and i + 1 is at i
    Plan m_plan;
    int m_room = 0;
    int m_maxRows = 0;
    QToolButton *m_more = nullptr;
    QWidget *m_moreSeparator = nullptr;
    OverflowPanel *m_overflow = nullptr;
    QVBoxLayout *m_overflowColumn = nullptr;
    QList<QHBoxLayout *> m_overflowRows;
    QHash<int, QToolButton *> m_toolButtons; // by Tool
    QList<SwatchButton *> m_swatches;
    QLabel *m_sizeLabel;
    QToolButton *m_fontButton;
    QMenu *m_fontMenu;
    QToolButton *m_undoButton;
    QToolButton *m_redoButton;
    QToolButton *m_zoomButton;
    QList<QWidget *> m_controls;
    HoverTips *m_tips;
    std::optional<Shown> m_shown;
    QString m_family;
    QHash<QStringList, QSize> m_fittings;
    QPointer<QWidget> m_lastStop;     // the bar's control that had the keyboard last
    QPointer<QWidget> m_keysFrom;     // where the keyboard came to the bar from
    QPointer<QWidget> m_panelStop;    // the open panel's control that has the keyboard
};

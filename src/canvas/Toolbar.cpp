/*
 * Builds the floating toolbar and keeps it fitted to the room it is given. The constructor fills
 * groups of controls in order, with a separator opening each new group. wrap() packs whole groups
 * into rows within a width. plan() decides which groups move into the overflow panel when the rows
 * exceed the allowed count, and fill() moves the controls into row layouts of the bar or the
 * panel. update() records what the canvas shows and refits the bar's size around its centre,
 * reusing sizes measured for a one-row bar.
 */
#include "canvas/Toolbar.h"

#include "app/PreferenceReaders.h"
#include "canvas/FontPanel.h"
#include "canvas/HoverTips.h"
#include "canvas/SwatchButton.h"
#include "canvas/ToolbarIcons.h"
#include "canvas/ToolbarOverflow.h"
#include "document/Item.h"
#include "export/SendButton.h"
#include "platform/AltDrag.h"
#include "platform/PaintInOnePiece.h"
#include "platform/PlatformText.h"
#include "platform/WorkArea.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <limits>
#include <cmath>

// Index i is the colour that pickColor(i) asks for and that key i+1 picks; the components are red,
// green and blue from 0 to 1.
const Toolbar::Swatch Toolbar::swatchTable[6] = {
    {"Red", 1.0, 0.16, 0.12},  {"Yellow", 1.0, 0.8, 0.0},   {"Green", 0.2, 0.78, 0.35},
    {"Blue", 0.04, 0.52, 1.0}, {"Black", 0.07, 0.07, 0.09}, {"White", 1.0, 1.0, 1.0},
};

namespace {
// The side of each tool icon, in pixels.
constexpr int iconPoints = 18;
// The fixed side of each square control; wrap() also counts it as the More button's width.
constexpr int controlSide = 30;
// The spacing between controls within a row; a separator and its two gaps make the joint that
// wrap() adds between groups.
constexpr int controlGap = 2;
constexpr int separatorWidth = 9;
// The spacing between rows, and between the bar and the panel below it.
constexpr int rowGap = 4;

// A tool's button: the icon symbol it is tinted from and its tip. The order of toolLooks is the
// order of the buttons.
struct ToolLook
{
    Tool tool;
    const char *symbol;
    const char *tip;
};
const std::array<ToolLook, 4> toolLooks{{
    {Tool::arrow, "arrow", "Arrow: drag on the canvas"},
    {Tool::text, "text", "Text: click where it goes, or press T"},
    {Tool::box, "box", "Box: ⌘-drag, or press R"},
    {Tool::redaction, "redaction", "Redact (pixelate): ⌥-drag, or press B"},
}};

// Indexed as Item::sizeNames, so sizeTip() can turn the short label into its long name.
const std::array<const char *, 4> longSizeNames{"Small", "Medium", "Large", "Extra large"};

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3, where floor(v + 0.5) alone would
// give -2.
double roundHalfAway(double v)
{
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

// Converts pixels to points at the widget's logical DPI: 12 pixels at 96 dpi is 9 points. A DPI of
// zero counts as 1, so there is no division by zero.
QFont pixelFont(QFont f, double pixels, QFont::Weight weight, const QWidget *on)
{
    f.setPointSizeF(pixels * 72.0 / std::max(1, on->logicalDpiY()));
    f.setWeight(weight);
    return f;
}

// A thin upright line between groups of controls.
class Separator : public QWidget
{
public:
    // The width is separatorWidth, which wrap() counts between groups; the line is drawn 1 pixel
    // wide at x = 4.
    explicit Separator(QWidget *parent) : QWidget(parent) { setFixedSize(separatorWidth, 18); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.18f);
        p.fillRect(QRectF(4, 0, 1, height()), line);
    }
};
} // namespace

// The order of place() and addSeparator() calls fixes the groups. Group 0 is the tools and
// add-shot, 1 the colours, 2 the size, 3 the font, 4 undo, redo and zoom, and 5 copy, save, drag
// and send. plan() names the groups by these indices.
Toolbar::Toolbar(QWidget *parent)
    : QWidget(parent), m_dragOut(new DragOutView), m_send(new SendButton), m_column(new QVBoxLayout(this)),
      m_sizeLabel(new QLabel(QStringLiteral("L"))), m_fontButton(new QToolButton), m_fontMenu(new QMenu(this)),
      m_undoButton(nullptr), m_redoButton(nullptr), m_zoomButton(new QToolButton), m_tips(new HoverTips(this))
{
    // One stop of the window's Tab chain, which hands the keyboard on to a control (see keys).
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    m_column->setSpacing(rowGap);
    m_column->setContentsMargins(14, 6, 14, 6);
    m_column->setSizeConstraint(QLayout::SetNoConstraint);
    // Opens group 0; place() always adds to the last group.
    m_groups.append(QList<QWidget *>());

    for (const ToolLook &look : toolLooks) {
        const Tool tool = look.tool;
        // Where the window manager moves windows with Alt+drag, the redaction is offered by its key.
        const char *tip = tool == Tool::redaction && AltDrag::taken() ? "Redact (pixelate): press B" : look.tip;
        // Kept by tool so that restyleToolButtons() can re-tint each button.
        m_toolButtons.insert(int(tool), iconButton(QLatin1String(look.symbol), QString::fromUtf8(tip),
                                                   [this, tool] { fire(ToolbarAction::pickTool(tool)); }));
    }
    iconButton(QStringLiteral("addshot"),
               QStringLiteral("Take another shot, on a page of its own  (⌘N, or your capture shortcut)"),
               [this] { fire(ToolbarAction::plain(ToolbarAction::addShot)); });
    addSeparator();

    for (int i = 0; i < 6; ++i) {
        auto *swatch = new SwatchButton;
        const Swatch &s = swatchTable[i];
        swatch->rgb = {s.r, s.g, s.b};
        // For example "Red  (1)": the number is the colour's key.
        const QString tip = QLatin1String(s.name) + QStringLiteral("  (%1)").arg(i + 1);
        swatch->setAccessibleName(QLatin1String(s.name));
        swatch->setAccessibleDescription(tip);
        connect(swatch, &QAbstractButton::clicked, this, [this, i] { fire(ToolbarAction::pickColor(i)); });
        takeKeys(swatch);
        m_swatches.append(swatch);
        place(swatch);
        addTip(swatch, [tip] { return tip; });
    }
    addSeparator();

    iconButton(QStringLiteral("minus"), QStringLiteral("Smaller  ([)"),
               [this] { fire(ToolbarAction::plain(ToolbarAction::smaller)); });
    m_sizeLabel->setFont(pixelFont(font(), 12, QFont::DemiBold, this));
    m_sizeLabel->setAlignment(Qt::AlignCenter);
    m_sizeLabel->setFixedWidth(24);
    place(m_sizeLabel);
    addTip(m_sizeLabel, [this] { return sizeTip(); });
    iconButton(QStringLiteral("plus"), QStringLiteral("Larger  (])"),
               [this] { fire(ToolbarAction::plain(ToolbarAction::larger)); });
    addSeparator();

    const QString fontTip = QStringLiteral("Font for text. Click to choose another");
    m_fontButton->setAutoRaise(true);
    takeKeys(m_fontButton);
    m_fontButton->setPopupMode(QToolButton::InstantPopup);
    m_fontButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_fontButton->setFont(pixelFont(font(), 12, QFont::Medium, this));
    m_fontButton->setFixedHeight(controlSide);
    m_fontButton->setMenu(m_fontMenu);
    m_fontButton->setAccessibleName(QStringLiteral("Font"));
    m_fontButton->setAccessibleDescription(fontTip);
    // The menu is rebuilt each time it is about to show, so it lists the fonts as they are then.
    m_fontMenu->installEventFilter(this);
    connect(m_fontMenu, &QMenu::aboutToShow, this, &Toolbar::rebuildFontMenu);
    place(m_fontButton);
    addTip(m_fontButton, [fontTip] { return fontTip; });
    addSeparator();

    // Kept so that update() can enable or disable them.
    m_undoButton = iconButton(QStringLiteral("undo"), QStringLiteral("Undo  (⌘Z)"),
                              [this] { fire(ToolbarAction::plain(ToolbarAction::undo)); });
    m_redoButton = iconButton(QStringLiteral("redo"), QStringLiteral("Redo  (⇧⌘Z)"),
                              [this] { fire(ToolbarAction::plain(ToolbarAction::redo)); });
    const QString zoomTip = PlatformText::words(QStringLiteral("Zoom. Click to fit everything  (⌘0). 100%: ⌘1"));
    m_zoomButton->setAutoRaise(true);
    takeKeys(m_zoomButton);
    m_zoomButton->setObjectName(QStringLiteral("zoom"));
    m_zoomButton->setText(QStringLiteral("100%"));
    m_zoomButton->setFont(pixelFont(font(), 11.5, QFont::Medium, this));
    m_zoomButton->setFixedSize(46, controlSide);
    m_zoomButton->setAccessibleDescription(zoomTip);
    connect(m_zoomButton, &QToolButton::clicked, this, [this] { fire(ToolbarAction::plain(ToolbarAction::fit)); });
    place(m_zoomButton);
    addTip(m_zoomButton, [zoomTip] { return zoomTip; });
    addSeparator();

    iconButton(QStringLiteral("copy"), QStringLiteral("Copy to clipboard  (Return)"),
               [this] { fire(ToolbarAction::plain(ToolbarAction::copy)); });
    iconButton(QStringLiteral("save"), QStringLiteral("Save to file  (⌘S)"),
               [this] { fire(ToolbarAction::plain(ToolbarAction::save)); });
    const QString dragTip = QStringLiteral("Drag from here to drop the picture into another app");
    m_dragOut->setAccessibleDescription(dragTip);
    place(m_dragOut);
    addTip(m_dragOut, [dragTip] { return dragTip; });
    place(m_send);
    takeKeys(m_send);
    addTip(m_send, [this] { return m_send->tip(); });

    // Not among the controls: it shows only while groups have given way.
    m_moreSeparator = new Separator(this);
    m_more = new QToolButton(this);
    m_more->setAutoRaise(true);
    takeKeys(m_more);
    m_more->setObjectName(QStringLiteral("more"));
    m_more->setText(QStringLiteral("\u2026"));
    m_more->setFont(pixelFont(font(), 16, QFont::DemiBold, this));
    m_more->setFixedSize(controlSide, controlSide);
    m_more->setAccessibleName(QStringLiteral("More"));
    m_more->setAccessibleDescription(QStringLiteral("More controls"));
    // Pressed by a key (it has the keyboard), the panel opens with the keyboard in it.
    connect(m_more, &QToolButton::clicked, this, [this] { openOverflow(m_more->hasFocus()); });
    // Registered with the tips directly rather than through addTip(), so it is not among
    // controls().
    m_tips->add(m_more, [] { return QStringLiteral("More controls"); });
    m_overflow = new OverflowPanel(this);
    watchKeyboard();
    m_overflowColumn = new QVBoxLayout(m_overflow);
    m_overflowColumn->setSpacing(rowGap);
    m_overflowColumn->setContentsMargins(14, 6, 14, 6);
    m_overflowColumn->setSizeConstraint(QLayout::SetNoConstraint);

    // Starts with no tool armed. arrange() builds the rows, and the bar takes the column's size.
    restyleToolButtons(std::nullopt);
    arrange();
    resize(m_column->sizeHint());
}

Toolbar::~Toolbar() = default;

// Makes an icon button in the current group with its tip. The words shown by PlatformText serve as
// accessible name, description and tip alike.
QToolButton *Toolbar::iconButton(const QString &symbol, const QString &tip, std::function<void()> run)
{
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    takeKeys(button);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(iconPoints, iconPoints));
    button->setIcon(ToolbarIcons::tinted(symbol, palette().color(QPalette::WindowText), iconPoints));
    button->setObjectName(symbol);
    button->setFixedSize(controlSide, controlSide);
    const QString text = PlatformText::words(tip);
    button->setAccessibleName(text);
    button->setAccessibleDescription(text);
    connect(button, &QToolButton::clicked, this, std::move(run));
    place(button);
    addTip(button, [text] { return text; });
    return button;
}

// Reparents the control to the bar and adds it to the group that is open now.
void Toolbar::place(QWidget *control)
{
    control->setParent(this);
    m_groups.last().append(control);
}

// A separator is added as a new group opens, so m_separators[g - 1] is the one before group g.
void Toolbar::addSeparator()
{
    m_separators.append(new Separator(this));
    m_groups.append(QList<QWidget *>());
}

// Each control's size hint is clamped between its minimum and maximum width, and a gap goes
// between neighbours. Group 2 gives 30 + 24 + 30 + 2 × 2 = 88.
int Toolbar::groupWidth(int group) const
{
    int w = 0;
    for (const QWidget *c : m_groups[group])
        w += std::clamp(c->sizeHint().width(), c->minimumWidth(), c->maximumWidth());
    return w + controlGap * int(std::max<qsizetype>(m_groups[group].size() - 1, 0));
}

QList<QList<int>> Toolbar::wrap(const QList<int> &groups, bool more, int room) const
{
    // Whole groups go on a row while it stays within the room; a row holds one group at least.
    if (room <= 0)
        room = m_room;
    // 28 is the column's left and right margins (14 each). With no room at all, every group fits
    // on one row.
    const int inner = room > 0 ? room - 28 : std::numeric_limits<int>::max();
    const int joint = controlGap + separatorWidth + controlGap;
    QList<QList<int>> rows;
    int used = 0;
    for (const int g : groups) {
        const int w = groupWidth(g);
        // With an inner width of 200, groups of 120 and 88 make two rows, since 120 + 13 + 88 =
        // 221 > 200.
        if (rows.isEmpty() || used + joint + w > inner) {
            rows.append(QList<int>{g});
            used = w;
        } else {
            rows.last().append(g);
            used += joint + w;
        }
    }
    // The More button ends the last row, after a separator, or starts a row of its own.
    if (more && !rows.isEmpty() && used + joint + controlSide > inner)
        rows.append(QList<int>());
    return rows;
}

// Tries every group with no More button first. If the row limit is exceeded, it removes groups one
// at a time in the order below and wraps again with More, stopping as soon as the rows fit. Group
// 0 is never spilled; if the rows still don't fit, all five other groups have spilled.
Toolbar::Plan Toolbar::plan() const
{
    QList<int> kept;
    for (int g = 0; g < m_groups.size(); ++g)
        kept.append(g);
    Plan p{wrap(kept, false), {}};
    if (m_maxRows <= 0 || p.rows.size() <= m_maxRows)
        return p;
    // The groups that give way first: the font, the size, undo, redo and zoom, copy and send (all
    // of them have keys), then the colours.
    static const int givingWay[] = {3, 2, 4, 5, 1};
    for (const int g : givingWay) {
        // Skips an index beyond the groups that exist.
        if (g >= m_groups.size())
            continue;
        kept.removeOne(g);
        p.spilled.append(g);
        p.rows = wrap(kept, true);
        if (p.rows.size() <= m_maxRows)
            break;
    }
    // Sorted so that the panel shows the spilled groups in the bar's own order.
    std::sort(p.spilled.begin(), p.spilled.end());
    return p;
}

// Rebuilds the row layouts of a column from scratch. Deleting the taken layout items removes them
// from the row. put() reparents a control to the column's owner, which is how a control moves
// between the bar and the panel.
void Toolbar::fill(QVBoxLayout *column, QList<QHBoxLayout *> &rows, const QList<QList<int>> &groups, bool more)
{
    for (QHBoxLayout *row : std::as_const(rows)) {
        while (row->count() > 0)
            delete row->takeAt(0);
        column->removeItem(row);
        delete row;
    }
    rows.clear();
    QWidget *owner = column->parentWidget();
    const auto put = [owner](QHBoxLayout *row, QWidget *w, bool shown) {
        if (w->parentWidget() != owner)
            w->setParent(owner);
        row->addWidget(w);
        w->setVisible(shown);
    };
    for (qsizetype r = 0; r < groups.size(); ++r) {
        auto *row = new QHBoxLayout;
        row->setSpacing(controlGap);
        row->setContentsMargins(0, 0, 0, 0);
        for (qsizetype i = 0; i < groups[r].size(); ++i) {
            const int g = groups[r][i];
            // A separator at the start of a row separates nothing.
            if (g > 0)
                put(row, m_separators[g - 1], i > 0);
            for (QWidget *c : std::as_const(m_groups[g]))
                put(row, c, true);
        }
        if (more && r == groups.size() - 1) {
            // Hidden when More stands on a row of its own.
            put(row, m_moreSeparator, !groups[r].isEmpty());
            put(row, m_more, true);
        }
        column->addLayout(row);
        column->setAlignment(row, Qt::AlignHCenter);
        rows.append(row);
    }
}

void Toolbar::arrange()
{
    const Plan p = plan();
    // Nothing changes while the plan holds; the first call always builds, since there are no rows
    // yet.
    if (p == m_plan && !m_rows.isEmpty())
        return;
    m_plan = p;
    const bool spilled = !p.spilled.isEmpty();
    fill(m_column, m_rows, p.rows, spilled);
    if (!spilled) {
        m_more->hide();
        m_moreSeparator->hide();
        m_overflow->hide();
    }
    // The panel holds the groups that gave way (laid out in rows as it opens), with their tips
    // as the toolkit shows them: the bar's tips are for the bar's own controls.
    fill(m_overflowColumn, m_overflowRows, wrap(p.spilled, false), false);
    // Spilled controls get the toolkit tooltip carrying the HoverTips text; controls in the bar
    // have it cleared so that only the bar's tips show.
    for (const int g : p.spilled)
        for (QWidget *c : std::as_const(m_groups[g]))
            c->setToolTip(m_tips->textFor(c).value_or(QString()));
    for (const QList<int> &row : p.rows)
        for (const int g : row)
            for (QWidget *c : std::as_const(m_groups[g]))
                c->setToolTip(QString());
    m_overflowColumn->invalidate();
    m_overflow->resize(m_overflowColumn->sizeHint());
    // An open panel whose groups changed with the bar (its window resized) stays open by the bar;
    // the control that had the keyboard keeps it while it is still in the panel.
    if (spilled && m_overflow->isVisible()) {
        m_overflow->move(overflowPlace());
        if (m_panelStop && !keyStops(true).contains(m_panelStop)) {
            m_panelStop = nullptr;
            m_overflow->tip()->hide();
        } else if (m_panelStop) {
            showPanelTip(m_panelStop);
        }
        m_overflow->update();
    }
}

QWidget *Toolbar::overflow() const
{
    return m_overflow;
}

// The registered controls that the panel holds now.
QList<QWidget *> Toolbar::overflowControls() const
{
    QList<QWidget *> out;
    for (QWidget *c : m_controls)
        if (c->parentWidget() == m_overflow)
            out.append(c);
    return out;
}

void Toolbar::openOverflow(bool keyboard)
{
    // Without spilled groups there is nothing to open.
    if (m_plan.spilled.isEmpty())
        return;
    // Copies the bar's palette before showing, so the panel is drawn in the bar's colours.
    m_overflow->setPalette(palette());
    const QPoint at = overflowPlace();
    m_overflow->move(at);
    m_overflow->show();
    if (keyboard)
        focusStop(true, 0, Qt::TabFocusReason);
}

QPoint Toolbar::overflowPlace()
{
    // The bar's rectangle in global coordinates.
    const QRect bar(mapToGlobal(QPoint()), size());
    const QWidget *top = window();
    QScreen *screen = top->screen();
    QRect free = WorkArea::of(screen);
    // With no work area known, the window's own rectangle bounds the panel.
    if (free.isEmpty())
        free = QRect(top->mapToGlobal(QPoint()), top->size());
    // As few rows as the free part of the screen is wide.
    constexpr int edge = 4;
    const QList<QList<int>> rows = wrap(m_plan.spilled, false, free.width() - 2 * edge);
    fill(m_overflowColumn, m_overflowRows, rows, false);
    m_overflowColumn->invalidate();
    m_overflow->resize(m_overflowColumn->sizeHint());
    const int w = m_overflow->width(), h = m_overflow->height();
    const QRect room = free.adjusted(edge, edge, -edge, -edge);
    // Centred under the bar and kept within the room. The max() keeps the bounds in order when the
    // panel is wider than the room, and it then starts at the left edge. A bar centred at 500 and
    // a panel 300 wide give x = 350.
    const int x = std::clamp(bar.center().x() - w / 2, room.left(), std::max(room.left(), room.right() + 1 - w));
    // The canvas shows the shot and its comments above the bar: the panel goes below the bar,
    // or over it and the margin below it, where the screen has room, else above the bar.
    int y = bar.bottom() + 1 + rowGap;
    // Too low for the screen: the panel moves up to cover the bar.
    if (y + h > room.bottom() + 1)
        y = bar.top();
    if (y + h > room.bottom() + 1)
        y = std::max(room.top(), std::min(bar.top() - rowGap - h, room.bottom() + 1 - h));
    return {x, y};
}

void Toolbar::invalidateRows()
{
    // A box layout keeps its size until told; the rows are told before the column asks them.
    for (QHBoxLayout *row : std::as_const(m_rows))
        row->invalidate();
    m_column->invalidate();
}

// Does nothing for the same room and row limit. The bar is refitted only when the plan changed;
// otherwise its size still holds.
void Toolbar::setRoom(int width, int rows)
{
    if (width == m_room && rows == m_maxRows)
        return;
    m_room = width;
    m_maxRows = rows;
    const Plan before = m_plan;
    arrange();
    if (!(m_plan == before))
        fitWidth();
}

int Toolbar::rowCount() const
{
    return int(m_rows.size());
}

// Each registered control gets a hover tip and joins controls().
void Toolbar::addTip(QWidget *control, std::function<QString()> text)
{
    m_controls.append(control);
    m_tips->add(control, std::move(text));
}

void Toolbar::fire(const ToolbarAction &action)
{
    // Without an onAction handler, the action is dropped.
    if (onAction)
        onAction(action);
}

QList<QWidget *> Toolbar::controls() const
{
    return m_controls;
}

QString Toolbar::sizeTip() const
{
    const QString label = m_sizeLabel->text();
    QString name = label;
    // The label is matched against Item::sizeNames and takes the long name at the same index; a
    // label that matches none is shown as it is.
    for (size_t i = 0; i < Item::sizeNames.size(); ++i)
        if (label == QLatin1String(Item::sizeNames[i]))
            name = QLatin1String(longSizeNames[i]);
    return QStringLiteral("Size of arrows and text: ") + name + QStringLiteral("  ([ and ] change it)");
}

QString Toolbar::zoomText(double zoom)
{
    // A zoom of 1.235 gives 123.5, which rounds to "124%"; 0.5 gives "50%".
    return QString::number(qint64(roundHalfAway(zoom * 100))) + u'%';
}

void Toolbar::restyleToolButtons(std::optional<Tool> armed)
{
    const QColor label = palette().color(QPalette::WindowText);
    for (const ToolLook &look : toolLooks) {
        // The armed tool is tinted with the accent colour and the others with the window's text
        // colour; no tool is armed when armed is empty.
        const bool isArmed = armed == look.tool;
        m_toolButtons.value(int(look.tool))
            ->setIcon(ToolbarIcons::tinted(QLatin1String(look.symbol), isArmed ? Prefs::accentColor() : label, iconPoints));
    }
}

void Toolbar::setFamily(const QString &fontName)
{
    // Loaded at 12 points. The shown name is the family the font resolved to; when loading fails,
    // it is the name as given.
    const std::optional<QFont> f = Prefs::loadFont(fontName, 12);
    m_family = f ? FontPanel::shownFamily(QFontInfo(*f).family()) : fontName;
    m_fontButton->setText(m_family);
}

void Toolbar::update(int color, int size, const QString &font, std::optional<Tool> armed, bool canUndo, bool canRedo,
                     double zoom)
{
    const QString zoomShown = zoomText(zoom);
    // The send button's width is part of the snapshot, so a change in its size hint also leads to
    // a refit. An equal snapshot returns at once.
    const Shown next{color, size, font, armed, canUndo, canRedo, zoomShown, double(m_send->sizeHint().width())};
    if (m_shown && *m_shown == next)
        return;
    const std::optional<Shown> old = m_shown;
    m_shown = next;
    // Counts the updates that got past the check for an unchanged snapshot.
    ++appliedUpdates;

    for (int i = 0; i < m_swatches.size(); ++i) {
        m_swatches[i]->isChosen = i == color;
        m_swatches[i]->update();
    }
    // Clamped to 0–3 so the size always indexes Item::sizeNames.
    m_sizeLabel->setText(QLatin1String(Item::sizeNames[std::clamp(size, 0, 3)]));
    if (!old || old->armed != armed)
        restyleToolButtons(armed);
    m_undoButton->setEnabled(canUndo);
    m_redoButton->setEnabled(canRedo);
    m_zoomButton->setText(zoomShown);
    // An empty family name means setFamily() has not yet run.
    if (!old || old->font != font || m_family.isEmpty())
        setFamily(font);
    fitWidth();
}

void Toolbar::fitWidth()
{
    // The texts that set a one-row bar's width: the zoom, the font name, the size label and the
    // send button's width.
    const QStringList key{m_shown ? m_shown->zoom : QString(), m_family, m_sizeLabel->text(),
                          QString::number(m_shown ? m_shown->sendWidth : 0)};
    QSize fitting;
    const bool oneRow = m_rows.size() == 1 && m_plan.spilled.isEmpty();
    // Only a single row with nothing spilled uses the cache; otherwise the rows are invalidated
    // and measured.
    if (const auto it = m_fittings.constFind(key); oneRow && it != m_fittings.constEnd()) {
        fitting = *it;
    } else {
        invalidateRows();
        fitting = m_column->sizeHint();
    }
    // The cache holds the sizes of the one-row bar; a wrapped bar is measured each time.
    if (oneRow) {
        // Once it holds more than 200 entries, the cache is emptied rather than trimmed.
        if (m_fittings.size() > 200)
            m_fittings.clear();
        m_fittings.insert(key, fitting);
    }
    if (fitting == size())
        return;
    const double centre = x() + width() / 2.0;
    // Keeps the bar's centre where it was: a centre of 400 and a new width of 320 give x = 240.
    setGeometry(int(roundHalfAway(centre - fitting.width() / 2.0)), y(), fitting.width(), fitting.height());
}

bool Toolbar::event(QEvent *event)
{
    // The base class handles the event first; the cached sizes are cleared only after it.
    const bool done = QWidget::event(event);
    // In another window or style the controls measure differently: sizes kept from before no
    // longer hold.
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::StyleChange:
    case QEvent::Show:
        m_fittings.clear();
        invalidateRows();
        // Before the first update() there is nothing shown to fit.
        if (m_shown)
            fitWidth();
        break;
    default:
        break;
    }
    return done;
}

void Toolbar::updateTip(std::optional<QPointF> point)
{
    m_tips->update(point);
}

void Toolbar::hoverNow(QWidget *control)
{
    m_tips->hoverNow(control);
}

std::optional<std::pair<QString, QRect>> Toolbar::shownTip() const
{
    return m_tips->shown();
}

void Toolbar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The bar is drawn as a pill at 0.86 opacity, with a key ring around the stop among
    // keyStops(false) that has the keyboard.
    paintPill(p, QRectF(rect()), palette(), 0.86);
    // While the panel is open the keyboard is in the panel, whatever the window's focus.
    if (m_overflow->isVisible())
        return;
    for (QWidget *c : keyStops(false))
        if (c->hasFocus())
            paintKeyRing(p, c);
}

void Toolbar::paintPill(QPainter &p, const QRectF &rect, const QPalette &palette, double glassAlpha)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-pixel outline lies on whole pixels.
    const QRectF pill = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    // Half the height, so a low bar has fully round ends; the radius is capped at 20.5 for taller
    // bars.
    const double radius = std::min(pill.height() / 2, 20.5);
    path.addRoundedRect(pill, radius, radius);
    QColor glass = palette.color(QPalette::Window);
    glass.setAlphaF(float(glassAlpha));
    QColor edge = palette.color(QPalette::WindowText);
    edge.setAlphaF(0.14f);
    // A wide pill and its outline: drawn in one piece (see PaintInOnePiece).
    PaintInOnePiece::run([&] {
        if (glassAlpha >= 1)
            p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillPath(path, glass);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.strokePath(path, QPen(edge, 1));
    });
    p.restore();
}

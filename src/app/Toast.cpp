#include "Toast.h"

#include "ChromeViews.h"
#include "SelfCheckFlag.h"
#include "platform/Compositing.h"
#include "platform/DisplaySync.h"
#include "platform/PointerPosition.h"
#include "platform/WorkArea.h"

#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QTextLayout>
#include <QGuiApplication>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
// The room a capsule leaves around its text: 13 pt on either side (as GlassLabel does on one line)
// and, on more lines, 6 pt above and below.
constexpr int sidePadding = 13;
constexpr int linePadding = 6;
// The radius of a capsule's ends on one line (half its 28 pt), and of its corners on more.
constexpr int cornerRadius = 14;

QPointer<QWidget> &slot()
{
    static QPointer<QWidget> panel;
    return panel;
}

// The panels shown and not yet taken down.
QList<QPointer<QWidget>> &shownPanels()
{
    static QList<QPointer<QWidget>> panels;
    return panels;
}

void show(QWidget *panel, double seconds);

// The icon a toast's window carries: a capsule is never shown with its icon, and the
// application's own (256 pixels a side) would be sent to the X server with every toast, a
// quarter of a megabyte a busy server takes its time to read while the main thread waits to
// write it. A small transparent one is all the window has.
const QIcon &panelIcon()
{
    static const QIcon icon = [] {
        QPixmap blank(16, 16);
        blank.fill(Qt::transparent);
        return QIcon(blank);
    }();
    return icon;
}

// A top-level panel that shows without activating and lets every click through.
QWidget *makePanel(const QRect &frame)
{
    Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput
                            | Qt::NoDropShadowWindowHint;
    // A self-check's toast is an ordinary window kept from the window manager rather than a tool
    // tip: the toolkit raises a tool tip as it shows it.
    flags |= SelfCheckFlag::isSet() ? Qt::Window | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnBottomHint
                                    : Qt::ToolTip | Qt::WindowStaysOnTopHint;
    auto *panel = new QWidget(nullptr, flags);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    panel->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowIcon(panelIcon());
    panel->setGeometry(frame);
    return panel;
}

// Lays the capsule's text out on as many lines as it takes to be no wider than room, nor (cut
// short visibly) higher.
void wrapInto(GlassLabel *capsule, const QString &text, const QSize &room)
{
    QLabel *label = capsule->label();
    const QFontMetrics metrics(label->font());
    const int across = room.width() - 2 * sidePadding;
    const int most = std::max(1, (room.height() - 2 * linePadding) / std::max(1, metrics.lineSpacing()));
    label->setText(Toast::wrapped(text, label->font(), across, most).join(u'\n'));
    label->adjustSize();
    capsule->resize(label->width() + 2 * sidePadding, std::max(28, label->height() + 2 * linePadding));
}
} // namespace

namespace Toast {

QPoint placement(const QPoint &p, const QSize &size, const QRect &v)
{
    int x = p.x() - size.width() / 2;
    int y = p.y() - 18 - size.height();
    if (v.isNull())
        return QPoint(x, y);
    const int left = v.left(), right = v.left() + v.width(), top = v.top(), bottom = v.top() + v.height();
    x = std::max(x, left + 8);
    x = std::min(x, std::max(right - size.width() - 8, left + 8));
    // A pointer over a panel at the bottom: the capsule stays above the panel.
    y = std::min(y, bottom - size.height() - 8);
    y = std::max(y, top + 8);
    return QPoint(x, y);
}

QStringList wrapped(const QString &text, const QFont &font, int width, int maxLines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    for (QString &line : lines) {
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
    }
    if (maxLines >= 1 && lines.size() > maxLines) {
        QString last = lines.at(maxLines - 1) + QStringLiteral(" ") + lines.at(maxLines);
        lines.resize(maxLines);
        // The cut shows: the last line ends in an ellipsis.
        lines.last() = QFontMetrics(font).elidedText(last + QStringLiteral("…"), Qt::ElideRight, std::max(width, 1));
    }
    return lines;
}

QRegion capsuleMask(const QSize &size)
{
    const int w = size.width(), h = size.height();
    if (w <= 0 || h <= 0)
        return {};
    // Round ends on one line, corners as round as those on more.
    const int r = std::min({w / 2, h / 2, cornerRadius});
    QRegion region = QRegion(QRect(r, 0, w - 2 * r, h)) + QRegion(QRect(0, r, w, h - 2 * r));
    for (const QPoint &corner : {QPoint(0, 0), QPoint(w - 2 * r, 0), QPoint(0, h - 2 * r), QPoint(w - 2 * r, h - 2 * r)})
        region += QRegion(QRect(corner, QSize(2 * r, 2 * r)), QRegion::Ellipse);
    return region;
}

QWidget *current()
{
    return slot().data();
}

bool dismiss()
{
    // The newest, shown or still waiting for the server, and any shown before it that is still up.
    QList<QPointer<QWidget>> panels = std::exchange(shownPanels(), {});
    panels << slot();
    slot().clear();
    bool visible = false;
    for (const QPointer<QWidget> &panel : std::as_const(panels)) {
        if (!panel)
            continue;
        if (!panel->isVisible()) {
            panel->close();
            continue;
        }
        visible = true;
        // Taken down once the display server answers, as toasts are shown.
        DisplaySync::whenServerAnswers(panel, [panel] {
            panel->hide();
            panel->close();
        });
    }
    return visible;
}

} // namespace Toast

void toast(const QString &text, double seconds)
{
    // One not shown yet (the server did not answer) simply goes; one shown goes as this shows.
    if (QWidget *old = slot().data(); old && !old->isVisible())
        old->close();
    slot().clear();

    QWidget *panel = makePanel(QRect());
    auto *capsule = new GlassLabel(QRect(), panel);
    capsule->label()->setTextFormat(Qt::PlainText);
    capsule->setText(text);

    const QPoint pointer = PointerPosition::global().toPoint();
    QScreen *screen = QGuiApplication::screenAt(pointer);
    const QRect visible = WorkArea::of(screen);
    if (!visible.isEmpty() && capsule->width() > visible.width() - 16)
        wrapInto(capsule, text, visible.size() - QSize(16, 16));
    const QSize size = capsule->size();
    panel->setGeometry(QRect(Toast::placement(pointer, size, visible), size));
    // Without a compositing manager the transparent corners would show black.
    if (!Compositing::isActive())
        panel->setMask(Toast::capsuleMask(size));
    slot() = panel;
    // Shown (and the one before taken down) once the display server answers: the toolkit waits
    // for the server as it makes, shows and hides a window, and one another program holds would
    // hold this thread as long. The toast's time runs from then.
    DisplaySync::whenServerAnswers(panel, [panel, seconds] { show(panel, seconds); });
}

namespace {
void show(QWidget *panel, double seconds)
{
    // One dismissed, or followed by another, while it waited for the server is not shown.
    if (slot().data() != panel)
        return;
    for (const QPointer<QWidget> &other : std::exchange(shownPanels(), {})) {
        if (other && other != panel) {
            other->hide();
            other->close();
        }
    }
    if (SelfCheckFlag::isSet()) {
        // A self-check's toast is drawn but covers nothing of the user's: no window manager
        // stacks a window that bypasses it, and mapping one leaves it where it stands among the
        // root's windows, so it goes to the bottom before it is mapped.
        panel->winId();
        panel->lower();
    }
    panel->show();
    shownPanels() << QPointer<QWidget>(panel);

    QPointer<QWidget> guard(panel);
    QTimer::singleShot(int(seconds * 1000), panel, [guard] {
        if (!guard)
            return;
        auto *fade = new QPropertyAnimation(guard.data(), "windowOpacity", guard.data());
        fade->setDuration(250);
        fade->setStartValue(guard->windowOpacity());
        fade->setEndValue(0.0);
        QObject::connect(fade, &QPropertyAnimation::finished, guard.data(), [guard] {
            if (!guard)
                return;
            if (slot().data() == guard.data())
                slot().clear();
            guard->close();
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}
} // namespace

#include "TrayGlyph.h"

#include "platform/WorkerPriority.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QWidget>
#include <QWindow>

namespace {
QColor schemeColour()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Window);
}

// The native window Qt shows the icon in (inside the tray), or 0 while there is none.
quint32 iconWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QSystemTrayIconSys") && w->testAttribute(Qt::WA_WState_Created))
            return quint32(w->winId());
    return 0;
}

// Our windows that show, but for the icon's own: their pixels are not the panel's.
QList<quint32> ownWindows(quint32 icon)
{
    QList<quint32> out;
    for (QWindow *w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && w->handle() && quint32(w->winId()) != icon)
            out << quint32(w->winId());
    return out;
}
} // namespace

TrayGlyph::TrayGlyph(QSystemTrayIcon *icon, std::function<QIcon(const QColor &)> draw)
    : QObject(icon), m_icon(icon), m_draw(std::move(draw))
{
    m_timer.setInterval(pollMs);
    connect(&m_timer, &QTimer::timeout, this, &TrayGlyph::poll);
    m_timer.start();
    // A colour at once (the icon is shown with one); the panel's once the first look is in.
    show(choose(std::nullopt, std::nullopt, schemeColour()));
    look();
}

QColor TrayGlyph::choose(const std::optional<QColor> &symbolic, const std::optional<QColor> &panel,
                         const QColor &scheme)
{
    if (symbolic)
        return *symbolic;
    return TrayLook::glyphOn(panel ? *panel : scheme);
}

void TrayGlyph::look()
{
    ask(true);
}

void TrayGlyph::poll()
{
    if (!m_icon->isVisible())
        return;
    ask(m_lookAgain || ++m_polls >= lookEveryPolls);
}

void TrayGlyph::ask(bool look)
{
    if (m_asking) {
        m_pendingLook = m_pendingLook || look;
        return;
    }
    m_asking = true;
    m_pendingLook = false;
    if (look)
        m_lookAgain = false;
    const quint32 icon = iconWindow();
    const QList<quint32> own = ownWindows(icon);
    static QThreadPool *looker = WorkerPriority::processPool("tray look", 1, WorkerPriority::AtExit::drop);
    looker->start([self = QPointer<TrayGlyph>(this), icon, own, last = m_seenAt, look] {
        const TrayLook::Seen seen = TrayLook::see(icon, own, last, look);
        QMetaObject::invokeMethod(
            qApp,
            [self, seen] {
                if (self)
                    self->answer(seen);
            },
            Qt::QueuedConnection);
    });
}

void TrayGlyph::answer(const TrayLook::Seen &seen)
{
    m_asking = false;
    m_seenAt = seen.icon;
    if (seen.looked) {
        m_polls = 0;
        // Over our own window the panel is not seen: the colour stays until the panel shows.
        if (seen.oursOver && !seen.symbolic)
            m_lookAgain = true;
        else
            show(choose(seen.symbolic, seen.panel, schemeColour()));
        emit looked();
    }
    if (m_pendingLook)
        ask(true);
}

void TrayGlyph::show(const QColor &colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    m_icon->setIcon(m_draw(colour));
}

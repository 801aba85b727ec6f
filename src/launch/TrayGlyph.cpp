#include "TrayGlyph.h"

#include "platform/TrayLook.h"

#include <QApplication>
#include <QPalette>
#include <QSystemTrayIcon>

TrayGlyph::TrayGlyph(QSystemTrayIcon *icon, std::function<QIcon(const QColor &)> draw)
    : QObject(icon), m_icon(icon), m_draw(std::move(draw))
{
    m_timer.setInterval(pollMs);
    connect(&m_timer, &QTimer::timeout, this, &TrayGlyph::poll);
    m_timer.start();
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
    m_seenAt = m_icon->geometry();
    m_polls = 0;
    const std::optional<QColor> panel = m_seenAt.isEmpty() ? std::nullopt : TrayLook::panelColour(m_seenAt);
    const QColor wanted =
        choose(TrayLook::symbolicColour(), panel, QApplication::palette().color(QPalette::Active, QPalette::Window));
    if (wanted == m_colour)
        return;
    m_colour = wanted;
    m_icon->setIcon(m_draw(wanted));
}

void TrayGlyph::poll()
{
    if (!m_icon->isVisible())
        return;
    if (m_icon->geometry() != m_seenAt || ++m_polls >= lookEveryPolls)
        look();
}

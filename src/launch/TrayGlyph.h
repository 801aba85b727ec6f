#pragma once
#include <QColor>
#include <QIcon>
#include <QObject>
#include <QRect>
#include <QTimer>

#include <functional>
#include <optional>

class QSystemTrayIcon;

// Keeps the tray icon's glyph in a colour that reads on the panel showing it: the colour the
// tray gives symbolic icons when it names one; else light on a dark panel and dark on a light
// one; else, with no panel to look at (a status-notifier host draws the icon itself), after the
// desktop's colour scheme. Looks again when the icon moves (a tray that started, restarted or
// moved) and every half minute (a panel or a colour scheme that changed in place). Main thread
// only.
class TrayGlyph : public QObject
{
    Q_OBJECT
public:
    // draw gives the icon in a glyph colour; the icon takes it now and whenever the colour changes.
    TrayGlyph(QSystemTrayIcon *icon, std::function<QIcon(const QColor &)> draw);

    QColor colour() const { return m_colour; }
    // Looks at the panel now and redraws the icon when its colour changes.
    void look();

    // The rule: the tray's symbolic colour, else the one that reads on the panel, else on the
    // desktop's window colour.
    static QColor choose(const std::optional<QColor> &symbolic, const std::optional<QColor> &panel,
                         const QColor &scheme);

    static constexpr int pollMs = 1500;
    static constexpr int lookEveryPolls = 20;

private:
    void poll();

    QSystemTrayIcon *m_icon;
    std::function<QIcon(const QColor &)> m_draw;
    QTimer m_timer;
    QRect m_seenAt;
    int m_polls = 0;
    QColor m_colour;
};

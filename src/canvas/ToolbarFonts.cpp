// The toolbar's font pull-down: recent and suggested fonts, "Other Fonts…", and the capture
// shortcuts answered while it is open.
#include "app/MenuKeyEquivalents.h"
#include "app/PreferenceReaders.h"
#include "canvas/FontPanel.h"
#include "canvas/Toolbar.h"
#include "export/SendButton.h"
#include "platform/KeyTable.h"

#include <QFontInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QSet>

namespace {
// The face a name loads as, so that two names of one face are offered once.
QString faceOf(const QFont &f)
{
    const QFontInfo info(f);
    return info.family() + u'/' + info.styleName() + u'/' + QString::number(info.weight()) + u'/'
        + QString::number(int(info.style()));
}
} // namespace

const QStringList &Toolbar::moreFonts()
{
    static const QStringList names{
        QStringLiteral("Menlo-Bold"),       QStringLiteral("SFMono-Bold"),     QStringLiteral("HelveticaNeue-Bold"),
        QStringLiteral("AvenirNext-Bold"),  QStringLiteral("Georgia-Bold"),    QStringLiteral("MarkerFelt-Wide"),
        QStringLiteral("ChalkboardSE-Bold"), QStringLiteral("DejaVuSans-Bold"), QStringLiteral("DejaVuSerif-Bold"),
    };
    return names;
}

void Toolbar::rebuildFontMenu()
{
    // Each opening rebuilds the menu from scratch, so the items of the last opening and their
    // connections to fire go first.
    m_fontMenu->clear();
    // One set for both sections: a face already offered under Recent is not offered again under
    // More.
    QSet<QString> faces;
    const auto offered = [&](const QString &name) -> std::optional<QFont> {
        // A name yields nothing when it fails to load at 13 points or when its face is already in
        // the set; if two names load the same face, only the first is offered.
        const std::optional<QFont> f = Prefs::loadFont(name, 13);
        if (!f || faces.contains(faceOf(*f)))
            return std::nullopt;
        faces.insert(faceOf(*f));
        return f;
    };
    const auto section = [&](const QString &title, const QStringList &names) {
        QList<std::pair<QString, QFont>> items;
        for (const QString &name : names)
            if (const auto f = offered(name))
                items.append({name, *f});
        // A section where no name loads gets no header at all.
        if (items.isEmpty())
            return;
        // A header: a disabled item, which every style shows (not all draw section titles).
        m_fontMenu->addAction(title)->setEnabled(false);
        for (const auto &[name, face] : std::as_const(items)) {
            const QFontInfo info(face);
            const QString style = info.styleName();
            const QString family = FontPanel::shownFamily(info.family());
            QAction *item = m_fontMenu->addAction(style.isEmpty() ? family : family + u' ' + style);
            item->setFont(face);
            item->setData(name);
            const QString picked = name;
            connect(item, &QAction::triggered, this, [this, picked] { fire(ToolbarAction::pickFont(picked)); });
        }
    };
    // Recent comes first, so a recent font that is also suggested is listed under Recent.
    const QStringList recent = Prefs::recentFonts();
    section(QStringLiteral("Recent"), recent);
    QStringList more;
    // Names already recent, or that fail to load at 12 points, never reach the More section; the
    // face check in section still applies to the rest.
    for (const QString &name : moreFonts())
        if (!recent.contains(name) && Prefs::loadFont(name, 12))
            more.append(name);
    section(QStringLiteral("More"), more);
    // The separator and Other Fonts are added even when both sections are empty, and the menu then
    // holds only those.
    m_fontMenu->addSeparator();
    m_fontMenu->addAction(QStringLiteral("Other Fonts…"), this,
                          [this] { fire(ToolbarAction::plain(ToolbarAction::otherFont)); });
}

bool Toolbar::fontMenuKey(const QKeyEvent *key)
{
    // A capture shortcut still works while the menu has the keyboard.
    const std::optional<int> code = KeyTable::fromQtKey(key->key(), key->modifiers());
    // A key the table cannot map, or a modifier pressed alone, is never matched and goes on to the
    // menu.
    if (!code || key->key() == Qt::Key_Control || key->key() == Qt::Key_Shift || key->key() == Qt::Key_Alt
        || key->key() == Qt::Key_Meta)
        return false;
    QAction *item = matchKeyEquivalent(m_fontMenu, *code, KeyTable::flagsFromQt(key->modifiers()),
                                       SendButton::shortcutKeyHook);
    if (!item)
        return false;
    // The menu closes before the item runs; true tells eventFilter to swallow the key.
    m_fontMenu->close();
    item->trigger();
    return true;
}

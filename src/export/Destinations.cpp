/*
 * Lists and names the places Ctrl+Return can send the picture. The choices are the suggested
 * applications, given as rows of alternative ids, and the extra ids the user added. Each
 * Destination gets a title and an icon, and the application registry and looks decide what counts
 * as installed. choose() and chooseOther() write the choice to preferences and then signal the
 * change.
 */
#include "export/Destinations.h"

#include "export/DestinationChanges.h"
#include "export/DestinationSymbols.h"
#include "platform/AppLooks.h"
#include "platform/AppRegistry.h"
#include "platform/Preferences.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QPalette>
#include <QSet>

namespace Destinations {
namespace {
const QString sendTo = QStringLiteral("send.to");
const QString extraApps = QStringLiteral("send.extraApps");

bool sameId(const QString &a, const QString &b)
{
    // For example, "Alacritty" matches "alacritty".
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QColor labelColor()
{
    return QGuiApplication::palette().color(QPalette::WindowText);
}
} // namespace

const QList<QStringList> &suggestedRows()
{
    // Each row holds alternative ids for one application; listedApps keeps at most one per row.
    static const QList<QStringList> rows{
        {QStringLiteral("org.gnome.Terminal"), QStringLiteral("org.gnome.Console"), QStringLiteral("org.kde.konsole"),
         QStringLiteral("xfce4-terminal")},
        {QStringLiteral("com.mitchellh.ghostty")},
        {QStringLiteral("dev.warp.Warp")},
        {QStringLiteral("com.slack.Slack"), QStringLiteral("slack")},
        {QStringLiteral("org.telegram.desktop"), QStringLiteral("telegramdesktop")},
        {QStringLiteral("com.discordapp.Discord"), QStringLiteral("discord")},
        {QStringLiteral("code"), QStringLiteral("com.visualstudio.code"), QStringLiteral("code-oss")},
        {QStringLiteral("cursor")},
        {QStringLiteral("org.mozilla.Thunderbird"), QStringLiteral("thunderbird")},
    };
    return rows;
}

QStringList suggestedApps()
{
    QStringList ids;
    for (const QStringList &row : suggestedRows())
        ids << row;
    return ids;
}

const QStringList &terminals()
{
    static const QStringList ids{
        QStringLiteral("org.gnome.Terminal"), QStringLiteral("org.gnome.Console"), QStringLiteral("org.kde.konsole"),
        QStringLiteral("xfce4-terminal"), QStringLiteral("com.mitchellh.ghostty"), QStringLiteral("dev.warp.Warp"),
        QStringLiteral("kitty"), QStringLiteral("Alacritty"), QStringLiteral("org.wezfurlong.wezterm"),
    };
    return ids;
}

bool isTerminal(const QString &id)
{
    // The fixed list is checked first, then the registry's own verdict for an installed entry.
    for (const QString &terminal : terminals()) {
        if (sameId(terminal, id))
            return true;
    }
    const std::optional<InstalledApp> app = AppRegistry::shared().find(id);
    return app && app->isTerminal();
}

QStringList listedApps()
{
    // The registry answers from what it read last (its folders are read on workers): a hundred
    // thousand added ids cost a look-up each in memory, no file.
    AppRegistry &registry = AppRegistry::shared();
    QStringList listed;
    for (const QStringList &row : suggestedRows()) {
        for (const QString &id : row) {
            if (registry.find(id)) {
                listed << id;
                // Stops at the first installed id, so with both GNOME Terminal and Konsole
                // installed only GNOME Terminal is listed.
                break;
            }
        }
    }
    const QStringList suggestedList = suggestedApps();
    // Every suggested id, installed or not, is left out of the extras, so an alternative from a
    // row never shows up a second time.
    const QSet<QString> suggested(suggestedList.cbegin(), suggestedList.cend());
    QSet<QString> seen(listed.cbegin(), listed.cend());
    for (const QString &id : Preferences::shared().stringList(extraApps).value_or(QStringList())) {
        // Extras that are no longer installed are skipped here but stay stored; seen drops repeats
        // in the stored list.
        if (!suggested.contains(id) && !seen.contains(id) && registry.find(id)) {
            listed << id;
            seen.insert(id);
        }
    }
    return listed;
}

QString displayName(const QString &id, const std::optional<RunningApp> &previous)
{
    // The installed entry's name first, then the name of the window in front when the ids match,
    // and the bare id last.
    if (const std::optional<InstalledApp> app = AppLooks::app(id))
        return app->name;
    if (previous && sameId(previous->identifier, id) && !previous->name.isEmpty())
        return previous->name;
    return id;
}

QString actionTitle(const std::optional<RunningApp> &previous)
{
    // Uses the stored destination, not one passed in.
    const std::optional<QString> id = Destination::current().bundleID(previous);
    if (!id)
        return QStringLiteral("copy only");
    return QStringLiteral("paste into ") + displayName(*id, previous);
}

QString menuTitle(const Destination &destination, const std::optional<RunningApp> &previous)
{
    switch (destination.kind()) {
    case Destination::Kind::Clipboard:
        return QStringLiteral("Clipboard only");
    case Destination::Kind::Previous:
        // Named only when Ctrl+Return pastes into it (Destination::bundleID decides, for the
        // button and the sidebar too): a window without a desktop entry is no application to
        // paste into.
        if (const std::optional<QString> id = destination.bundleID(previous))
            return QStringLiteral("The app you were in (") + displayName(*id, previous) + u')';
        return QStringLiteral("The app you were in");
    case Destination::Kind::App:
        break;
    }
    // A named application keeps its name (or its id) even when it is not installed.
    return displayName(destination.appId(), previous);
}

QIcon icon(const Destination &destination, const std::optional<RunningApp> &previous)
{
    using DestinationSymbols::Symbol;
    switch (destination.kind()) {
    case Destination::Kind::Clipboard:
        return DestinationSymbols::icon(Symbol::Clipboard, labelColor());
    case Destination::Kind::Previous:
        if (const std::optional<QString> id = destination.bundleID(previous)) {
            // The previous application's own icon when it has one, else the Back symbol.
            const QIcon own = appIcon(*id);
            if (!own.isNull())
                return own;
        }
        return DestinationSymbols::icon(Symbol::Back, labelColor());
    case Destination::Kind::App:
        break;
    }
    // An application that is no longer installed only copies, as the sidebar says.
    if (!destination.bundleID(previous))
        return DestinationSymbols::icon(Symbol::Clipboard, labelColor());
    return appIcon(destination.appId());
}

QIcon appIcon(const QString &id, int points)
{
    return AppLooks::icon(id, points);
}

QString chordText(bool terminal)
{
    // Terminals take Shift with the usual paste chord.
    return terminal ? QStringLiteral("Ctrl+Shift+V") : QStringLiteral("Ctrl+V");
}

void choose(const Destination &destination)
{
    Preferences::shared().setValue(sendTo, destination.stored());
    // Emitted after the value is stored, so listeners read the new choice.
    emit DestinationChanges::shared().changed();
}

void chooseOther(const QString &id)
{
    Preferences &prefs = Preferences::shared();
    QStringList extras = prefs.stringList(extraApps).value_or(QStringList());
    // Only new ids outside the suggestions are stored, compared by exact case, and the destination
    // is then chosen either way.
    if (!suggestedApps().contains(id) && !extras.contains(id)) {
        extras << id;
        prefs.setValue(extraApps, QJsonArray::fromStringList(extras));
    }
    choose(Destination(id));
}

} // namespace Destinations

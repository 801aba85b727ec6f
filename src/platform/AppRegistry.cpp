/*
 * Holds the process-wide registry and matches a window to its desktop entry. The registry is made
 * at first use as the XDG one over the standard folders, and a test may replace it. Replacing it
 * makes AppLooks forget every entry and icon it kept. forWindow first gives the window's
 * desktop-file hint to find, then walks all() in its order through four case-insensitive tests,
 * and the first entry that passes a test wins.
 */
#include "platform/AppRegistry.h"

#include "platform/AppLooks.h"
#include "platform/IconTheme.h"
#include "platform/linux/XdgAppRegistry.h"

#include <algorithm>

namespace {
std::shared_ptr<AppRegistry> &slot()
{
    static std::shared_ptr<AppRegistry> instance;
    return instance;
}

bool same(const QString &a, const QString &b)
{
    // An empty name matches nothing, so an empty hint or WM_CLASS part never pairs with an entry
    // whose field is empty too.
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

AppRegistry &AppRegistry::shared()
{
    if (!slot())
        slot() = std::make_shared<XdgAppRegistry>(XdgAppRegistry::standardFolders());
    return *slot();
}

void AppRegistry::setShared(std::shared_ptr<AppRegistry> registry)
{
    slot() = std::move(registry);
    // AppLooks compares only generation numbers, which two registries may share, so it is told to
    // forget here.
    AppLooks::forget();
}

QIcon AppRegistry::icon(const InstalledApp &app)
{
    // An absolute path or a theme name; either way the file is read without blocking.
    return IconTheme::icon(app.icon);
}

std::optional<InstalledApp> AppRegistry::forWindow(const WindowClass &window)
{
    QString hint = window.desktopFile;
    // "org.app.Editor.desktop" is looked up as "org.app.Editor".
    if (hint.endsWith(QLatin1String(".desktop")))
        hint.chop(8);
    if (!hint.isEmpty()) {
        if (auto app = find(hint))
            return app;
    }
    const QList<InstalledApp> apps = all();
    const auto first = [&](auto test) -> std::optional<InstalledApp> {
        const auto it = std::find_if(apps.begin(), apps.end(), test);
        return it == apps.end() ? std::nullopt : std::optional<InstalledApp>(*it);
    };
    const auto byClass = [&](const QString &name) {
        return same(name, window.instance) || same(name, window.className);
    };
    // find got the hint as it is; here it matches an id that differs only in case.
    if (auto app = first([&](const InstalledApp &a) { return same(a.id, hint); }))
        return app;
    if (auto app = first([&](const InstalledApp &a) { return same(a.startupWMClass, window.className); }))
        return app;
    if (auto app = first([&](const InstalledApp &a) { return byClass(a.id); }))
        return app;
    // For an id such as "org.gnome.Nautilus", "Nautilus" is tested against the WM_CLASS instance
    // and class.
    return first([&](const InstalledApp &a) { return byClass(a.id.section(u'.', -1)); });
}

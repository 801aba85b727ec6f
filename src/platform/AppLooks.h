#pragma once
#include "platform/InstalledApp.h"

#include <QIcon>
#include <QString>

class QThreadPool;

#include <optional>

// Installed applications as the menus and the canvas name and show them: the desktop entry and the
// icon, looked up once per application and kept, so that a canvas that names the application in
// front does not find its entry and draw its icon again. Icons are drawn on the icon workers only
// (IconTheme::workers), never on the calling thread: an application can be warmed ahead when it is
// noted in front at a capture's start, and an icon asked for first is waited for a moment and
// otherwise shown once it lands. A drawing given up (its file hangs) shows a placeholder, replaced
// if the drawing ends after all. What is kept is dropped when the registry reads its folders
// again, or the icon theme changes. Main thread only.
namespace AppLooks {

// The sizes in points an application's icon is drawn at when it is warmed: the toolbar's and the
// menus' (16) and the command sidebar's (22).
inline constexpr int warmedPoints[] = {16, 22};

// The installed application with this id, or nothing.
std::optional<InstalledApp> app(const QString &id);
// Its icon at that size in points, drawn for pixel ratios 1 and 2 (a menu then picks neither a
// larger nor a smaller size of the theme); null when it is not installed or has no icon. Blank
// until its pictures land when they take longer than a moment.
QIcon icon(const QString &id, int points);
// Looks the application up now and has its icon drawn at warmedPoints on a worker; nothing when
// it is known already. A later icon() that comes before the worker is done does not wait for it:
// the icon it gives is blank until the pictures land, and the windows are painted again then.
void warm(const QString &id);

// The pool the icons are drawn on (tests hold its threads to ask for an icon before it is done).
QThreadPool *workers();

// Forgets every application (tests; also when the registry is replaced).
void forget();
// How many times an application was looked up in the registry, and how many times its icon was
// drawn (for tests that check it is done once per application).
int registryLookups();
int iconDrawings();

} // namespace AppLooks

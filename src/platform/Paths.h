#pragma once
#include "document/Scrub.h"

#include <QString>
#include <QStringList>

// Where the application keeps its files, following the XDG base directories.
namespace Paths {
QString home();          // the user's home folder
QString userName();      // the account name
QString configDir();     // $XDG_CONFIG_HOME/Quillet
QString logDir();        // $XDG_STATE_HOME/Quillet (activity log, capture log)
QString vellumDir();     // $XDG_DATA_HOME/Vellum
QString historyDir();    // $XDG_DATA_HOME/Vellum/History
QString reportsDir();    // $XDG_DATA_HOME/Vellum/Reports
QString desktopDir();    // the desktop folder, or empty when the system names none
QString crashesDir();    // $XDG_STATE_HOME/Quillet/crashes: records written by the crash handler
QString crashReportsDir(); // $XDG_STATE_HOME/Quillet/DiagnosticReports: converted crash reports
// Who report texts must not name: $HOME and the password database's home, the account name,
// the host name.
Scrub::Identity identity();
// A private folder for the single-instance socket: $XDG_RUNTIME_DIR, else quillet-<uid> in the
// temp folder, else Quillet in $XDG_CACHE_HOME (or ~/.cache); the first that is a folder of ours,
// not a link, that no one else can write to (folders made here are made 0700). A runtime or temp
// folder too long to leave room for a socket's name stands for /tmp/quillet-<uid>-<digest of its
// path>: a folder of that environment's own. Empty when none is; problems (when given) gets one
// line for each place passed over.
QString runtimeDir(QStringList *problems = nullptr);
// The X display this process runs on (DISPLAY, however spelt: InstanceMark::displayKey) as a part
// of a file's name: at most 18 ASCII letters, digits and "_" ("none" without a display). The
// spellings of one local display share one name; a longer one (a display on a host with a long
// name) is cut and told apart by a digest of the whole.
QString displayTag();
// As a process ends: removes the runtime folder when it is one of ours in a temporary folder (a
// stand-in, or quillet-<uid> in the temporary folder) and no copy listens there any more, with the
// notes left in it; and the toolkit's own runtime folder when this process made it (see
// noteToolkitRuntimeDir) and nothing is left in it.
void tidyRuntimeDir();
// Before the toolkit starts: without XDG_RUNTIME_DIR the toolkit makes a runtime folder of its
// own in the temporary folder (runtime-<user>) as it starts; noted here is whether it was there
// before this process.
void noteToolkitRuntimeDir();

// Whether path is a folder owned by this user, not a link, that no one else can write to.
bool isPrivateFolder(const QString &path, QString *why = nullptr);
// Creates path and any missing parents; the folders it makes are 0700. True when path is a
// folder afterwards.
bool makePrivateFolder(const QString &path);
} // namespace Paths

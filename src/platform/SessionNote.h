#pragma once
#include <QString>

// Notes that last as long as the user's desktop session, whatever a process's environment says
// (its spelling of DISPLAY, its runtime folder): kept on the X server, as a property of the root
// window for this user, which goes when the server does; without an X11 connection, as a file in
// the runtime folder named for the display. Main thread only.
namespace SessionNote {
// Whether the note of this name (letters, digits and "-") was set in this session.
bool isSet(const QString &name);
void set(const QString &name);
} // namespace SessionNote

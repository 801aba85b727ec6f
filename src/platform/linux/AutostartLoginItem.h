#pragma once
#include "platform/LoginItem.h"

// The login item as an XDG autostart entry: $XDG_CONFIG_HOME/autostart/<app id>.desktop, whose
// Exec line starts the copy of Quillet the user installed (the program that the installed desktop
// entry, $XDG_DATA_HOME/applications/quillet.desktop marked X-Quillet-Installed=true, names), or
// the running executable when there is none. It counts as on when the file is there and neither
// says Hidden=true nor X-GNOME-Autostart-enabled=false (the two ways desktops switch an entry
// off). Turning it on writes the file atomically (through a link kept there, to its target);
// turning it off removes it.
class AutostartLoginItem : public LoginItem
{
public:
    // With no path, the entry in the user's autostart folder; with no executable, the program
    // worked out as above each time the item is turned on; with no installed entry, the user's.
    explicit AutostartLoginItem(QString path = {}, QString executable = {}, QString installedEntry = {});

    bool isEnabled() const override;
    std::optional<QString> setEnabled(bool on) override;

    QString path() const { return m_path; }
    static QString defaultPath();
    // Where an install for this user puts its desktop entry.
    static QString defaultInstalledEntry();
    // The installed program that desktop entry names: an executable file; none when the entry
    // is missing, is not an install's, or names no program that is there.
    static std::optional<QString> installedProgram(const QString &installedEntry);
    // The program the entry starts when turned on now.
    QString program() const;
    // The text of the entry for an executable.
    static QByteArray entry(const QString &executable);

private:
    QString m_path;
    QString m_executable;
    QString m_installedEntry;
};

/*
 * Keeps a per-user flag, by name, that lasts for the session. With an X connection the flag lives
 * as a property on the root window, so it lasts as long as the X server does. Without one it lives
 * as an empty file in the runtime folder, named for the display. isSet only checks whether the
 * flag exists, and set creates it.
 */
#include "platform/SessionNote.h"

#include "platform/InstanceMark.h"
#include "platform/Paths.h"
#include "platform/linux/X11Props.h"

#include <QFile>

#include <unistd.h>

namespace SessionNote {
namespace {
QByteArray propertyName(const QString &name)
{
    // The effective user id keeps each user's flags apart on a shared server; for example,
    // "tray-hint" for uid 1000 becomes "_QUILLET_NOTE_TRAY_HINT_U1000".
    return "_QUILLET_NOTE_" + name.toUpper().replace(u'-', u'_').toLatin1() + "_U"
           + QByteArray::number(qulonglong(::geteuid()));
}

// The file that stands for the note where there is no X server to keep it.
QString fileOf(const QString &name)
{
    const QString folder = Paths::runtimeDir();
    // An empty path makes isSet report false and set do nothing.
    if (folder.isEmpty())
        return QString();
    QString display = InstanceMark::displayKey(QString::fromLocal8Bit(qgetenv("DISPLAY")));
    // Any character that is not a letter or digit becomes an underscore, so the display key can go
    // into a file name.
    for (QChar &c : display)
        if (!c.isLetterOrNumber())
            c = u'_';
    return folder + QStringLiteral("/quillet-") + name + u'-' + display;
}
} // namespace

bool isSet(const QString &name)
{
    if (X11Props::connection())
        return X11Props::bytes(X11Props::root(), X11Props::atom(propertyName(name).constData())).has_value();
    const QString file = fileOf(name);
    return !file.isEmpty() && QFile::exists(file);
}

void set(const QString &name)
{
    if (xcb_connection_t *c = X11Props::connection()) {
        const xcb_atom_t property = X11Props::atom(propertyName(name).constData());
        if (!property)
            return;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, X11Props::root(), property, XCB_ATOM_STRING, 8, 1, "1");
        xcb_flush(c);
        return;
    }
    QFile file(fileOf(name));
    if (!file.fileName().isEmpty() && file.open(QIODevice::WriteOnly))
        file.close();
}

} // namespace SessionNote

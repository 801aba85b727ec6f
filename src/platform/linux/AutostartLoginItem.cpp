/*
 * Implements the shared login item as an XDG autostart desktop entry. LoginItem::shared makes an
 * AutostartLoginItem on first use, unless setShared put another item there. isEnabled parses the
 * entry's [Desktop Entry] group for the two off switches. setEnabled either writes the text of
 * entry(program()) through any link at the path, or removes the file. program prefers an
 * executable given at construction, then the installed program, then the running one.
 */
#include "AutostartLoginItem.h"

#include "platform/BuildInfo.h"
#include "platform/DesktopEntry.h"
#include "platform/FileWrites.h"
#include "platform/RegularFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
std::shared_ptr<LoginItem> &instance()
{
    static std::shared_ptr<LoginItem> shared;
    return shared;
}

// Quotes an Exec argument as the desktop entry specification asks.
QString quoted(const QString &argument)
{
    // An argument holding any of these characters, or an empty one, is quoted; an empty argument
    // becomes "".
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool plain = !argument.isEmpty();
    for (QChar c : argument)
        plain = plain && !reserved.contains(c);
    if (plain)
        return argument;
    QString out = QStringLiteral("\"");
    for (QChar c : argument) {
        // Inside the quotes only these four characters are escaped: a"b is written as "a\"b", and
        // a space needs no escape.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out + u'"';
}
} // namespace

LoginItem &LoginItem::shared()
{
    // After setShared(nullptr), the next call builds a fresh default item.
    if (!instance())
        instance() = std::make_shared<AutostartLoginItem>();
    return *instance();
}

void LoginItem::setShared(std::shared_ptr<LoginItem> replacement)
{
    instance() = std::move(replacement);
}

AutostartLoginItem::AutostartLoginItem(QString path, QString executable, QString installedEntry)
    : m_path(path.isEmpty() ? defaultPath() : std::move(path))
    , m_executable(std::move(executable))
    , m_installedEntry(installedEntry.isEmpty() ? defaultInstalledEntry() : std::move(installedEntry))
{
}

QString AutostartLoginItem::defaultInstalledEntry()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/applications/quillet.desktop");
}

std::optional<QString> AutostartLoginItem::installedProgram(const QString &installedEntry)
{
    const std::optional<DesktopEntry> entry = DesktopEntry::read(installedEntry);
    // Only an entry marked as an install's counts, so a desktop entry the user wrote by hand is
    // ignored.
    if (!entry || !entry->boolean(QStringLiteral("X-Quillet-Installed")))
        return std::nullopt;
    const std::optional<QStringList> command = DesktopEntry::splitExec(entry->string(QStringLiteral("Exec")));
    if (!command || command->isEmpty())
        return std::nullopt;
    const QFileInfo program(command->first());
    // The first word must be an absolute path to an executable file that exists now; a bare name
    // that would be looked up on PATH is refused.
    if (!program.isAbsolute() || !program.isFile() || !program.isExecutable())
        return std::nullopt;
    return program.filePath();
}

QString AutostartLoginItem::program() const
{
    if (!m_executable.isEmpty())
        return m_executable;
    // The build the user happens to run may be gone by the next login; the installed copy stays.
    return installedProgram(m_installedEntry).value_or(QCoreApplication::applicationFilePath());
}

QString AutostartLoginItem::defaultPath()
{
    const QString id = BuildInfo::bundleIdentifier();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/autostart/") + (id.isEmpty() ? QStringLiteral("quillet") : id)
           + QStringLiteral(".desktop");
}

QByteArray AutostartLoginItem::entry(const QString &executable)
{
    QByteArray text = "[Desktop Entry]\n"
                      "Type=Application\n"
                      "Name=Quillet\n"
                      "Comment=Screenshot and markup tool\n";
    // Percent signs are doubled after quoting, because the Exec key gives % its own meaning:
    // /home/a%b/q is written as /home/a%%b/q.
    text += "Exec=" + quoted(executable).replace(u'%', QStringLiteral("%%")).toUtf8() + "\n";
    text += "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n";
    return text;
}

bool AutostartLoginItem::isEnabled() const
{
    // Read through the safe reader: a FIFO or a device in the entry's place must not hang the
    // start or the settings window. The entry may be a link (dotfile managers make them).
    const RegularFile::Contents contents = RegularFile::read(m_path, RegularFile::desktopEntryCap);
    // A missing entry is the ordinary off state and is not logged; any other failure to read is
    // logged and also reads as off.
    if (!contents.ok()) {
        if (contents.status != RegularFile::Status::missing)
            qWarning("autostart entry %s not read: %s", qPrintable(m_path), qPrintable(contents.error));
        return false;
    }
    bool inMain = false;
    for (const QByteArray &raw : contents.data.split('\n')) {
        const QByteArray line = raw.trimmed();
        // Only keys inside the [Desktop Entry] group count; lines before any header, and other
        // groups, are skipped until that header appears.
        if (line.startsWith('[')) {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain)
            continue;
        const int eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        // Values are lowered, so Hidden=True also switches the entry off; keys keep their case.
        const QByteArray value = line.mid(eq + 1).trimmed().toLower();
        if (key == "Hidden" && value == "true")
            return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false")
            return false;
    }
    // A file with neither switch, even one with no [Desktop Entry] group at all, counts as on.
    return true;
}

std::optional<QString> AutostartLoginItem::setEnabled(bool on)
{
    if (!on) {
        QFile file(m_path);
        // Turning off succeeds when the file is already gone; otherwise the text of the removal's
        // error is returned.
        if (!file.exists() || file.remove())
            return std::nullopt;
        return file.errorString();
    }
    // Writing to the link's target keeps a link at m_path in place; the target's folder is made
    // first, so a missing autostart folder gets created.
    const QString target = FileWrites::linkTarget(m_path);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return QStringLiteral("The folder %1 cannot be made.").arg(QFileInfo(target).absolutePath());
    QString error;
    // program() is worked out again on each turn-on, so an install made since then changes what
    // the newly written entry starts.
    if (!FileWrites::replaceAtomically(target, entry(program()), &error))
        return error;
    return std::nullopt;
}

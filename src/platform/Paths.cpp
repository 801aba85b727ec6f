#include "Paths.h"

#include "platform/InstanceMark.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Paths {
namespace {
QString xdg(const char *var, const char *fallbackUnderHome)
{
    const QString v = QString::fromLocal8Bit(qgetenv(var));
    if (!v.isEmpty() && QDir::isAbsolutePath(v))
        return QDir::cleanPath(v);
    return QDir::cleanPath(home() + QLatin1Char('/') + QLatin1String(fallbackUnderHome));
}
} // namespace

QString home()
{
    const QString h = QString::fromLocal8Bit(qgetenv("HOME"));
    return h.isEmpty() ? QDir::homePath() : QDir::cleanPath(h);
}

QString userName()
{
    const QString u = QString::fromLocal8Bit(qgetenv("USER"));
    if (!u.isEmpty())
        return u;
    if (const passwd *pw = getpwuid(getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString();
}

QString configDir() { return xdg("XDG_CONFIG_HOME", ".config") + QStringLiteral("/Quillet"); }
QString logDir() { return xdg("XDG_STATE_HOME", ".local/state") + QStringLiteral("/Quillet"); }
QString vellumDir() { return xdg("XDG_DATA_HOME", ".local/share") + QStringLiteral("/Vellum"); }
QString historyDir() { return vellumDir() + QStringLiteral("/History"); }
QString reportsDir() { return vellumDir() + QStringLiteral("/Reports"); }

QString desktopDir()
{
    const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::DesktopLocation);
    return dirs.isEmpty() ? QString() : dirs.first();
}

QString crashesDir() { return logDir() + QStringLiteral("/crashes"); }
QString crashReportsDir() { return logDir() + QStringLiteral("/DiagnosticReports"); }

Scrub::Identity identity()
{
    Scrub::Identity who;
    who.homes << home();
    if (const passwd *pw = getpwuid(getuid())) {
        const QString own = QDir::cleanPath(QString::fromLocal8Bit(pw->pw_dir));
        if (!own.isEmpty() && !who.homes.contains(own))
            who.homes << own;
    }
    who.user = userName();
    who.host = QSysInfo::machineHostName();
    return who;
}

bool isPrivateFolder(const QString &path, QString *why)
{
    auto no = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return no(QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(st.st_mode))
        return no(QStringLiteral("a link"));
    if (!S_ISDIR(st.st_mode))
        return no(QStringLiteral("not a folder"));
    if (st.st_uid != ::geteuid())
        return no(QStringLiteral("owned by another user"));
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return no(QStringLiteral("writable by others"));
    return true;
}

bool makePrivateFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty())
        return false;
    // Parents first; each one missing is made 0700, whatever the umask leaves.
    const QStringList parts = clean.split(QLatin1Char('/'));
    QString at = clean.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral(".");
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        at += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(at);
        if (::mkdir(native.constData(), 0700) == 0)
            ::chmod(native.constData(), 0700);
        else if (errno != EEXIST)
            return false;
    }
    return QFileInfo(clean).isDir();
}

// Whether a socket in folder fits in sockaddr_un, with room for its name ("/quillet-", a display
// of up to 18 characters, ".sock").
static bool roomForSocket(const QString &folder)
{
    constexpr qsizetype socketNameRoom = 32;
    return QFile::encodeName(folder).size() + socketNameRoom < qsizetype(sizeof(sockaddr_un::sun_path));
}

// A folder of this environment's own in /tmp for a runtime folder whose path leaves no room for
// a socket: named by the user and a digest of that path, so that each environment (a test's,
// another shell's) keeps its own socket, and the same one finds it again.
static QString standInFor(const QString &tooLong)
{
    const QByteArray digest = QCryptographicHash::hash(QFile::encodeName(tooLong), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("/tmp/quillet-%1-%2").arg(::geteuid()).arg(QString::fromLatin1(digest.left(12)));
}

QString runtimeDir(QStringList *problems)
{
    struct Candidate {
        QString path;
        bool ours;           // made by us, so it may be made and tightened
        QString standsInFor; // the folder too long for a socket that this one stands in for
        QString refused;     // why the folder cannot be used at all
    };
    QList<Candidate> candidates;
    // A folder too long for a socket is stood in for by one of its own, but only a folder that
    // could hold it otherwise: what is no such folder (a file, say) is passed over as it would be.
    const auto place = [&candidates](const QString &folder, const QString &own, bool ours, bool folderIsOurs) {
        if (roomForSocket(own)) {
            candidates.append({own, ours, QString(), QString()});
            return;
        }
        QString why;
        const bool usable = folderIsOurs ? isPrivateFolder(folder, &why) : QFileInfo(folder).isDir();
        if (!usable && why.isEmpty())
            why = QStringLiteral("not a folder");
        if (usable)
            candidates.append({standInFor(folder), true, folder, QString()});
        else
            candidates.append({folder, false, QString(), why});
    };
    const QString r = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!r.isEmpty() && QDir::isAbsolutePath(r))
        place(QDir::cleanPath(r), QDir::cleanPath(r), false, true);
    place(QDir::tempPath(), QDir::tempPath() + QStringLiteral("/quillet-") + QString::number(::geteuid()), true, false);
    candidates.append({xdg("XDG_CACHE_HOME", ".cache") + QStringLiteral("/Quillet"), true, QString(), QString()});

    // The path comes first and ends at the colon, so that a log's path scrubbing leaves the words;
    // a folder's ends in "/", which tells the scrubbing that it is one.
    const auto passedOver = [problems](const QString &path, const QString &why) {
        if (!problems)
            return;
        const bool folder = QFileInfo(path).isDir() && !path.endsWith(QLatin1Char('/'));
        problems->append(QStringLiteral("%1%2: cannot hold the socket, %3").arg(path, folder ? QStringLiteral("/") : QString(), why));
    };
    const QString tooLong = QStringLiteral("its path is too long for one");
    for (const Candidate &c : candidates) {
        if (!c.refused.isEmpty()) {
            passedOver(c.path, c.refused);
            continue;
        }
        if (!c.standsInFor.isEmpty())
            passedOver(c.standsInFor, tooLong);
        const QByteArray native = QFile::encodeName(c.path);
        if (!roomForSocket(c.path)) {
            passedOver(c.path, tooLong);
            continue;
        }
        if (c.ours) {
            // Only the last component is made here; its parent is the system's or the user's.
            if (!QFileInfo(c.path).dir().exists())
                makePrivateFolder(QFileInfo(c.path).path());
            ::mkdir(native.constData(), 0700);
        }
        QString why;
        if (isPrivateFolder(c.path, &why)) {
            if (c.ours)
                ::chmod(native.constData(), 0700); // an older start may have made it 0755
            return c.path;
        }
        passedOver(c.path, why);
    }
    return QString();
}

QString displayTag()
{
    constexpr qsizetype room = 18; // what roomForSocket leaves for it
    QString d = InstanceMark::displayKey(QString::fromLocal8Bit(qgetenv("DISPLAY")));
    if (d.isEmpty())
        d = QStringLiteral("none");
    const QString whole = d;
    for (QChar &c : d)
        if (c.unicode() > 127 || !c.isLetterOrNumber())
            c = QLatin1Char('_');
    if (d.size() > room) {
        const QByteArray digest = QCryptographicHash::hash(whole.toUtf8(), QCryptographicHash::Sha256).toHex();
        d = d.left(room - 10) + u'_' + QString::fromLatin1(digest.left(9));
    }
    return d;
}

namespace {
// The toolkit's runtime folder when XDG_RUNTIME_DIR names none, as the toolkit names it.
QString toolkitRuntimeDir()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return QString();
    const passwd *pw = getpwuid(::geteuid());
    const QString user = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
    return QDir::tempPath() + QStringLiteral("/runtime-") + user;
}

bool toolkitRuntimeMadeHere = false;

// Removes the folder, with the notes of ours in it, unless a copy listens there or a start is
// claiming it.
void removeUnlessInUse(const QString &folder)
{
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    QStringList notes;
    for (const QFileInfo &entry : entries) {
        struct stat st;
        if (::lstat(QFile::encodeName(entry.filePath()).constData(), &st) != 0)
            continue;
        // A copy still listens, or a start is claiming its place: the folder is theirs.
        if (S_ISSOCK(st.st_mode) || entry.fileName().endsWith(QLatin1String(".lock")))
            return;
        if (S_ISREG(st.st_mode) && entry.fileName().startsWith(QLatin1String("quillet-")))
            notes << entry.filePath();
    }
    for (const QString &note : notes)
        QFile::remove(note);
    dir.rmdir(folder);
}
} // namespace

void noteToolkitRuntimeDir()
{
    const QString folder = toolkitRuntimeDir();
    toolkitRuntimeMadeHere = !folder.isEmpty() && !QFileInfo::exists(folder);
}

void tidyRuntimeDir()
{
    if (toolkitRuntimeMadeHere) {
        const QString toolkits = toolkitRuntimeDir();
        if (!toolkits.isEmpty() && isPrivateFolder(toolkits))
            QDir().rmdir(toolkits); // only when nothing is left in it
    }
    const QString folder = runtimeDir();
    static const QRegularExpression standIn(QStringLiteral("^/tmp/quillet-%1-[0-9a-f]{12}$").arg(::geteuid()));
    const QString inTemp = QDir::tempPath() + QStringLiteral("/quillet-") + QString::number(::geteuid());
    if (standIn.match(folder).hasMatch() || folder == inTemp)
        removeUnlessInUse(folder);
}

} // namespace Paths

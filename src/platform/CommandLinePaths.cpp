#include "platform/CommandLinePaths.h"

#include "platform/Paths.h"
#include "platform/PlatformLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringDecoder>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace CommandLinePaths {
namespace {
QList<QByteArray> &kept()
{
    static QList<QByteArray> args;
    return args;
}

bool validUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

// The bytes an argument names as an absolute path: a relative one is taken from the folder the
// process was started in, in its own bytes too.
QByteArray absolute(const QByteArray &argument)
{
    if (argument.startsWith('/'))
        return argument;
    QByteArray folder(4096, '\0');
    if (!::getcwd(folder.data(), size_t(folder.size())))
        return argument;
    folder.truncate(qsizetype(std::strlen(folder.constData())));
    return folder + '/' + argument;
}

// A name for the link the toolkit can carry: the argument's own name with the bytes it cannot read
// replaced, so that its extension (and mostly its name) still tells what it is.
QString linkName(const QByteArray &path)
{
    QString name = QString::fromLocal8Bit(path.mid(path.lastIndexOf('/') + 1));
    name.replace(QChar::ReplacementCharacter, u'_');
    name.replace(u'/', u'_');
    return name.isEmpty() ? QStringLiteral("file") : name.right(120);
}
// Links are named "<pid>-<n>-<name>" after the process that made them. A link is needed until the
// picture is opened: by its maker, or by the running copy it handed its arguments to, moments
// later. One whose maker has gone and that is older than a few minutes is let go, so that links
// do not gather in the runtime folder for the whole session.
void sweepLinks(const QString &folder)
{
    constexpr qint64 keepSeconds = 10 * 60;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QStringList names = QDir(folder).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool isPid = false;
        const qint64 pid = name.section(u'-', 0, 0).toLongLong(&isPid);
        if (!isPid || pid <= 0 || pid == ::getpid())
            continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue; // its maker still runs (or is another user's, which it cannot be here)
        const QByteArray path = QFile::encodeName(folder + u'/' + name);
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode) || now - st.st_mtime < keepSeconds)
            continue;
        ::unlink(path.constData());
    }
}
} // namespace

void keep(int argc, char **argv)
{
    kept().clear();
    for (int i = 0; i < argc; ++i)
        kept().append(QByteArray(argv[i]));
}

QString decode(const QByteArray &argument)
{
    const QString plain = QString::fromLocal8Bit(argument);
    if (validUtf8(argument) || argument.startsWith('-'))
        return plain;
    const QByteArray target = absolute(argument);
    struct stat st;
    if (::lstat(target.constData(), &st) != 0)
        return plain;
    // A folder of this user's alone, in the runtime folder: the links live while the runtime
    // folder does (the session), and a running copy reads them as this process would.
    const QString runtime = Paths::runtimeDir();
    const QString folder = runtime + QStringLiteral("/arguments");
    if (runtime.isEmpty() || !Paths::makePrivateFolder(folder))
        return plain;
    sweepLinks(folder);
    const QString name = linkName(target);
    for (int n = 1; n < 1000; ++n) {
        const QString link = folder + u'/' + QString::number(::getpid()) + u'-' + QString::number(n) + u'-' + name;
        if (::symlink(target.constData(), QFile::encodeName(link).constData()) == 0)
            return link;
        if (errno != EEXIST) {
            PlatformLog::line(QStringLiteral("launch: the argument %1 names a file whose name is not UTF-8, and no link to it could be made: %2")
                                  .arg(plain, QString::fromLocal8Bit(std::strerror(errno))));
            return plain;
        }
    }
    return plain;
}

QStringList arguments()
{
    if (kept().isEmpty())
        return QCoreApplication::arguments();
    QStringList out;
    for (const QByteArray &argument : std::as_const(kept()))
        out.append(decode(argument));
    return out;
}

} // namespace CommandLinePaths

#include "platform/CommandLinePaths.h"

#include "platform/Paths.h"
#include "platform/PlatformLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QStringDecoder>

#include <cerrno>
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

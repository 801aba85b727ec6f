#include "Recents.h"

#include "RecentsState.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace Recents {
using namespace detail;

QString folder()
{
    const QString over = folderOverride();
    return over.isEmpty() ? Paths::historyDir() : over;
}

void setFolderOverride(const QString &path)
{
    State &s = state();
    std::lock_guard guard(s.lock);
    s.folderOverride = path.isEmpty() ? QString() : QDir::cleanPath(path);
}

QString folderOverride()
{
    State &s = state();
    std::lock_guard guard(s.lock);
    return s.folderOverride;
}

SerialQueue &queue()
{
    static SerialQueue *q = new SerialQueue(QStringLiteral("app.vellum.history")); // lives until exit
    return *q;
}

QList<Entry> list()
{
    QList<Entry> entries;
    const QDir dir(folder());
    // Read with the system's own calls: the main thread lists the folder each time the rail
    // shows another page, and Qt's listing and file information cost several times the calls.
    DIR *names = ::opendir(QFile::encodeName(dir.path()).constData());
    if (!names)
        return entries;
    const int at = ::dirfd(names);
    const QByteArray inside = '/' + QFile::encodeName(canvasFile);
    while (const dirent *item = ::readdir(names)) {
        const QByteArray name(item->d_name);
        // Hidden names (and . and ..) are the store's own work folders.
        if (name.startsWith('.'))
            continue;
        struct stat itself {};
        if (::fstatat(at, name.constData(), &itself, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone since it was read
        // Links are never entries (pruning would delete what they point to); the canvas file is
        // followed, as a file's information is.
        struct stat canvas {};
        if (S_ISDIR(itself.st_mode) && ::fstatat(at, (name + inside).constData(), &canvas, 0) == 0
            && S_ISREG(canvas.st_mode)) {
            const qint64 written = qint64(canvas.st_mtim.tv_sec) * 1000 + canvas.st_mtim.tv_nsec / 1'000'000;
            const QString id = QFile::decodeName(name);
            entries.append({id, QDateTime::fromMSecsSinceEpoch(written), dir.filePath(id)});
            continue;
        }
        const QString id = QFile::decodeName(name);
        reportOnce(QStringLiteral("stray:") + id,
                   QStringLiteral("%1 in the history folder is not an entry; left alone").arg(id));
    }
    ::closedir(names);
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.date != b.date ? a.date > b.date : a.id > b.id;
    });
    return entries;
}

QString newName()
{
    for (;;) {
        const QString name =
            QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyyMMdd-HHmmss"))
            + QLatin1Char('-') + uuidText(QUuid::createUuid()).left(4);
        const bool onDisk = QFileInfo::exists(folder() + QLatin1Char('/') + name);
        State &s = state();
        std::lock_guard guard(s.lock);
        if (!onDisk && !s.handedOutNames.contains(name)) {
            s.handedOutNames.insert(name);
            return name;
        }
    }
}

} // namespace Recents

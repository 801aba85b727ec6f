// Export scenes leaving the application: the clipboard, PNG data of stored pages, saved files
// and the scratch folder of dragged-out files.
#include "export/ExportScene.h"

#include "app/ActivityLog.h"
#include "capture/ClipboardPicture.h"
#include "platform/FileWrites.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Passed to render as its margin in output pixels, so marks that stick out past the shots keep 16
// pixels of room in exported PNG data.
constexpr double exportMargin = 16;

// Turns an errno-style code into the system's message, read in the local 8-bit encoding.
QString reason(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Last modification of the entry itself (a link's own time, not its target's).
std::optional<QDateTime> modified(const QString &path)
{
    // lstat, not stat, so the time read is the entry's own, even for a link.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // Whole milliseconds, truncated: 1 s and 999999500 ns give 1999 ms.
    const qint64 ms = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(ms);
}
} // namespace

double ExportScene::clipboardScale(double s, bool halfSize)
{
    // Halving never records less than 1: s = 3 gives 1.5, s = 1.5 gives 1 rather than 0.75, and s
    // = 2 gives 1.
    return halfSize ? std::max(s * 0.5, 1.0) : s;
}

bool ExportScene::halfSizePreferred()
{
    // An unset preference counts as off.
    return Preferences::shared().boolValue(QStringLiteral("export.halfSize")).value_or(false);
}

bool ExportScene::copyToClipboard(const QImage &picture, double scale, std::function<void(bool)> done)
{
    return ClipboardPicture::put(picture, scale, [done = std::move(done)](ClipboardPicture::Outcome outcome) {
        // done may be empty; it hears true only for the copied outcome, and the return value is
        // put's own.
        if (done)
            done(outcome == ClipboardPicture::Outcome::copied);
    });
}

QByteArray ExportScene::exportData(const Markup &markup, const ShotImages &images)
{
    const bool half = halfSizePreferred();
    const ExportScene scene = fromPage(markup, images);
    const QImage picture = scene.render(half, std::nullopt, exportMargin);
    if (picture.isNull())
        return QByteArray();
    // The recorded scale starts from the full density, and clipboardScale halves it to match a
    // half-size render: u = 2 with half size gives 1.
    const double u = scene.exactScale(false);
    return ClipboardPicture::pngData(picture, clipboardScale(u > 0 ? u : 1, half));
}

QString ExportScene::fileName(const QDateTime &date)
{
    // The C locale keeps Western digits whatever the user's locale; the time is first turned into
    // local time.
    return QStringLiteral("Quillet ") + QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"))
        + QStringLiteral(".png");
}

QString ExportScene::save(const QImage &picture, const QString &folder, double scale, QString *error,
                          const QDateTime &when)
{
    // Encoding comes first, so a picture that cannot be encoded fails before any folder is made.
    const QByteArray png = ClipboardPicture::pngData(picture, scale);
    if (png.isEmpty()) {
        if (error)
            *error = QStringLiteral("The picture could not be encoded");
        return QString();
    }
    // A link to nothing in the folder's place would only say "File exists".
    const QFileInfo place(folder);
    // A link that exists while its target does not is a dangling link.
    if (place.isSymLink() && !place.exists()) {
        if (error)
            *error = QStringLiteral("%1/ is a broken link").arg(QDir::cleanPath(folder));
        return QString();
    }
    std::error_code made;
    // The error_code overload reports failure instead of throwing; a folder that is already there
    // is no error.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), made);
    if (made) {
        if (error)
            *error = reason(made.value());
        return QString();
    }
    const QString base = fileName(when);
    // base without its ".png": n = 1 uses base, n = 3 gives "… at HH.mm.ss 3.png".
    const QString stem = base.chopped(4);
    return FileWrites::writeNew(
        folder, [&](int n) { return n == 1 ? base : stem + QLatin1Char(' ') + QString::number(n) + QStringLiteral(".png"); },
        png, error);
}

void ExportScene::pruneFolder(const QString &folder, double seconds, const QDateTime &now)
{
    // Hidden and system entries count too; "." and ".." never do.
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString path = QDir(folder).filePath(name);
        const auto when = modified(path);
        // An entry whose time cannot be read counts as infinitely old and is removed; one exactly
        // seconds old is kept.
        const double age = when ? double(when->msecsTo(now)) / 1000 : std::numeric_limits<double>::infinity();
        if (!(age > seconds))
            continue;
        const QFileInfo info(path);
        // A link to a folder is removed as a file, so its target is left alone.
        if (info.isDir() && !info.isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

QString ExportScene::scratchFolder()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Without XDG_RUNTIME_DIR the folder sits in the temporary folder, its name carrying the
    // effective user id so users do not share it.
    QString path = base.isEmpty() ? QDir(QDir::tempPath()).filePath(QStringLiteral("Quillet-%1").arg(::geteuid()))
                                  : QDir(base).filePath(QStringLiteral("Quillet"));
    const QByteArray native = QFile::encodeName(path);
    // A folder already there is not an error here; the checks below decide whether it may be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        activityLog(QStringLiteral("export: no scratch folder: %1").arg(reason(errno)));
        return QString();
    }
    struct stat info {};
    // lstat so a link in the folder's place fails S_ISDIR; the folder must also be owned by this
    // user with permissions exactly 0700, and a narrower mode left by the umask is refused too.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()
        || (info.st_mode & 0777) != 0700) {
        activityLog(QStringLiteral("export: the scratch folder (%1) is not a private folder of ours; not used")
                        .arg(ActivityLog::fileWords(path + QLatin1Char('/'))));
        return QString();
    }
    return path;
}

/*
 * Turns crash records into JSON report files. parse() reads a record's three sections in order:
 * space-separated facts, then after a "frames" line one hex program counter per line, then after a
 * "maps" line lines laid out like /proc maps. convert() checks the first line, resolves each frame
 * to an image and offset through the maps, adds symbols only when the build and executable match
 * the running process, and writes a one-line header followed by a pretty body. convertPending()
 * walks a records folder, skipping this process's files and records still being written, writes
 * each report under a timestamped name and removes the record once written or found unreadable.
 */
#include "CrashStore.h"

#include "reports/CrashCapture.h"
#include "reports/ReportFiles.h"
#include "reports/Symbols.h"

#include "document/JsonText.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>
#include <QUuid>

#include <csignal>
#include <link.h>
#include <unistd.h>

namespace CrashStore {
namespace {
// One line of the maps section: the address range, the file offset it maps and the file path.
struct Mapping {
    quint64 start = 0;
    quint64 end = 0;
    quint64 offset = 0;
    QString path;
};

struct Record {
    QHash<QString, QString> facts;
    QList<quint64> frames;
    QList<Mapping> maps;
};

Record parse(const QByteArray &bytes)
{
    Record r;
    enum { facts, frames, maps } part = facts;
    for (const QByteArray &raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        // Sections only advance on an exact marker line; without a marker, the rest is read as the
        // earlier section.
        if (part == facts) {
            if (line == QLatin1String("frames")) {
                part = frames;
                continue;
            }
            // A fact is a key up to the first space and its value after it; lines with no space or
            // starting with one are dropped, and a repeated key keeps its last value.
            const qsizetype blank = line.indexOf(QLatin1Char(' '));
            if (blank > 0)
                r.facts.insert(line.left(blank), line.mid(blank + 1));
        } else if (part == frames) {
            if (line == QLatin1String("maps")) {
                part = maps;
                continue;
            }
            bool ok = false;
            // Lines that are not hex, including the empty one after the final newline, are
            // skipped.
            const quint64 pc = line.toULongLong(&ok, 16);
            if (ok)
                r.frames << pc;
        } else {
            // start-end perms offset dev inode path
            const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Lines with fewer than six fields, such as mappings with no path, are skipped.
            if (f.size() < 6)
                continue;
            Mapping m;
            bool ok1 = false, ok2 = false, ok3 = false;
            m.start = f[0].section(QLatin1Char('-'), 0, 0).toULongLong(&ok1, 16);
            m.end = f[0].section(QLatin1Char('-'), 1, 1).toULongLong(&ok2, 16);
            m.offset = f[2].toULongLong(&ok3, 16);
            // The path is rejoined from the sixth field on, so paths with spaces survive, though
            // runs of spaces collapse to one.
            m.path = f.mid(5).join(QLatin1Char(' '));
            // Only mappings backed by an absolute path are kept, which drops bracketed names such
            // as [heap] or [stack].
            if (ok1 && ok2 && ok3 && m.path.startsWith(QLatin1Char('/')))
                r.maps << m;
        }
    }
    return r;
}

// The load address of the main program of this process.
quint64 ownBias()
{
    // Computed once per process: dl_iterate_phdr reports the main program first, and the callback
    // stops after it by returning 1.
    static const quint64 bias = [] {
        quint64 b = 0;
        dl_iterate_phdr([](struct dl_phdr_info *info, size_t, void *data) {
            *static_cast<quint64 *>(data) = info->dlpi_addr;
            return 1;
        }, &b);
        return b;
    }();
    return bias;
}

QString timestampText(const QDateTime &utc)
{
    const QDateTime local = utc.toLocalTime();
    const int offset = local.offsetFromUtc();
    // The absolute offset is split so the sign is written once; e.g. a local time of 12:34:56.789
    // at an offset of 19800 s ends "12:34:56.78 +0530", milliseconds cut to hundredths.
    const int minutes = qAbs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss."))
           + QStringLiteral("%1").arg(local.time().msec() / 10, 2, 10, QLatin1Char('0'))
           + (offset < 0 ? QStringLiteral(" -") : QStringLiteral(" +"))
           + QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Frames of the uncaught-exception handler are the crash machinery's, not the place.
bool isMachinery(const QString &symbol)
{
    return symbol.startsWith(QLatin1String("Reports::uncaughtExceptionHandler"));
}
} // namespace

QString signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return QStringLiteral("SIGSEGV");
    case SIGBUS: return QStringLiteral("SIGBUS");
    case SIGILL: return QStringLiteral("SIGILL");
    case SIGFPE: return QStringLiteral("SIGFPE");
    case SIGABRT: return QStringLiteral("SIGABRT");
    case SIGTRAP: return QStringLiteral("SIGTRAP");
    default: return QStringLiteral("SIG%1").arg(signal);
    }
}

QString signalWords(int signal)
{
    const char *words = nullptr;
    switch (signal) {
    case SIGSEGV: words = "segmentation fault"; break;
    case SIGBUS: words = "bus error"; break;
    case SIGILL: words = "illegal instruction"; break;
    case SIGFPE: words = "floating-point exception"; break;
    case SIGABRT: words = "aborted"; break;
    case SIGTRAP: words = "trace or breakpoint trap"; break;
    default: break;
    }
    return words ? signalName(signal) + QStringLiteral(" (") + QLatin1String(words) + QLatin1Char(')')
                 : signalName(signal);
}

QString codeWords(int signal, int code)
{
    struct Name {
        int signal;
        int code;
        const char *name;
        const char *words;
    };
    static const Name names[] = {
        {SIGSEGV, SEGV_MAPERR, "SEGV_MAPERR", "address not mapped"},
        {SIGSEGV, SEGV_ACCERR, "SEGV_ACCERR", "no permission for the address"},
        {SIGBUS, BUS_ADRALN, "BUS_ADRALN", "misaligned address"},
        {SIGBUS, BUS_ADRERR, "BUS_ADRERR", "address past the end of its file"},
        {SIGBUS, BUS_OBJERR, "BUS_OBJERR", "hardware error"},
        {SIGILL, ILL_ILLOPC, "ILL_ILLOPC", "illegal opcode"},
        {SIGILL, ILL_ILLOPN, "ILL_ILLOPN", "illegal operand"},
        {SIGILL, ILL_PRVOPC, "ILL_PRVOPC", "privileged opcode"},
        {SIGFPE, FPE_INTDIV, "FPE_INTDIV", "integer divided by zero"},
        {SIGFPE, FPE_INTOVF, "FPE_INTOVF", "integer overflow"},
        {SIGFPE, FPE_FLTDIV, "FPE_FLTDIV", "floating-point divided by zero"},
        {SIGTRAP, TRAP_BRKPT, "TRAP_BRKPT", "breakpoint"},
        {SIGTRAP, TRAP_TRACE, "TRAP_TRACE", "trace trap"},
    };
    // Codes are matched on the signal and code together, since one number means different things
    // under different signals; unmatched codes fall through to the generic sender codes, then to
    // the bare number.
    for (const Name &n : names)
        if (n.signal == signal && n.code == code)
            return QStringLiteral("%1 (%2)").arg(QLatin1String(n.name), QLatin1String(n.words));
    switch (code) {
    case SI_USER: return QStringLiteral("SI_USER (sent by kill)");
    case SI_TKILL: return QStringLiteral("SI_TKILL (sent by the process itself)");
    case SI_QUEUE: return QStringLiteral("SI_QUEUE (sent by sigqueue)");
    case SI_KERNEL: return QStringLiteral("SI_KERNEL (sent by the kernel)");
    default: return QStringLiteral("code %1").arg(code);
    }
}

std::optional<Converted> convert(const QByteArray &bytes)
{
    // Anything without this exact first line is rejected, and convertPending then deletes the
    // file.
    if (!bytes.startsWith("quillet crash record 1\n"))
        return std::nullopt;
    const Record r = parse(bytes);
    const QString exe = r.facts.value(QStringLiteral("exe"));
    const QStringList time = r.facts.value(QStringLiteral("time")).split(QLatin1Char(' '));
    // Falls back to now unless the time fact has two fields, seconds and nanoseconds; e.g. 12 and
    // 345678901 give 12345 ms.
    QDateTime crashed = QDateTime::currentDateTimeUtc();
    if (time.size() == 2)
        crashed = QDateTime::fromMSecsSinceEpoch(time[0].toLongLong() * 1000 + time[1].toLongLong() / 1000000,
                                                 QTimeZone::utc());
    // Symbols are looked up in the running program, so they only fit when the record's build id is
    // present and equals this build's and this process runs the same executable path.
    const bool sameBuild = !r.facts.value(QStringLiteral("buildid")).isEmpty()
                           && r.facts.value(QStringLiteral("buildid")) == CrashCapture::ownBuildId()
                           && QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget() == exe;

    // Where each image of the crashed process was loaded: its mapping at file offset 0.
    QHash<QString, quint64> bases;
    // The first offset-0 mapping of each path gives its base.
    for (const Mapping &m : r.maps)
        if (m.offset == 0 && !bases.contains(m.path))
            bases.insert(m.path, m.start);

    QJsonArray images;
    QHash<QString, int> imageIndex;
    // Each image is added to usedImages once, on first use, and referred to by index after that;
    // adding the executable first makes it index 0 whenever exe is set.
    auto indexOf = [&](const QString &path) {
        auto it = imageIndex.constFind(path);
        if (it != imageIndex.constEnd())
            return it.value();
        QJsonObject image;
        image.insert(QStringLiteral("name"), path == exe ? QStringLiteral("Quillet") : QFileInfo(path).fileName());
        image.insert(QStringLiteral("path"), path);
        // An image with no offset-0 mapping gets base 0x0.
        image.insert(QStringLiteral("base"), QStringLiteral("0x%1").arg(bases.value(path), 0, 16));
        if (path == exe)
            image.insert(QStringLiteral("uuid"), r.facts.value(QStringLiteral("buildid")));
        images.append(image);
        imageIndex.insert(path, int(images.size() - 1));
        return int(images.size() - 1);
    };
    if (!exe.isEmpty())
        indexOf(exe);

    QJsonArray frames;
    for (int i = 0; i < r.frames.size(); ++i) {
        const quint64 pc = r.frames[i];
        QJsonObject frame;
        const Mapping *hit = nullptr;
        // The first mapping whose range contains pc wins.
        for (const Mapping &m : r.maps) {
            if (pc >= m.start && pc < m.end) {
                hit = &m;
                break;
            }
        }
        if (!hit) {
            // A pc outside every mapping keeps only its raw address.
            frame.insert(QStringLiteral("address"), qint64(pc));
            frames.append(frame);
            continue;
        }
        // The offset is from the image's base, or from the hit mapping's start less its file
        // offset when the image has no offset-0 mapping; e.g. base 0x1000 and pc 0x1234 give
        // 0x234.
        const quint64 offset = pc - bases.value(hit->path, hit->start - hit->offset);
        frame.insert(QStringLiteral("imageIndex"), indexOf(hit->path));
        frame.insert(QStringLiteral("imageOffset"), qint64(offset));
        if (hit->path == exe && sameBuild) {
            // The same offset from this process's own load address points at the same code here,
            // which holds only because the builds match.
            const void *own = reinterpret_cast<const void *>(ownBias() + offset);
            const QString symbol = Symbols::functionAt(own, i > 0);
            // Frames of the exception handler are dropped entirely rather than kept without a
            // symbol.
            if (isMachinery(symbol))
                continue;
            if (!symbol.isEmpty())
                frame.insert(QStringLiteral("symbol"), symbol);
        }
        frames.append(frame);
    }

    const int signal = r.facts.value(QStringLiteral("signal")).toInt();
    QJsonObject exception;
    // The reader makes the report's summary of the type: the signal's name and its words.
    exception.insert(QStringLiteral("type"), signal ? signalWords(signal) : QStringLiteral("Crash"));
    bool haveCode = false;
    // haveCode tells a missing code fact from a code of 0.
    const int code = r.facts.value(QStringLiteral("code")).toInt(&haveCode);
    // E.g. SIGSEGV with code SEGV_MAPERR gives "SEGV_MAPERR (address not mapped) at " followed by
    // the address fact.
    exception.insert(QStringLiteral("subtype"), (haveCode ? codeWords(signal, code) : QStringLiteral("no code"))
                                                    + QStringLiteral(" at ") + r.facts.value(QStringLiteral("address")));

    QJsonObject thread;
    thread.insert(QStringLiteral("triggered"), true);
    thread.insert(QStringLiteral("id"), r.facts.value(QStringLiteral("tid")).toLongLong());
    thread.insert(QStringLiteral("frames"), frames);

    const QString bundle = r.facts.value(QStringLiteral("bundle"));
    QJsonObject body;
    body.insert(QStringLiteral("exception"), exception);
    // The one thread written is at index 0 and is marked as the one that triggered.
    body.insert(QStringLiteral("faultingThread"), 0);
    body.insert(QStringLiteral("threads"), QJsonArray{thread});
    body.insert(QStringLiteral("usedImages"), images);
    body.insert(QStringLiteral("procPath"), exe);
    body.insert(QStringLiteral("pid"), r.facts.value(QStringLiteral("pid")).toLongLong());
    body.insert(QStringLiteral("desktopEntry"), bundle);
    // A record without its frames list ends was cut short while being written.
    if (!r.facts.contains(QStringLiteral("tid")) || r.maps.isEmpty())
        body.insert(QStringLiteral("recordCutShort"), true);

    QJsonObject header;
    header.insert(QStringLiteral("app_name"), QStringLiteral("Quillet"));
    header.insert(QStringLiteral("name"), QStringLiteral("Quillet"));
    header.insert(QStringLiteral("bundleID"), bundle);
    header.insert(QStringLiteral("app_version"), r.facts.value(QStringLiteral("version")));
    header.insert(QStringLiteral("build_version"), r.facts.value(QStringLiteral("build")));
    // A fresh id on each conversion, so converting the same record twice gives different ids.
    header.insert(QStringLiteral("incident_id"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    header.insert(QStringLiteral("timestamp"), timestampText(crashed));
    header.insert(QStringLiteral("commit"), r.facts.value(QStringLiteral("commit")));

    Converted out;
    // The header is the first line as compact JSON, with the pretty-printed body after it.
    out.text = QString::fromUtf8(JsonText::compact(header)) + QLatin1Char('\n')
               + QString::fromUtf8(JsonText::pretty(body, true));
    out.crashed = crashed;
    return out;
}

QStringList convertPending(const QString &recordsFolderIn, const QString &reportsFolderIn)
{
    // Empty arguments mean the default folders.
    const QString recordsFolder = recordsFolderIn.isEmpty() ? Paths::crashesDir() : recordsFolderIn;
    const QString reportsFolder = reportsFolderIn.isEmpty() ? Paths::crashReportsDir() : reportsFolderIn;
    // This process's own pending and record files are skipped by name.
    const QString ownPending = QFileInfo(CrashCapture::pendingPath()).fileName();
    const QString ownRecord = QFileInfo(CrashCapture::recordPath()).fileName();
    QStringList written;
    const QFileInfoList entries = QDir(recordsFolder).entryInfoList(
        {QStringLiteral("quillet-*.crash"), QStringLiteral("quillet-*.crash.part")}, QDir::Files, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName() == ownPending || entry.fileName() == ownRecord)
            continue;
        // A record still being written by another running process is left for later.
        const qint64 pid = entry.fileName().section(QLatin1Char('-'), 3, 3).section(QLatin1Char('.'), 0, 0).toLongLong();
        // Only part files of another process that is still alive are put off; finished records and
        // part files whose process is gone are converted.
        if (entry.fileName().endsWith(QLatin1String(".part")) && pid > 0 && pid != getpid()
            && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)))
            continue;
        const std::optional<QByteArray> record = ReportFiles::read(entry.filePath(), RegularFile::crashCap);
        const std::optional<Converted> converted = record ? convert(*record) : std::nullopt;
        if (!converted) {
            // Records that cannot be read or converted are deleted, not retried.
            QFile::remove(entry.filePath());
            continue;
        }
        PrivateFiles::makeFolder(reportsFolder);
        const QString stem = QStringLiteral("quillet-") + converted->crashed.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
        QString target = QDir(reportsFolder).filePath(stem + QStringLiteral(".ips"));
        // A taken name gets -2, -3 and so on until a free one is found.
        for (int n = 2; QFileInfo::exists(target); ++n)
            target = QDir(reportsFolder).filePath(stem + QStringLiteral("-%1.ips").arg(n));
        // On a failed write the record is kept for a later run.
        if (!PrivateFiles::write(target, converted->text.toUtf8()))
            continue;
        QFile stamped(target);
        // The report's modification time is set to the crash time.
        if (stamped.open(QIODevice::ReadWrite))
            stamped.setFileTime(converted->crashed, QFileDevice::FileModificationTime);
        QFile::remove(entry.filePath());
        written << target;
    }
    return written;
}

} // namespace CrashStore

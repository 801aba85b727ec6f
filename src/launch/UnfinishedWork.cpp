/*
 * Writes, finds and reports a note of work a quit left unfinished. keep writes a JSON note per
 * process, or removes it when nothing is pending or lost. At the next launch, tellLeftOver takes
 * the oldest note of a process no longer running this program, deletes it and shows what was left
 * undone. read and readFile parse a note back into a Record.
 */
#include "launch/UnfinishedWork.h"

#include "app/ActivityLog.h"
#include "platform/FileWrites.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMessageBox>

#include <csignal>

namespace UnfinishedWork {
namespace {
// A note longer than 64 KiB is read only in part, fails to parse, and counts as unreadable.
constexpr qint64 readCap = 64 * 1024;

// Whether the process that wrote a record still runs this program.
bool stillRuns(qint64 pid)
{
    if (pid <= 0)
        return false;
    // The current process always counts as running, so its own note is never taken as left over.
    if (pid == QCoreApplication::applicationPid())
        return true;
    // Signal 0 only tests whether the process exists and may be signalled. A refusal counts as not
    // running.
    if (::kill(pid_t(pid), 0) != 0)
        return false;
    // A reused pid that now runs another program does not count, since its executable differs from
    // ours.
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
    return !exe.isEmpty() && exe == QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
}

QString timeOfDay(const QDateTime &at)
{
    return QLocale::system().toString(at.toLocalTime().time(), QLocale::ShortFormat);
}
} // namespace

QString path(qint64 pid)
{
    return Paths::logDir() + QStringLiteral("/unfinished-%1.json").arg(pid);
}

namespace {
std::optional<Record> readFile(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(in.read(readCap)).object();
    // A missing, unparsable or non-object file gives no record.
    if (o.isEmpty())
        return std::nullopt;
    Record r;
    r.pid = o.value(QStringLiteral("pid")).toInteger();
    r.quit = o.value(QStringLiteral("quit")).toString();
    r.at = QDateTime::fromString(o.value(QStringLiteral("at")).toString(), Qt::ISODateWithMs);
    for (const QJsonValue &v : o.value(QStringLiteral("work")).toArray()) {
        const QJsonObject w = v.toObject();
        const QString what = w.value(QStringLiteral("what")).toString();
        // A piece without a description is dropped. One without a valid "asked" time keeps an
        // invalid time, which listed leaves out.
        if (!what.isEmpty())
            r.pieces.append({what, QDateTime::fromString(w.value(QStringLiteral("asked")).toString(), Qt::ISODateWithMs)});
    }
    return r;
}
} // namespace

void keep(const QString &quit, const QDateTime &at)
{
    // What ended without its result since the quit was asked for is said too.
    QList<AskedWork::Piece> pieces;
    for (const AskedWork::Piece &p : AskedWork::lostPieces())
        if (p.asked >= at)
            pieces << p;
    const bool lost = !pieces.isEmpty();
    pieces += AskedWork::told();
    // With nothing pending and nothing lost, no note is needed, and any earlier one is removed.
    if (AskedWork::pending() == 0 && !lost) {
        forget();
        return;
    }
    QJsonArray work;
    for (const AskedWork::Piece &p : pieces)
        work.append(QJsonObject{{QStringLiteral("what"), p.what},
                                {QStringLiteral("asked"), p.asked.toString(Qt::ISODateWithMs)}});
    const QJsonObject record{{QStringLiteral("pid"), QCoreApplication::applicationPid()},
                             {QStringLiteral("quit"), quit},
                             {QStringLiteral("at"), at.toString(Qt::ISODateWithMs)},
                             {QStringLiteral("work"), work}};
    Paths::makePrivateFolder(Paths::logDir());
    QString error;
    // A failed write is only logged; the quit goes on without the note.
    if (!FileWrites::replaceAtomically(path(QCoreApplication::applicationPid()), QJsonDocument(record).toJson(QJsonDocument::Compact), &error,
                                       FileWrites::ownerOnly))
        activityLog(QStringLiteral("quit: the note of the unfinished work could not be written: ") + error);
}

void forget()
{
    QFile::remove(path(QCoreApplication::applicationPid()));
}

std::optional<Record> read(qint64 pid)
{
    return readFile(path(pid));
}

std::optional<Record> takeLeftOver()
{
    const QDir folder(Paths::logDir());
    // Time order reversed puts the oldest note first.
    const QFileInfoList notes = folder.entryInfoList({QStringLiteral("unfinished-*.json")}, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo &note : notes) {
        bool number = false;
        // "unfinished-123" gives 123. A name that is no number is never skipped as running.
        const qint64 pid = note.completeBaseName().mid(int(qstrlen("unfinished-"))).toLongLong(&number);
        if (number && stillRuns(pid))
            continue;
        std::optional<Record> r = readFile(note.filePath());
        // The note is deleted even when unreadable, so it is told only once. An unreadable note
        // still yields an empty record, which reads as "a picture being made".
        QFile::remove(note.filePath());
        return r ? r : Record{};
    }
    return std::nullopt;
}

QString listed(const QList<AskedWork::Piece> &pieces)
{
    QStringList items;
    for (const AskedWork::Piece &p : pieces)
        items << (p.asked.isValid() ? QStringLiteral("%1 (asked for at %2)").arg(p.what, timeOfDay(p.asked)) : p.what);
    if (items.isEmpty())
        return QStringLiteral("a picture being made");
    if (items.size() == 1)
        return items.first();
    const QString last = items.takeLast();
    // Three items read "a, b and c".
    return items.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString message(const Record &record)
{
    QStringList when;
    if (record.at.isValid())
        when << QStringLiteral("at %1").arg(timeOfDay(record.at));
    if (!record.quit.isEmpty())
        when << record.quit;
    // With both a time and a quit reason this reads " (at 10:42, reason)". With neither it adds
    // nothing.
    const QString told = when.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(when.join(QStringLiteral(", ")));
    return QStringLiteral("Quillet™ was ended%1 before it had finished %2: that was not done. Its canvas is in the "
                          "history (unless the history was paused): reopen it from the menu to export it again.")
        .arg(told, listed(record.pieces));
}

void tellLeftOver()
{
    const std::optional<Record> left = takeLeftOver();
    if (!left)
        return;
    const QString text = message(*left);
    activityLog(QStringLiteral("launch: the last quit left work unfinished: ") + text);
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quillet™"),
                                QStringLiteral("Something you asked for was not finished"), QMessageBox::Ok);
    // The box is not modal and deletes itself when closed, so the launch goes on while it shows.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(text);
    box->show();
    box->raise();
}

} // namespace UnfinishedWork

#include "launch/QuitRefusal.h"

#include "platform/FileWrites.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace QuitRefusal {
namespace {
constexpr qint64 readCap = 16 * 1024;
} // namespace

QString path(qint64 pid)
{
    const QString folder = Paths::runtimeDir();
    if (folder.isEmpty())
        return QString();
    return folder + QStringLiteral("/quit-refused-%1.json").arg(pid);
}

void keep(const QString &why)
{
    const QString file = path(QCoreApplication::applicationPid());
    if (file.isEmpty())
        return;
    const QJsonObject record{{QStringLiteral("at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                             {QStringLiteral("why"), why.left(1000)}};
    FileWrites::replaceAtomically(file, QJsonDocument(record).toJson(QJsonDocument::Compact), nullptr,
                                  FileWrites::ownerOnly);
}

void forget()
{
    const QString file = path(QCoreApplication::applicationPid());
    if (!file.isEmpty())
        QFile::remove(file);
}

std::optional<Record> read(qint64 pid)
{
    const QString file = path(pid);
    QFile in(file);
    if (file.isEmpty() || !in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(in.read(readCap)).object();
    Record r;
    r.at = QDateTime::fromString(o.value(QStringLiteral("at")).toString(), Qt::ISODateWithMs);
    r.why = o.value(QStringLiteral("why")).toString();
    if (!r.at.isValid())
        return std::nullopt;
    return r;
}

} // namespace QuitRefusal

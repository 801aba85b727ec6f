// An entry given a new "order" in its group without its page: its document is written again
// around the text of its marks as it stands on disk (nothing of the marks is decoded or encoded),
// its other files are linked into the new folder, and the folder is swapped into place.
#include "EntryWriter.h"

#include "EntryFacts.h"
#include "HistoryFiles.h"
#include "RecentsState.h"
#include "document/MarkupJson.h"
#include "platform/FileWrites.h"
#include "platform/PrivateFiles.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

using namespace Recents::detail;

std::optional<EntryWriter::Staged> EntryWriter::stageRenumbered(const QString &historyFolder, const QString &id,
                                                        const QString &group, qint64 order, QString *why)
{
    const QString entry = historyFolder + QLatin1Char('/') + id;
    const RegularFile::Contents file =
        RegularFile::read(entry + QLatin1Char('/') + canvasFile, RegularFile::documentCap, RegularFile::Links::refuse);
    if (!file.ok()) {
        *why = file.error;
        return std::nullopt;
    }
    Recents::Saved saved;
    QByteArray marks;
    if (const auto whole = scanWhole(file.data)) {
        const EntryFacts &facts = whole->first;
        saved.created = facts.created;
        saved.group = facts.group;
        saved.pixelScale = facts.pixelScale;
        saved.scales = facts.scales;
        marks = whole->second;
    } else if (std::optional<Recents::Saved> decoded = Recents::Saved::decode(file.data, why)) {
        // A document in another layout is decoded and written whole.
        std::optional<QByteArray> text = MarkupJson::encode(decoded->markup, why);
        if (!text)
            return std::nullopt;
        saved = *decoded;
        marks = *text;
    } else {
        return std::nullopt;
    }
    if (saved.group != group) {
        *why = QStringLiteral("it is not in the group");
        return std::nullopt;
    }
    saved.order = order;
    const std::optional<QByteArray> json = saved.encodeWith(marks, why);
    if (!json)
        return std::nullopt;
    if (json->size() > RegularFile::documentCap) {
        *why = QStringLiteral("its document would pass the cap");
        return std::nullopt;
    }
    EntryWriter::Staged staged;
    staged.work = historyFolder + QLatin1Char('/') + HistoryFiles::workName(QStringLiteral("staging"), id);
    if (::mkdir(QFile::encodeName(staged.work).constData(), 0700) != 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    bool ok = PrivateFiles::writeNew(staged.work + QLatin1Char('/') + canvasFile, *json, why);
    const QStringList names = QDir(entry).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (qsizetype i = 0; ok && i < names.size(); ++i)
        if (names[i] != canvasFile)
            ok = HistoryFiles::linkOrCopy(entry + QLatin1Char('/') + names[i], staged.work + QLatin1Char('/') + names[i], why);
    if (!ok) {
        HistoryFiles::removeTree(staged.work);
        return std::nullopt;
    }
    FileWrites::syncFolder(staged.work);
    return staged;
}

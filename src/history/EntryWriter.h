#pragma once
#include "RecentsSaved.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <mutex>
#include <optional>

// The work of one history save, run on the history queue.
//
// The new entry is put together in a hidden work folder beside the entry (shot pictures that are
// already on disk with the same crop get a second name, the others are cropped and encoded here),
// then swapped with the entry folder in one rename: a reader, a crash or a power loss sees the
// old entry or the new one whole. Files of the old entry not in the new one go with it. When the
// file system cannot swap folders, the old entry is renamed aside first. Any failure leaves the
// entry as it was and is logged. So does a page that the history would not read back: a
// canvas.json or a picture past the caps the history reads them with (RegularFile).
struct EntryWriter {
    struct ShotFile {
        QString name; // "shot-<UUID>.png"
        QImage picture; // the shot's full picture
        QRect crop; // the part of it that is saved, in pixels
    };

    Recents::Saved document;
    QString name; // the entry id
    QString historyFolder;
    QList<ShotFile> shots;
    QImage picture; // the rendered page, for thumb.png and rail.png; null for none
    std::optional<QString> group;

    // Writes the entry and prunes the history; false when the entry could not be written, with
    // the reason in *why (when given). It lowers the priority of the thread it runs on for good
    // (not the main thread's): nobody waits for it.
    bool run(QString *why = nullptr) const;
    // Writes the entries, each as run does, for a caller that waits for them all: whether each
    // was written, and the reasons in *whys. Their files are made side by side, by the calling
    // thread and up to three threads of the same priority (none lowered), with no more than
    // about 64 million pixels being encoded at once; the entries take their places and the
    // history is pruned one at a time.
    static QList<bool> runTogether(const QList<EntryWriter> &writers, QList<QString> *whys);

private:
    bool write(QString *why, std::mutex *oneAtATime) const;
    // Makes the history folder, and the first time clears the work folders of earlier runs.
    bool readyFolder() const;
    // About how many pixels writing the entry encodes at most.
    qint64 pixels() const;
    bool stage(const QString &work, const QString &entry, QList<QPair<QString, QRect>> *written,
               QString *error) const;
    bool commit(const QString &work, const QString &entry, QString *error) const;
};

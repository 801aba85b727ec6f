#pragma once
#include "RecentsSaved.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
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
struct EntryStep;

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
    std::function<QImage()> drawPicture; // when set, draws the page's picture in place of picture
    std::optional<QString> group;

    // Writes the entry and prunes the history; false when the entry could not be written, with
    // the reason in *why (when given). Run as a lowered task of the history's queue, it stops as
    // soon as someone waits behind it (SerialQueue::stopAsked), leaving the entry as it was, and
    // sets *stopped (when given): it is to be run again.
    bool run(QString *why = nullptr, bool *stopped = nullptr) const;

    // Takes the steps in their order, each swapped into place after those before it (a kill
    // between two swaps leaves the ones before done, the others not begun), for a caller that
    // waits for them all: whether each writer wrote its entry, and its reason when not in *whys.
    // Files are made side by side, by the calling thread and up to `helpers` threads of the same
    // priority (none lowered), with no more than about 64 million pixels being encoded at once.
    // The history is pruned once they are all done.
    // Run as a lowered task of the history's queue, it stops (setting *stopped) as someone waits
    // behind it: the steps swapped in stay, the others are not begun or are undone.
    static QList<bool> runSteps(QList<EntryStep> steps, QList<QString> *whys, int helpers, bool *stopped = nullptr);
    // Writes the entries side by side for a caller that waits (runSteps with three helpers, the
    // entries swapped in their order).
    static QList<bool> runTogether(const QList<EntryWriter> &writers, QList<QString> *whys);

    // Called after each entry swapped into place (tests stop the process there).
    static std::function<void()> afterSwap;
    // How many times a page's marks have been encoded so far (tests).
    static int marksEncoded();

    // A page's files made in a work folder, ready to be swapped in.
    struct Staged {
        QString work;
        QList<QPair<QString, QRect>> written; // shot files encoded, with their crops
    };
    // Encodes and writes the files into a new work folder, and waits for the disk. beside: the
    // page's picture is drawn on a helper thread while the shots are encoded (a single write at
    // normal priority, which someone may wait for).
    std::optional<Staged> stageAll(QString *why, bool beside = false) const;
    // Swaps the staged entry into place; the work folder goes in any case.
    bool swapIn(const Staged &staged, QString *why) const;
    // The same for a folder staged by stageRenumbered.
    static bool swapInto(const QString &historyFolder, const QString &id, const Staged &staged, QString *error);
    // The entry's folder put together anew in a work folder with that order in the group, around
    // the text of its marks as it stands (nothing of the marks is decoded or encoded) and its
    // other files linked; none (the reason in *why) when the entry is not in the group or cannot
    // be read or written.
    static std::optional<Staged> stageRenumbered(const QString &historyFolder, const QString &id,
                                                 const QString &group, qint64 order, QString *why);

private:
    bool fail(QString *why, const QString &reason, const QString &detail = QString()) const;
    // Makes the history folder and, now and then, clears the work folders no running copy writes.
    bool readyFolder() const;
    // About how many pixels writing the entry encodes at most.
    qint64 pixels() const;
    bool stage(const QString &work, const QString &entry, QList<QPair<QString, QRect>> *written,
               QString *error, bool beside) const;
};

// One step of a write of several entries: an entry written whole (writer), or only given a
// new "order" in its group (an entry whose page is unchanged, or whose writer was left out).
// A written entry that could not be written, and that has its place in the group on disk, is
// given the new order by itself, so that the group still reads in page order.
struct EntryStep {
    std::optional<EntryWriter> writer;
    QString name; // the entry
    QString historyFolder;
    std::optional<QString> group;
    std::optional<qint64> order; // the order to give it
    bool renumber = false; // the order is to be given also without the writer
};

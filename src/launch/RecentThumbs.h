#pragma once
#include "history/Recents.h"

#include <QIcon>
#include <QList>

class QThreadPool;
class QWidget;

// The thumbnails of the Recent menus. Each entry's picture is read on a worker and kept, so that
// opening a menu never waits on the disk: the icons are given at once, showing what was read at
// an earlier opening (blank before the first), and the entries are read again on the worker,
// each only when it has been saved again since (or first seen). `shown` is painted again as each
// picture lands. An icon fits its picture into the size it is asked for, its aspect kept. What is
// kept for entries the history no longer lists is dropped. Main thread only.
namespace RecentThumbs {

QList<QIcon> icons(const QList<Recents::Entry> &entries, QWidget *shown);

// Waits until the pictures asked for so far are read and taken in (tests).
void waitForReads();
// The worker the pictures are read on (tests hold it to see a menu before they land).
QThreadPool *readers();

} // namespace RecentThumbs

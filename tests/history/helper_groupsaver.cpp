// Writes a canvas group as a quit (waited for) or an autosave (handed to the queue) does, and
// kills itself with SIGKILL right after a given number of entries has been swapped into place.
// Arguments: the history folder, an entry of the group, "quit" or "autosave", where a new page
// goes among the group's pages (-1: none), the id of that page's shot, and after how many swaps
// to die (0: never). Every page of the group gets one more mark. Prints "done" when it lived.
#include "history/EntryWriter.h"
#include "history/Recents.h"

#include "PageMaker.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 7)
        return 2;
    Recents::setFolderOverride(QString::fromLocal8Bit(argv[1]));
    const Recents::GroupLookup group = Recents::group(QString::fromLocal8Bit(argv[2]));
    const bool quit = QByteArray(argv[3]) == "quit";
    const int insertAt = QByteArray(argv[4]).toInt();
    const QUuid newShot(QString::fromLatin1(argv[5]));
    const int killAfter = QByteArray(argv[6]).toInt();
    if (!group.group)
        return 3;

    QList<Recents::GroupPage> pages;
    for (const QString &id : group.ids) {
        std::optional<Recents::Loaded> loaded = Recents::load(id);
        if (!loaded)
            return 4;
        loaded->markup.items.append(Item::arrowFrom(QPointF(3, 4), QPointF(20, 30), 1, 2));
        pages << Recents::GroupPage{{loaded->markup, loaded->images, QImage(), id, group.group, {}, {}, {}}, true};
    }
    if (insertAt >= 0) {
        PageMaker::Page page = PageMaker::page(QSize(30, 20));
        const Shot shot = page.markup.shots.first();
        page.markup.shots.first().id = newShot;
        page.images.insert(newShot, page.images.take(shot.id));
        pages.insert(insertAt, Recents::GroupPage{{page.markup, page.images, QImage(), {}, group.group, {}, {}, {}}, true});
    }

    int swaps = 0;
    EntryWriter::afterSwap = [&swaps, killAfter] {
        if (++swaps == killAfter)
            ::raise(SIGKILL);
    };
    if (quit) {
        Recents::saveGroup(*group.group, pages, SerialQueue::Wait::blocking);
    } else {
        Recents::saveGroup(*group.group, pages, std::nullopt);
        Recents::queue().sync([] {});
    }
    std::printf("done %d\n", swaps);
    std::fflush(stdout);
    return 0;
}

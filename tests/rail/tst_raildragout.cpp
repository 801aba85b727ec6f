/*
 * Tests how rail pages leave the program as files: free names chosen next to existing files,
 * promised files written from an info map, a list of files written in order in the background, PNG
 * output matching the canvas handle in size and pixels, which rows a rail drag asks files for, and
 * the private scratch folder with its pruning. The helpers make PNG sources and a screen-like
 * page, and each test writes only into a temporary folder.
 */
#include "RailFixture.h"

#include "TestEnv.h"
#include "capture/ClipboardPicture.h"
#include "export/ExportScene.h"
#include "history/HistoryFiles.h"
#include "rail/RailScratch.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// The maker captures name, colour and size by value, since it runs only later, when the file is
// written, after this call has returned.
RailDragOut::File pngFile(const QString &name, QColor colour, QSize size = QSize(40, 30))
{
    return {name, [=]() -> std::optional<RailDragOut::Data> { return RailFixture::picture(size.width(), size.height(), colour); }};
}

// A page as a screen shows one: lines of text on white, and a photo-like gradient.
QImage screenPage(QSize size)
{
    // Premultiplied ARGB32 is the format the exported PNG is converted back to at the pixel
    // comparison, so the two images compare equal only if no pixel changed.
    QImage page(size, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    // Text lines go every 18 px from y = 24 down to half the height: a 200 px page gets lines at
    // 24, 42, 60, 78 and 96.
    for (int y = 24; y < size.height() / 2; y += 18)
        p.drawText(8, y, QStringLiteral("Line %1 of the page, with words that wrap at the edge of the window").arg(y));
    QLinearGradient g(0, 0, size.width(), 0);
    g.setColorAt(0, QColor(200, 40, 40));
    g.setColorAt(1, QColor(40, 40, 200));
    // The lower half is a horizontal red-to-blue gradient, so each page mixes flat white,
    // antialiased text and smooth colour.
    p.fillRect(QRect(0, size.height() / 2, size.width(), size.height() / 2), g);
    return page;
}

// A path that cannot be opened, such as the empty path of a failed write, yields empty bytes
// rather than an error.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY here returns from this helper only; the calling test goes on even if the file could not
// be made.
void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

class TestRailDragOut : public QObject
{
    Q_OBJECT
private slots:
    void uniqueFileURL_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList{} << "Shot.png" << "Shot.png";
        QTest::newRow("taken twice") << QStringList{"Shot.png", "Shot 2.png"} << "Shot.png" << "Shot 3.png";
        // Once the name is taken, the numbered name ends in .png whatever the given suffix was.
        QTest::newRow("numbered names end in png") << QStringList{"Shot.jpeg"} << "Shot.jpeg" << "Shot 2.png";
        QTest::newRow("dots in the name") << QStringList{"a.b.png"} << "a.b.png" << "a.b 2.png";
    }
    void uniqueFileURL()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        for (const QString &e : existing)
            touch(dir.filePath(e));
        // The name is passed and compared as a full path inside the temporary folder.
        QCOMPARE(PageRail::uniqueFileURL(dir.filePath(name)), dir.filePath(expected));
    }

    void promiseWriter()
    {
        QTemporaryDir dir;
        const QList<RailDragOut::File> files{pngFile("A.png", Qt::red), pngFile("B.png", Qt::blue),
                                             {"C.png", [] { return std::optional<RailDragOut::Data>(); }}};
        // a position past the list, a missing one, a file that cannot be made: write-unknown
        for (const QVariantMap &info : {QVariantMap{{"index", 5}, {"name", "X.png"}}, QVariantMap{{"name", "X.png"}},
                                        QVariantMap{{"index", 2}, {"name", "C.png"}},
                                        QVariantMap{{"index", "1"}, {"name", "X.png"}}}) {
            // The fourth map gives the index as the string "1", which is also refused as
            // write-unknown.
            const RailDragOut::Written w = RailDragOut::writePromise(files, info, dir.path());
            QVERIFY(!w.ok());
            QVERIFY(w.unknown);
        }
        // No failed promise leaves a file or partial file behind.
        QVERIFY(QDir(dir.path()).isEmpty());

        // a promise without a name is written as Quillet.png, twice without overwriting
        const RailDragOut::Written first = RailDragOut::writePromise(files, {{"index", 1}}, dir.path());
        QVERIFY(first.ok());
        // Index 1 picks B, the blue file, so the file is picked by its position, not by the name
        // in the map.
        QCOMPARE(first.path, dir.filePath("Quillet.png"));
        const RailDragOut::Written second = RailDragOut::writePromise(files, {{"index", 0}}, dir.path());
        QCOMPARE(second.path, dir.filePath("Quillet 2.png"));
        QCOMPARE(QImage(first.path).pixelColor(0, 0), QColor(Qt::blue));
        QCOMPARE(QImage(second.path).pixelColor(0, 0), QColor(Qt::red));

        // a folder that cannot be written gives the write's error, not write-unknown
        const RailDragOut::Written failed = RailDragOut::writePromise(files, {{"index", 0}}, dir.filePath("none/x"));
        // The folder "none/x" does not exist, so this failure comes from the write itself and is
        // not reported as write-unknown.
        QVERIFY(!failed.ok());
        QVERIFY(!failed.unknown);
    }

    void writingKeepsOrderAndNames()
    {
        QTemporaryDir dir;
        RailDragOut out;
        out.files = {pngFile("Shot.png", Qt::red), {"Bad.png", [] { return std::optional<RailDragOut::Data>(); }},
                     pngFile("Shot.png", Qt::green),
                     {"Raw.png", [] {
                          // Data may also be ready-made PNG bytes rather than an image; these are
                          // written as they are.
                          QByteArray png;
                          QBuffer b(&png);
                          b.open(QIODevice::WriteOnly);
                          RailFixture::picture(5, 5, Qt::yellow).save(&b, "PNG");
                          return std::optional<RailDragOut::Data>(png);
                      }}};
        // Writing runs in the background; QTRY_VERIFY turns the event loop until the future in
        // done has finished.
        const RailDragOut::Pending pending = out.startWriting(dir.path());
        QTRY_VERIFY(pending.done.isFinished());
        const QStringList paths = pending.written();
        // Bad.png has no data and is skipped, and the second Shot.png gets Shot 2.png, so the list
        // keeps its order without gaps.
        QCOMPARE(paths, (QStringList{dir.filePath("Shot.png"), dir.filePath("Shot 2.png"), dir.filePath("Raw.png")}));
        // Index 1 is now the second Shot.png, the green one.
        QCOMPARE(QImage(paths.at(1)).pixelColor(1, 1), QColor(Qt::green));
        QCOMPARE(QImage(paths.at(2)).pixelColor(1, 1), QColor(Qt::yellow));
    }

    // Every way a page leaves as a PNG file gives the size the canvas's drag handle gives (which
    // saves like Ctrl+S), and the same pixels.
    void everyWayOutWritesTheSameSize_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QSize>("size");
        // Each way out is tried on a small page and on a full-screen one.
        for (const char *way : {"rail drag", "history entry", "clipboard"}) {
            QTest::addRow("%s, 250x200", way) << way << QSize(250, 200);
            QTest::addRow("%s, 1440x900", way) << way << QSize(1440, 900);
        }
    }
    void everyWayOutWritesTheSameSize()
    {
        QFETCH(QString, way);
        QFETCH(QSize, size);
        const QImage page = screenPage(size);
        QTemporaryDir dir;
        // The handle's file, saved at scale 1, is the reference for size and pixels.
        const QByteArray handle = bytesOf(ExportScene::save(page, dir.filePath("saved"), 1));
        QVERIFY(!handle.isEmpty());
        QByteArray out;
        if (way == "rail drag")
            out = bytesOf(RailDragOut::writeData(page, "Page.png", dir.path()).path);
        else if (way == "history entry")
            out = HistoryFiles::pngData(page);
        else
            out = ClipboardPicture::pngData(page, 1);
        // The output may differ by at most a tenth of the handle's size: for a 10000-byte handle,
        // 9000 to 11000 bytes.
        QVERIFY2(qAbs(out.size() - handle.size()) <= handle.size() / 10,
                 qPrintable(QStringLiteral("%1 bytes, the handle's %2").arg(out.size()).arg(handle.size())));
        QCOMPARE(QImage::fromData(out).convertToFormat(QImage::Format_ARGB32_Premultiplied), page);
    }

    void dragFilesFromTheRail()
    {
        RailFixture f;
        f.pages(4, 0);
        const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::black};
        QList<RailRow> asked;
        // Each row asked for is recorded, so the test can check which rows a drag asks for and in
        // what order.
        f.rail->fileFor = [&](const RailRow &row) -> std::optional<RailDragOut::File> {
            asked.append(row);
            if (row.page == 2)
                return std::nullopt; // this row has no file
            return pngFile(QStringLiteral("Page %1.png").arg(row.page), colours.at(row.page));
        };
        // pick 3, 1 and 2 (in that order), drag from 3
        f.rail->pressThumb(f.rail->order().at(3), {}, Qt::ControlModifier);
        // Page 0 is the current page; this Ctrl-press leaves it out of the drag, as only pages 1,
        // 2 and 3 are asked for.
        f.rail->pressThumb(f.rail->order().at(0), {}, Qt::ControlModifier);
        f.rail->pressThumb(f.rail->order().at(1), {}, Qt::ControlModifier);
        f.rail->pressThumb(f.rail->order().at(2), {}, Qt::ControlModifier);
        const QStringList a = f.rail->writeDragFiles(f.rail->order().at(3));
        // Rows are asked for in rail order, not in the order they were picked (3, 1, 2).
        QCOMPARE(asked, (QList<RailRow>{RailRow::ofPage(1), RailRow::ofPage(2), RailRow::ofPage(3)}));
        // Page 2 has no file, so two files are written.
        QCOMPARE(a.size(), 2);
        QCOMPARE(QFileInfo(a.at(0)).fileName(), QStringLiteral("Page 1.png"));
        QCOMPARE(QFileInfo(a.at(1)).fileName(), QStringLiteral("Page 3.png"));

        // drag B from an unpicked thumbnail: only it, into a folder of its own; A's files stay
        f.rail->fileFor = [&](const RailRow &row) -> std::optional<RailDragOut::File> {
            return pngFile(QStringLiteral("Page 1.png"), Qt::white);
        };
        const QStringList b = f.rail->writeDragFiles(f.rail->order().at(0));
        QCOMPARE(b.size(), 1);
        // Each drag writes into a folder of its own, so this second Page 1.png does not replace
        // the first.
        QVERIFY(QFileInfo(b.first()).path() != QFileInfo(a.first()).path());
        QCOMPARE(QImage(a.at(0)).pixelColor(0, 0), QColor(Qt::green));
        QCOMPARE(QImage(a.at(1)).pixelColor(0, 0), QColor(Qt::black));

        // no file for any row: no drag
        f.rail->fileFor = [](const RailRow &) { return std::optional<RailDragOut::File>(); };
        // When no row gives a file, and when fileFor is unset, the drag writes nothing.
        QVERIFY(f.rail->writeDragFiles(f.rail->order().at(0)).isEmpty());
        f.rail->fileFor = nullptr;
        QVERIFY(f.rail->writeDragFiles(f.rail->order().at(0)).isEmpty());
    }

    void scratchFolderIsPrivate()
    {
        // The exports' per-user folder, not one of the rail's own.
        const QString base = RailScratch::folder();
        // The scratch folder is Quillet under XDG_RUNTIME_DIR.
        QCOMPARE(base, QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath("Quillet"));
        struct stat st;
        // lstat looks at the path itself, so a link in its place would be seen as a link and not
        // as its target.
        QCOMPARE(::lstat(QFile::encodeName(base).constData(), &st), 0);
        // Only the owner may read, write or enter the folder.
        QCOMPARE(int(st.st_mode & 0777), 0700);

        // old drag folders go whole; a link is removed without touching what it points to
        QTemporaryDir outside;
        touch(outside.filePath("keep.txt"));
        const QString old = RailScratch::newDragFolder();
        QVERIFY(!old.isEmpty());
        // On Unix QFile::link makes a symbolic link, here one pointing at a folder outside the
        // scratch area.
        QVERIFY(QFile::link(outside.path(), old + "/link"));
        touch(old + "/Shot.png");
        const QString fresh = RailScratch::newDragFolder();
        QVERIFY(QFileInfo::exists(old)); // not old enough yet
        // An age of -1 makes every drag folder old enough to prune, including the one just made.
        RailScratch::prune(base, -1);    // everything counts as old
        QVERIFY(!QFileInfo::exists(old));
        QVERIFY(!QFileInfo::exists(fresh));
        // The file behind the link is still there after the link is removed.
        QVERIFY(QFileInfo::exists(outside.filePath("keep.txt")));
    }
};

QUILLET_TEST_MAIN(TestRailDragOut)
#include "tst_raildragout.moc"

// The preferences file as others may leave it: odd files are set aside at once with one line,
// changes made elsewhere are seen at the next read and survive our own writes.
#include "TestEnv.h"
#include "platform/Preferences.h"
#include "platform/RegularFile.h"

#include <QJsonArray>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

namespace {
QStringList problems;

QString path() { return Preferences::shared().filePath(); }

void writeJson(const QJsonObject &o)
{
    QDir().mkpath(QFileInfo(path()).path());
    QFile f(path());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(o).toJson());
}

// Application ids taking about `bytes` bytes as a compact JSON list.
QJsonArray ids(qint64 bytes)
{
    QJsonArray out;
    for (qint64 taken = 2; taken < bytes - 64;) {
        const QString id = QStringLiteral("org.example.Application%1").arg(out.size());
        out.append(id);
        taken += id.size() + 3;
    }
    return out;
}

QJsonObject onDisk()
{
    QFile f(path());
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}
} // namespace

class PreferencesFile : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QDir(QFileInfo(path()).path()).removeRecursively();
        Preferences::shared().reload();
        problems.clear();
    }

    // First, before any logger is set: a problem then still reaches the log once it is.
    void problemsBeforeTheLoggerAreHandedOver()
    {
        writeJson({});
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{ not json");
        f.close();
        Preferences::shared().reload();
        Preferences::setProblemLogger([](const QString &line) { problems << line; });
        QCOMPARE(problems.size(), 1);
        QVERIFY(problems.first().contains("kept aside as"));
    }

    void oddFilesAreSetAside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("folder") << "folder";
        QTest::newRow("larger than the cap") << "huge";
    }
    void oddFilesAreSetAside()
    {
        QFETCH(QString, kind);
        QDir().mkpath(QFileInfo(path()).path());
        const QByteArray native = QFile::encodeName(path());
        if (kind == "fifo")
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        else if (kind == "zero")
            QCOMPARE(::symlink("/dev/zero", native.constData()), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkdir(path()));
        else {
            QFile f(path());
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(64 * 1024 * 1024));
        }
        Preferences::shared().reload();
        QVERIFY(!Preferences::shared().contains("anything"));
        QVERIFY(!Preferences::shared().contains("anything")); // read once, said once
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().contains("kept aside as"), qPrintable(problems.first()));

        // The store works on: a regular file, private, in a private folder.
        QVERIFY(Preferences::shared().setValue("style.size", 1));
        QCOMPARE(Preferences::shared().intValue("style.size"), 1);
        QVERIFY(QFileInfo(path()).isFile() && !QFileInfo(path()).isSymLink());
        QCOMPARE(QFileInfo(path()).permissions() & 0x0077, QFile::Permissions());
        QDir(path() + ".bad").removeRecursively();
        QFile::remove(path() + ".bad");
    }

    // A preferences file kept elsewhere (a folder of dotfiles) and linked here is the user's.
    void aLinkToARegularFileIsRead()
    {
        QTemporaryDir elsewhere;
        QFile f(elsewhere.filePath("prefs.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"style.size": 3})");
        f.close();
        QDir().mkpath(QFileInfo(path()).path());
        QCOMPARE(::symlink(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(path()).constData()), 0);
        Preferences::shared().reload();
        QCOMPARE(Preferences::shared().intValue("style.size"), 3);
        QVERIFY(problems.isEmpty());
    }

    void changesMadeElsewhereAreSeenAndKept()
    {
        QVERIFY(Preferences::shared().setValue("history.paused", true));
        QCOMPARE(Preferences::shared().boolValue("history.paused"), true);
        QCOMPARE(QFileInfo(QFileInfo(path()).path()).permissions() & 0x0077, QFile::Permissions());
        // An editor changes one key and adds another while we run.
        QJsonObject edited = onDisk();
        edited.insert("history.paused", false);
        edited.insert("shortcut.areaToCanvas", QJsonObject{{"keyCode", 19}, {"modifiers", 12}, {"key", "2"}});
        writeJson(edited);
        QCOMPARE(Preferences::shared().boolValue("history.paused"), false);
        QVERIFY(Preferences::shared().value("shortcut.areaToCanvas").isObject());
        // Our next change keeps theirs.
        QVERIFY(Preferences::shared().setValue("dock.hidden", true));
        const QJsonObject after = onDisk();
        QCOMPARE(after.value("history.paused").toBool(true), false);
        QVERIFY(after.value("shortcut.areaToCanvas").isObject());
        QCOMPARE(after.value("dock.hidden").toBool(), true);
        // A key removed elsewhere is gone here too.
        edited = onDisk();
        edited.remove("dock.hidden");
        writeJson(edited);
        QVERIFY(!Preferences::shared().contains("dock.hidden"));
        QVERIFY(problems.isEmpty());
    }

    void twoProcessesWritingDifferentKeysKeepBoth()
    {
        constexpr int count = 40;
        QProcess other;
        other.start(TestEnv::helperPath("platform_helper_prefwriter"), {"other", QString::number(count)});
        QVERIFY(other.waitForStarted());
        for (int i = 0; i < count; ++i)
            QVERIFY(Preferences::shared().setValue("mine." + QString::number(i), i));
        QVERIFY(other.waitForFinished(60000));
        QCOMPARE(other.exitCode(), 0);
        const QJsonObject all = onDisk();
        for (int i = 0; i < count; ++i) {
            QVERIFY2(all.contains("mine." + QString::number(i)), qPrintable(QString::number(i)));
            QVERIFY2(all.contains("other." + QString::number(i)), qPrintable(QString::number(i)));
        }
    }

    // Files another program or the user left, each within the cap a read takes: a change keeps
    // every value of the file, and the file written stays within that cap too.
    void aChangeKeepsEveryValue_data()
    {
        QTest::addColumn<QByteArray>("original");
        QJsonValue deep = QJsonValue(1);
        for (int i = 0; i < 1023; ++i)
            deep = QJsonArray{deep};
        QTest::newRow("a value 1,023 lists deep")
            << QJsonDocument(QJsonObject{{"deep", deep}, {"export.folder", "/home/somebody/Shots"}}).toJson(QJsonDocument::Compact);
        QTest::newRow("a list of 3 MB")
            << QJsonDocument(QJsonObject{{"send.extraApps", ids(3000000)}, {"style.size", 1}}).toJson(QJsonDocument::Compact);
        // Written by hand, indented: just within the cap.
        QJsonObject many;
        // Each key takes a line of 67 bytes: 4 spaces, its name of 15 and quotes, a colon and a
        // space, a value of 40 and its quotes, a comma and the line's end.
        for (int i = 0; i < (RegularFile::settingsCap - 200) / 67; ++i)
            many.insert(QStringLiteral("user.note%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("x").repeated(40));
        const QByteArray indented = QJsonDocument(many).toJson(QJsonDocument::Indented);
        QVERIFY(indented.size() > RegularFile::settingsCap - 1000);
        QTest::newRow("an indented file of 4 MB") << indented;
    }
    void aChangeKeepsEveryValue()
    {
        QFETCH(QByteArray, original);
        QVERIFY(original.size() <= RegularFile::settingsCap);
        QDir().mkpath(QFileInfo(path()).path());
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(original);
        f.close();
        Preferences::shared().reload();
        QVERIFY(Preferences::shared().setValue("history.paused", true));
        QVERIFY2(QFileInfo(path()).size() <= RegularFile::settingsCap, qPrintable(QString::number(QFileInfo(path()).size())));
        // Read again from the file, as the next start does.
        Preferences::shared().reload();
        QJsonObject expected = QJsonDocument::fromJson(original).object();
        QVERIFY(!expected.isEmpty());
        expected.insert("history.paused", true);
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            QVERIFY2(Preferences::shared().value(it.key()) == it.value(), qPrintable(it.key()));
        QCOMPARE(onDisk(), expected);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        QVERIFY(!QFileInfo::exists(path() + ".bad"));
    }

    // A change that would make the file larger than a read takes is not kept: the file stays as
    // it was, byte for byte, the values with it, and the log and the notice say why.
    void aChangePastTheCapIsNotKept()
    {
        const QJsonArray many = ids(RegularFile::settingsCap - 100);
        const QByteArray original = QJsonDocument(QJsonObject{{"send.extraApps", many}}).toJson(QJsonDocument::Compact);
        QVERIFY(original.size() <= RegularFile::settingsCap);
        QDir().mkpath(QFileInfo(path()).path());
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(original);
        f.close();
        Preferences::shared().reload();
        QStringList notices;
        Preferences::setNotKeptNotice([&notices](const QString &reason) { notices << reason; });
        QVERIFY(!Preferences::shared().setValue("export.folder", QStringLiteral("/a/long/folder/name/").repeated(20)));
        Preferences::setNotKeptNotice({});
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.first().contains("more than"), qPrintable(notices.first()));
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().contains("not kept"), qPrintable(problems.first()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), original);
        f.close();
        QVERIFY(!Preferences::shared().contains("export.folder"));
        QCOMPARE(Preferences::shared().stringList("send.extraApps")->size(), many.size());
    }

    // What is set aside is the file as it was found, and a later one set aside keeps the earlier.
    void eachFileSetAsideIsKept()
    {
        QDir().mkpath(QFileInfo(path()).path());
        QList<QByteArray> originals;
        for (int i = 0; i < 3; ++i) {
            const QByteArray bytes = i == 1 ? QByteArray(RegularFile::settingsCap + 10, ' ') + "{}"
                                            : QByteArray("{ \"style.size\": ") + QByteArray::number(i) + " oops";
            QFile f(path());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
            f.close();
            originals << bytes;
            Preferences::shared().reload();
            QVERIFY(!Preferences::shared().contains("style.size"));
            // The store goes on with a file of its own.
            QVERIFY(Preferences::shared().setValue("style.size", 3));
        }
        QCOMPARE(problems.size(), 3);
        const QStringList aside{path() + ".bad", path() + ".bad.2", path() + ".bad.3"};
        for (int i = 0; i < 3; ++i) {
            QFile kept(aside[i]);
            QVERIFY2(kept.open(QIODevice::ReadOnly), qPrintable(aside[i]));
            QVERIFY2(kept.readAll() == originals[i], qPrintable(aside[i]));
            QVERIFY2(problems[i].contains(aside[i]), qPrintable(problems[i]));
        }
        QCOMPARE(Preferences::shared().intValue("style.size"), std::optional<qint64>(3));
    }

    // Last, since a process keeps it: the memory scope starts empty, holds what is written,
    // and neither reads nor writes the file, whoever changes it meanwhile.
    void theMemoryScopeLeavesTheFileAlone()
    {
        writeJson({{"history.paused", true}, {"export.halfSize", true}});
        QCOMPARE(Preferences::shared().boolValue("history.paused"), std::optional<bool>(true));
        Preferences::shared().useMemoryScope();
        QVERIFY(Preferences::shared().inMemoryScope());
        QVERIFY(!Preferences::shared().contains("export.halfSize"));
        QVERIFY(Preferences::shared().setValue("history.paused", false));
        QVERIFY(Preferences::shared().setValue("style.size", 2));
        QVERIFY(Preferences::shared().remove("history.paused"));
        writeJson({{"canvas.railWidth", 300}});
        Preferences::shared().reload();
        QVERIFY(!Preferences::shared().contains("canvas.railWidth"));
        QCOMPARE(Preferences::shared().intValue("style.size"), std::optional<qint64>(2));
        QVERIFY(!Preferences::shared().contains("history.paused"));
        QCOMPARE(onDisk(), QJsonObject({{"canvas.railWidth", 300}}));
    }
};

QUILLET_TEST_MAIN_CORE(PreferencesFile)
#include "tst_preferencesfile.moc"

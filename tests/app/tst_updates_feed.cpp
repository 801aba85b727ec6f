/*
 * Tests the update flow end to end against a local HTTP server: a feed of releases is served, a
 * gzip tarball signed with Ed25519 is downloaded, and it is installed into a temporary install
 * folder. Each test builds a Release. The Release overrides the build values (version 1.9, feed
 * address, public key) and wires the hooks of Updates so that makeUpdater creates an
 * AppcastUpdater aimed at that folder, counting relaunches and toasts. serveRelease fills the
 * server's table, updates.start() begins a check, and the test then waits on the updater or on the
 * activity log. init empties the log before each test, so logMessages sees only that test's lines.
 */
#include "TestEnv.h"

#include "app/ActivityLog.h"
#include "app/AppcastUpdater.h"
#include "app/UpdateInstaller.h"
#include "app/Updates.h"
#include "platform/BuildInfo.h"

#include <QTcpServer>
#include <QTimer>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <openssl/evp.h>

namespace {
// A small HTTP/1.1 server on 127.0.0.1 that answers GET requests from a table of paths.
class HttpServer : public QObject
{
public:
    // Each accepted socket is served on every readyRead, so a request that arrives in several
    // pieces is gathered in pending until its headers end.
    HttpServer()
    {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting sockets, so all of them are
            // taken.
            while (QTcpSocket *socket = server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        });
        // No port is given, so any free port is used; url() reads it back.
        server.listen(QHostAddress::LocalHost);
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }
    // Path to response body; a path missing here is answered 404 with the body "not found".
    QHash<QString, QByteArray> files;
    // Paths answered with a large length and then a byte every 20 ms, never to the end.
    QSet<QString> dripping;
    // Every request path in order of arrival, so tests can check which requests were made, or that
    // none were.
    QStringList requests;

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray &buffer = pending[socket];
        buffer += socket->readAll();
        // The blank line ends the headers; until it arrives, the bytes wait in pending.
        if (!buffer.contains("\r\n\r\n"))
            return;
        // The second space-separated token of the request line, e.g. "/appcast.xml" from "GET
        // /appcast.xml HTTP/1.1"; value() gives an empty path if there is no such token.
        const QString path = QString::fromLatin1(buffer.split(' ').value(1));
        pending.remove(socket);
        requests.append(path);
        if (dripping.contains(path)) {
            // At one byte every 20 ms, 100,000,000 bytes would take about 23 days, so only the
            // client's own time limit ends the reply.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n");
            // Parented to the socket, so the timer stops and is freed with it.
            auto *drip = new QTimer(socket);
            connect(drip, &QTimer::timeout, socket, [socket] { socket->write("x"); });
            drip->start(20);
            return;
        }
        const auto it = files.constFind(path);
        const QByteArray body = it == files.constEnd() ? QByteArray("not found") : it.value();
        socket->write((it == files.constEnd() ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\n")
                      + QByteArray("Content-Length: ") + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n" + body);
        // Every other reply closes after one response, and the socket is deleted once the
        // disconnect completes.
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
    QTcpServer server;
    QHash<QTcpSocket *, QByteArray> pending;
};

// An Ed25519 key pair made for the test.
struct KeyPair
{
    KeyPair()
    {
        // A fresh key for each KeyPair, so a second KeyPair signs with a key the build does not
        // trust.
        EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key);
        EVP_PKEY_CTX_free(ctx);
        // A raw Ed25519 public key is 32 bytes, the form the build's public key takes once base64
        // is decoded.
        size_t length = 32;
        publicKey.resize(32);
        EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(publicKey.data()), &length);
    }
    ~KeyPair() { EVP_PKEY_free(key); }
    QByteArray sign(const QByteArray &data) const
    {
        // An Ed25519 signature is always 64 bytes; Ed25519 signs the message itself in one call,
        // which is why no digest is passed.
        QByteArray signature(64, '\0');
        size_t length = 64;
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
        EVP_MD_CTX_free(ctx);
        return signature;
    }
    EVP_PKEY *key = nullptr;
    QByteArray publicKey;
};

void writeFile(const QString &path, const QByteArray &data)
{
    // Parent folders are made first so nested paths such as "bin/quillet" can be written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // QVERIFY returns only from this helper; the failure is recorded and the caller goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing file reads as empty, so logMessages gives an empty list when nothing was logged.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A gzip-compressed tar of the given files (relative path -> contents).
QByteArray tarball(const QHash<QString, QByteArray> &files, const QStringList &extraArgs = {})
{
    // The files are written into a temporary folder, and tar writes the archive to standard
    // output.
    QTemporaryDir dir;
    QStringList names;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        writeFile(dir.filePath(it.key()), it.value());
        names.append(it.key());
    }
    QProcess tar;
    tar.setWorkingDirectory(dir.path());
    // extraArgs come before the names, so options such as --transform apply to every member.
    tar.start(QStringLiteral("tar"), QStringList{QStringLiteral("-czf"), QStringLiteral("-")}
                                         + extraArgs + names);
    tar.waitForFinished();
    // Empty if tar fails or cannot start; initTestCase checks for that.
    return tar.readAllStandardOutput();
}

QStringList logMessages()
{
    QStringList messages;
    const QStringList lines = QString::fromUtf8(readFile(ActivityLog::logPath())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines)
        messages.append(line.section(QLatin1Char(' '), 1));
    return messages;
}

QByteArray item(const QString &version, const QString &url, qint64 length, const QByteArray &signature)
{
    // The build is always 58, which is why the logged lines read "1.10 (58)".
    return QStringLiteral("<item><title>Quillet %1</title><enclosure url=\"%2\" length=\"%3\" "
                          "type=\"application/gzip\" update:version=\"%1\" update:build=\"58\" "
                          "update:edSignature=\"%4\"/></item>")
        .arg(version, url)
        .arg(length)
        .arg(QString::fromLatin1(signature.toBase64()))
        .toUtf8();
}

QByteArray rss(const QByteArray &items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
           "xmlns:update=\"urn:x-quillet:update\"><channel><title>Quillet</title>"
           + items + "</channel></rss>";
}
} // namespace

class TestUpdatesFeed : public QObject
{
    Q_OBJECT

    KeyPair keys;
    // Built once, holding a marker that says "1.10" and a "bin/quillet" of "new program".
    QByteArray archive;

    // One per test. Its constructor seeds the folder as a 1.9 install; stale.txt is a file that a
    // full install must not keep.
    struct Release
    {
        HttpServer server;
        QTemporaryDir installDir;
        Updates updates;
        AppcastUpdater *updater = nullptr;
        int relaunches = 0;
        QStringList toasts;
        // True by default because the test server speaks plain HTTP; one test clears it to see the
        // feed refused.
        bool allowPlainHttp = true;
        // 500 makes both limits half a second, which the log reports as "0.5 s".
        int timeoutMs = 0; // both time limits, when set

        Release(const QByteArray &publicKey)
        {
            // A marker naming 1.9; removing it makes the folder count as not owned by the updater.
            writeFile(installDir.filePath(UpdateInstaller::markerName), "1.9");
            writeFile(installDir.filePath(QStringLiteral("bin/quillet")), "old program");
            writeFile(installDir.filePath(QStringLiteral("stale.txt")), "left from 1.9");
            BuildInfo::overrideValue(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.9"));
            BuildInfo::overrideValue(QStringLiteral("SUFeedURL"), server.url(QStringLiteral("/appcast.xml")));
            BuildInfo::overrideValue(QStringLiteral("SUPublicEDKey"), QString::fromLatin1(publicKey.toBase64()));
            updates.captureSessionExists = [] { return false; };
            updates.titledWindowVisible = [] { return false; };
            updates.showToast = [this](const QString &text, double) { toasts.append(text); };
            // Reads the overridden build values and the allowPlainHttp and timeoutMs fields when
            // it is called, not when the Release is built, so tests set those fields after
            // construction and before start(). updater keeps a raw pointer, while ownership passes
            // to Updates.
            updates.makeUpdater = [this](Updates &agent) {
                AppcastUpdater::Config config;
                config.feedUrl = QUrl(*Updates::feedURL());
                config.publicKey = QByteArray::fromBase64(BuildInfo::publicEdKey().toLatin1());
                config.currentVersion = BuildInfo::version();
                config.installFolder = installDir.path();
                config.allowPlainHttp = allowPlainHttp;
                if (timeoutMs > 0)
                    config.feedTimeoutMs = config.downloadTimeoutMs = timeoutMs;
                config.relaunch = [this] { ++relaunches; };
                config.showMessage = [this](const QString &text) { toasts.append(text); };
                auto made = std::make_unique<AppcastUpdater>(std::move(config), agent);
                updater = made.get();
                return std::unique_ptr<Updater>(std::move(made));
            };
        }
        // Waits up to 10 s for an updater to exist and finish checking; used where the expected
        // outcome is no download.
        void waitForCheck() { QTRY_VERIFY_WITH_TIMEOUT(updater && !updater->isChecking(), 10000); }
    };

    // The feed lists an older 1.8 item first, with a junk signature and a path that is not served,
    // ahead of the release under test. length may differ from the real download size so the length
    // checks can be tested.
    void serveRelease(Release &release, const QByteArray &download, qint64 length,
                      const QByteArray &signature, const QString &version = QStringLiteral("1.10"))
    {
        release.server.files.insert(QStringLiteral("/quillet.tar.gz"), download);
        release.server.files.insert(
            QStringLiteral("/appcast.xml"),
            rss(item(QStringLiteral("1.8"), release.server.url(QStringLiteral("/old.tar.gz")), 10, QByteArray(64, 'x'))
                + item(version, release.server.url(QStringLiteral("/quillet.tar.gz")), length, signature)));
    }

private slots:
    void initTestCase()
    {
        // tar must be on the path; an empty archive means it failed.
        archive = tarball({{UpdateInstaller::markerName, "1.10"}, {QStringLiteral("bin/quillet"), "new program"}});
        QVERIFY(!archive.isEmpty());
    }

    void init()
    {
        // The log is closed before its file is removed, so the next write starts a fresh file.
        ActivityLog::closeForTesting();
        QFile::remove(ActivityLog::logPath());
    }

    void newerSignedReleaseIsInstalled()
    {
        Release release(keys.publicKey);
        serveRelease(release, archive, archive.size(), keys.sign(archive));
        release.updates.start();
        QTRY_VERIFY(release.updater && release.updater->hasDownloadReady());
        QCOMPARE(logMessages(), QStringList({QStringLiteral("update: found 1.10 (58)"),
                                             QStringLiteral("update: 1.10 (58) downloaded, installs when the app is idle or quits")}));
        // The download is ready, but nothing is installed until the app is idle or quits.
        QCOMPARE(readFile(release.installDir.filePath(QStringLiteral("bin/quillet"))), QByteArray("old program"));

        // Installs in place and relaunches once; stale.txt is gone afterwards, leaving only the
        // marker and bin.
        QVERIFY(release.updates.installNowIfReady());
        QCOMPARE(release.relaunches, 1);
        QCOMPARE(readFile(release.installDir.filePath(QStringLiteral("bin/quillet"))), QByteArray("new program"));
        QCOMPARE(readFile(release.installDir.filePath(UpdateInstaller::markerName)), QByteArray("1.10"));
        QCOMPARE(QDir(release.installDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({UpdateInstaller::markerName, QStringLiteral("bin")}));
        QVERIFY(release.toasts.isEmpty()); // a background check tells nothing
    }

    void waitingReleaseInstallsAtQuit()
    {
        Release release(keys.publicKey);
        serveRelease(release, archive, archive.size(), keys.sign(archive));
        release.updates.start();
        QTRY_VERIFY(release.updater && release.updater->hasDownloadReady());
        // Sends the quit signal directly; the waiting download installs there and then, with no
        // relaunch.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        QCOMPARE(readFile(release.installDir.filePath(QStringLiteral("bin/quillet"))), QByteArray("new program"));
        QCOMPARE(release.relaunches, 0);
    }

    void failedInstallKeepsTheOldFilesAndStartsAgain()
    {
        Release release(keys.publicKey);
        serveRelease(release, archive, archive.size(), keys.sign(archive));
        release.updates.start();
        QTRY_VERIFY(release.updater && release.updater->hasDownloadReady());
        // The marker is removed after the download, so the install is refused; the app is still
        // relaunched and the old program stays.
        QFile::remove(release.installDir.filePath(UpdateInstaller::markerName));
        QVERIFY(release.updates.installNowIfReady());
        QCOMPARE(release.relaunches, 1);
        QCOMPARE(readFile(release.installDir.filePath(QStringLiteral("bin/quillet"))), QByteArray("old program"));
        // The log names the folder by its kind and place only.
        QCOMPARE(logMessages().last(), QStringLiteral("update: stopped, app.quillet.updater 4001 could not install 1.10 (58): the install folder is not ours to replace: ")
                                           + ActivityLog::fileWords(release.installDir.path()));
    }

    void badReleasesInstallNothing_data()
    {
        QTest::addColumn<QByteArray>("feed");     // empty: the feed of serveRelease
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("download");        // 0 good, 1 one byte flipped, 2 signed by another key
        QTest::addColumn<int>("lengthChange");    // added to the true length in the feed
        QTest::addColumn<QString>("logged");      // the one line written, empty for none
        // Rows with a feed replace the served feed; download 1 flips one bit, download 2 signs
        // with a fresh key.
        QTest::newRow("not XML") << QByteArray("this is { not xml") << "" << 0 << 0
                                 << "update: stopped, app.quillet.updater 1000 the feed is not XML (Start tag expected.)";
        QTest::newRow("not a feed") << QByteArray("<html><body/></html>") << "" << 0 << 0
                                    << "update: stopped, app.quillet.updater 1000 the feed is not an RSS feed";
        QTest::newRow("no items") << rss("") << "" << 0 << 0
                                  << "update: stopped, app.quillet.updater 1000 the feed has no usable item";
        QTest::newRow("older version") << QByteArray() << "1.8.9" << 0 << 0 << "";
        QTest::newRow("same version") << QByteArray() << "1.9" << 0 << 0 << "";
        QTest::newRow("flipped byte") << QByteArray() << "1.10" << 1 << 0
                                      << "update: stopped, app.quillet.updater 3001 the download of 1.10 (58) was discarded: its signature does not match";
        QTest::newRow("another key") << QByteArray() << "1.10" << 2 << 0
                                     << "update: stopped, app.quillet.updater 3001 the download of 1.10 (58) was discarded: its signature does not match";
        // A feed length one short stops the download once it passes that length; a length one over
        // finds the download too short.
        QTest::newRow("download longer than the feed says") << QByteArray() << "1.10" << 0 << -1
                                                             << "update: stopped, app.quillet.updater 3001 the download of 1.10 (58) was discarded: more than {less} bytes, the feed says {less}";
        QTest::newRow("download shorter than the feed says") << QByteArray() << "1.10" << 0 << 1
                                                              << "update: stopped, app.quillet.updater 3001 the download of 1.10 (58) was discarded: {size} bytes, the feed says {more}";
    }
    void badReleasesInstallNothing()
    {
        QFETCH(QByteArray, feed);
        QFETCH(QString, version);
        QFETCH(int, download);
        QFETCH(int, lengthChange);
        QFETCH(QString, logged);
        Release release(keys.publicKey);
        QByteArray served = archive;
        if (download == 1)
            served[served.size() / 2] = char(served.at(served.size() / 2) ^ 0x01);
        const QByteArray signature = download == 2 ? KeyPair().sign(archive) : keys.sign(archive);
        // lengthChange shifts only the length written in the feed, never the bytes served.
        serveRelease(release, served, archive.size() + lengthChange, signature, version);
        if (!feed.isEmpty())
            release.server.files.insert(QStringLiteral("/appcast.xml"), feed);
        release.updates.start();
        release.waitForCheck();

        QVERIFY(!release.updater->hasDownloadReady());
        QVERIFY(!release.updates.installNowIfReady());
        QCOMPARE(readFile(release.installDir.filePath(QStringLiteral("bin/quillet"))), QByteArray("old program"));
        QStringList messages = logMessages();
        // Rows that reach the download also log "found"; dropping it leaves each row with at most
        // its one expected line.
        messages.removeAll(QStringLiteral("update: found 1.10 (58)"));
        // For a 1000-byte archive, {size} becomes 1000, {less} 999 and {more} 1001.
        const QString expected = QString(logged)
                                     .replace(QStringLiteral("{size}"), QString::number(archive.size()))
                                     .replace(QStringLiteral("{less}"), QString::number(archive.size() - 1))
                                     .replace(QStringLiteral("{more}"), QString::number(archive.size() + 1));
        QCOMPARE(messages, expected.isEmpty() ? QStringList() : QStringList(expected));
    }

    // A server that answers and then sends a byte now and then never trips the transfer
    // time-out: the feed and the download are given up at their time limit, and the updater can
    // check again.
    void neverEndingRepliesAreGivenUp_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("said");
        QTest::newRow("feed") << "/appcast.xml" << "update: stopped, app.quillet.updater 1002 could not read the feed: it did not end within 0.5 s";
        QTest::newRow("download") << "/quillet.tar.gz" << "update: stopped, app.quillet.updater 2001 could not download 1.10 (58): it did not end within 0.5 s";
    }
    void neverEndingRepliesAreGivenUp()
    {
        QFETCH(QString, path);
        QFETCH(QString, said);
        Release release(keys.publicKey);
        release.timeoutMs = 500;
        serveRelease(release, archive, archive.size(), keys.sign(archive));
        // The server sends headers and then a byte every 20 ms, so only the 500 ms limit ends the
        // reply.
        release.server.dripping.insert(path);
        release.updates.start();
        QTRY_VERIFY_WITH_TIMEOUT(logMessages().contains(said), 10000);
        // Not checking after giving up means another check can begin.
        QVERIFY(!release.updater->isChecking());
        QVERIFY(!release.updater->hasDownloadReady());
    }

    void userCheckTellsTheOutcome()
    {
        Release release(keys.publicKey);
        // The served release equals the current 1.9, so there is nothing to install.
        serveRelease(release, archive, archive.size(), keys.sign(archive), QStringLiteral("1.9"));
        release.updates.start();
        release.waitForCheck();
        // The start-up check is a background check and shows no toast.
        QVERIFY(release.toasts.isEmpty());
        // A user check reports its outcome as a toast, while logging nothing when nothing was
        // found or failed.
        release.updates.checkForUpdates();
        release.waitForCheck();
        QCOMPARE(release.toasts, QStringList(QStringLiteral("Quillet™ 1.9 is up to date")));
        QVERIFY(logMessages().isEmpty());
    }

    void plainHttpFeedIsRefused()
    {
        Release release(keys.publicKey);
        release.allowPlainHttp = false;
        serveRelease(release, archive, archive.size(), keys.sign(archive));
        release.updates.start();
        // Compared right after start() with no waiting, so the refusal is logged during start()
        // itself.
        QCOMPARE(logMessages(), QStringList(QStringLiteral("update: stopped, app.quillet.updater 1002 "
                                                           "the feed address is not https: ")
                                            + release.server.url(QStringLiteral("/appcast.xml"))));
        // Gives any request that was sent time to reach the server; none should.
        QTest::qWait(100);
        QVERIFY(release.server.requests.isEmpty());
    }

    void systemInstallIsLeftToThePackageManager()
    {
        Release release(keys.publicKey);
        // Without the marker the copy counts as a package-manager install: the feed is read, but
        // the archive is never requested.
        QFile::remove(release.installDir.filePath(UpdateInstaller::markerName));
        serveRelease(release, archive, archive.size(), keys.sign(archive));
        release.updates.start();
        release.waitForCheck();
        QCOMPARE(logMessages(), QStringList({QStringLiteral("update: found 1.10 (58)"),
                                             QStringLiteral("update: Quillet™ 1.10 is out; this copy comes from the system's package manager")}));
        QCOMPARE(release.updates.packageManagerNote(), QStringLiteral("Quillet™ 1.10 is available from the package manager"));
        QCOMPARE(release.server.requests, QStringList(QStringLiteral("/appcast.xml")));
    }

    void archivesThatLeaveTheFolderAreRefused_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QString>("error");
        // --transform renames the member to "../sub/f", which would extract beside the folder.
        QTest::newRow("member outside the folder")
            << tarball({{UpdateInstaller::markerName, "x"}, {QStringLiteral("sub/f"), "x"}},
                       {QStringLiteral("--transform=s,^sub,../sub,")})
            << "the archive names a file outside its folder: ../sub/f";
        QTest::newRow("not an install folder") << tarball({{QStringLiteral("bin/quillet"), "x"}})
                                               << "the archive is not an install folder (no .quillet-install)";
        // Plain text is not a tarball, so tar itself fails and the message begins "tar failed".
        QTest::newRow("not an archive") << QByteArray("plain text") << "tar failed";
    }
    void archivesThatLeaveTheFolderAreRefused()
    {
        QFETCH(QByteArray, archive);
        QFETCH(QString, error);
        // The folder sits inside outer so that anything written outside it shows up as an extra
        // entry in outer.
        QTemporaryDir outer;
        const QString folder = outer.filePath(QStringLiteral("quillet"));
        writeFile(folder + QLatin1Char('/') + UpdateInstaller::markerName, "1.9");
        writeFile(folder + QStringLiteral("/bin/quillet"), "old program");
        QString why;
        QVERIFY(!UpdateInstaller::install(archive, folder, &why));
        QVERIFY2(why.startsWith(error), qPrintable(why));
        // A refused archive must leave the folder's entries as they were.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({UpdateInstaller::markerName, QStringLiteral("bin")}));
        QCOMPARE(QDir(outer.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList(QStringLiteral("quillet")));
    }
};

QUILLET_TEST_MAIN(TestUpdatesFeed)
#include "tst_updates_feed.moc"

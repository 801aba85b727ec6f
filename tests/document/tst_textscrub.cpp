/*
 * Data-driven Qt tests for shortening log text and removing personal details from it. Text::tail
 * keeps the end of a text within a byte budget. Scrub::text puts fixed words in place of homes,
 * user names, volume names and a host name. Scrub::fileWords and Scrub::paths turn file paths into
 * short words such as "a picture in /tmp". Each *_data slot adds columns and rows that the slot of
 * the same name reads with QFETCH, so the column names and types in the two must match. The scrub
 * tests run each function a second time on its own output and expect no change.
 */
#include "document/Scrub.h"
#include "document/Text.h"

#include "TestEnv.h"

class TestTextScrub : public QObject
{
    Q_OBJECT
private slots:
    // The text "a\nbb\nccc" is 8 bytes. At budgets of 5, 4 and 3 the rows expect the cut to start
    // after the last line feed, giving "ccc". At 2 no whole line fits, so the last two bytes "cc"
    // are kept.
    void tail_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<QString>("expected");
        const QString t = QStringLiteral("a\nbb\nccc");
        QTest::newRow("5") << t << 5 << "ccc";
        QTest::newRow("4") << t << 4 << "ccc";
        QTest::newRow("3") << t << 3 << "ccc";
        QTest::newRow("2") << t << 2 << "cc";
        QTest::newRow("fits") << t << 8 << t;
        // A zero budget gives an empty result, even when the text has content.
        QTest::newRow("zero") << t << 0 << QString();
        QTest::newRow("empty text") << QString() << 0 << QString();
        QTest::newRow("no line feed") << QStringLiteral("abcdef") << 3 << "def";
        // "é" is two bytes; cutting through it leaves a replacement character.
        QTest::newRow("split character") << QString::fromUtf8("xé") << 1 << QString(QChar(0xFFFD));
    }
    void tail()
    {
        QFETCH(QString, text);
        QFETCH(int, maxBytes);
        QFETCH(QString, expected);
        QCOMPARE(Text::tail(text, maxBytes), expected);
    }

    // By these rows, a matching home becomes "~", including its form with escaped slashes. A user
    // name that follows /Users, /home or /media becomes USER even when the home is elsewhere. A
    // name on /Volumes or on /media/<user> becomes DISK up to the next slash, quote, escaped
    // slash, line feed or end of text, spaces included.
    void scrub_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("expected");
        QTest::newRow("home") << "/Users/alice/Desktop/x.png" << "/Users/alice" << "alice" << "~/Desktop/x.png";
        QTest::newRow("escaped home") << "\\/Users\\/alice\\/Desktop" << "/Users/alice" << "alice" << "~\\/Desktop";
        QTest::newRow("home elsewhere") << "/Users/alice/x" << "/private/c" << "alice" << "/Users/USER/x";
        // The user "al" is replaced even as the start of the longer folder name "alice".
        QTest::newRow("plain prefix") << "/Users/alice" << "/x/y" << "al" << "/Users/USERice";
        QTest::newRow("linux home") << "/home/bob/a and /media/bob/stick" << "/root/h" << "bob"
                                    << "/home/USER/a and /media/USER/DISK";
        QTest::newRow("media volume") << "/media/bob/My Stick/a \\/run\\/media\\/bob\\/X\\/b" << "" << "bob"
                                      << "/media/USER/DISK/a \\/run\\/media\\/USER\\/DISK\\/b";
        QTest::newRow("volume") << "/Volumes/Backup Disk/Photos" << "" << "" << "/Volumes/DISK/Photos";
        QTest::newRow("volume to quote") << "\"/Volumes/Backup\" and /Volumes/X\nnext" << "" << ""
                                         << "\"/Volumes/DISK\" and /Volumes/DISK\nnext";
        QTest::newRow("volume at end") << "at /Volumes/" << "" << "" << "at /Volumes/DISK";
        QTest::newRow("escaped volume") << "\\/Volumes\\/Backup\\/x" << "" << "" << "\\/Volumes\\/DISK\\/x";
        // With "/" as the home and no user, nothing is replaced.
        QTest::newRow("tiny home, no user") << "/Users/a /" << "/" << "" << "/Users/a /";
    }
    // Each row uses the identity built in scrubIdentity, with two homes, the user bob and the host
    // build-7x.lan. The host and its first label become HOST only as a whole word or path part,
    // with case matched.
    void scrubIdentity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both homes") << "/home/bob/a /srv/users/bob/b" << "~/a ~/b";
        QTest::newRow("escaped passwd home") << "\\/srv\\/users\\/bob\\/b" << "~\\/b";
        QTest::newRow("host and label") << "on build-7x.lan and build-7x: ok" << "on HOST and HOST: ok";
        QTest::newRow("host inside a word") << "rebuild-7x build-7xy xbuild-7x" << "rebuild-7x build-7xy xbuild-7x";
        QTest::newRow("host as path part") << "/tmp/build-7x/x" << "/tmp/HOST/x";
        QTest::newRow("case-sensitive host") << "BUILD-7X" << "BUILD-7X";
    }
    void scrubIdentity()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const Scrub::Identity who{{QStringLiteral("/home/bob"), QStringLiteral("/srv/users/bob")}, QStringLiteral("bob"),
                                  QStringLiteral("build-7x.lan")};
        const QString once = Scrub::text(text, who);
        QCOMPARE(once, expected);
        // The second pass must leave "~" and "HOST" as they are.
        QCOMPARE(Scrub::text(once, who), once);
        // "localhost" and one-letter names are never replaced.
        const Scrub::Identity local{{}, QString(), QStringLiteral("localhost")};
        QCOMPARE(Scrub::text(QStringLiteral("localhost:80"), local), QStringLiteral("localhost:80"));
    }

    void scrub()
    {
        QFETCH(QString, text);
        QFETCH(QString, home);
        QFETCH(QString, user);
        QFETCH(QString, expected);
        const QString once = Scrub::text(text, home, user);
        QCOMPARE(once, expected);
        // Running the scrub again must not touch its own USER and DISK words.
        QCOMPARE(Scrub::text(once, home, user), once);
    }

    // Each path becomes its kind (picture, sound file, folder or file) and, for a known top
    // folder, "in" that folder. A path inside one of the given homes, or starting with "~",
    // becomes "in ~". A path under /home/bobby is not inside /home/bob, so the home match ends on
    // a slash. An unfamiliar top folder, or none at all, drops the "in" part.
    void fileWords_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("picture at home") << "/home/bob/Pictures/salary-review-2027.png" << "a picture in ~";
        QTest::newRow("upper-case picture") << "/srv/users/bob/a/B.JPEG" << "a picture in ~";
        QTest::newRow("tilde") << "~/Desktop/x.heic" << "a picture in ~";
        QTest::newRow("the home itself") << "/home/bob/" << "~";
        QTest::newRow("a home's neighbour") << "/home/bobby/x.png" << "a picture in /home";
        QTest::newRow("tmp") << "/tmp/q/shot.png" << "a picture in /tmp";
        QTest::newRow("sound") << "/media/USER/DISK/talk.wav" << "a sound file in /media";
        QTest::newRow("folder") << "/mnt/backup/clients/acme/" << "a folder in /mnt";
        QTest::newRow("unusual top") << "/acme-payroll/2027.png" << "a picture";
        QTest::newRow("a name at the root") << "/salary.png" << "a picture";
        QTest::newRow("url") << "file:///home/bob/My%20Pictures/x.png" << "a picture in ~";
        QTest::newRow("other file") << "/tmp/notes.txt" << "a file in /tmp";
        QTest::newRow("relative") << "-shot.png" << "a picture";
    }
    void fileWords()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // The homes are given here in the other order from the identity test, so the row results
        // must not depend on their order.
        QCOMPARE(Scrub::fileWords(path, {QStringLiteral("/srv/users/bob"), QStringLiteral("/home/bob")}), expected);
    }

    // The net under the activity log: whatever a line let through.
    void paths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("hand-over")
            << "launch: a second start handed over /home/bob/Pictures/salary-review-2027.png --reopen"
            << "launch: a second start handed over a picture in ~";
        QTest::newRow("two paths in a list") << "open /tmp/a b.png, /var/x/c.png: done"
                                             << "open a picture in /tmp, a picture in /var: done";
        QTest::newRow("tilde, to the reason") << "import: ~/Secret Plans/x.png is not read: a link"
                                              << "import: a picture in ~: a link";
        QTest::newRow("quoted") << "cannot read \"/data/acme/q.json\" now" << "cannot read \"a file\" now";
        QTest::newRow("bracketed") << "saved (/tmp/x/y.png) and [~/z/]" << "saved (a picture in /tmp) and [a folder in ~]";
        QTest::newRow("a folder before a blank") << "export: /home/bob/Q Secrets/Exports/ is a broken link"
                                                 << "export: a folder in ~ is a broken link";
        QTest::newRow("to the line's end") << "a /tmp/dir x\nnext /tmp/y.png" << "a a file in /tmp\nnext a picture in /tmp";
        QTest::newRow("url") << "opened file:///mnt/u/p.tiff." << "opened a picture in /mnt";
        // Bare file names with a known extension, here with no folder at all, are also reduced
        // when the third argument is left out.
        QTest::newRow("bare names") << "handed over -- -shot.png and 'Q3 plan.JPG' x.wav" << "handed over -- a picture and 'Q3 a picture' a sound file";
        QTest::newRow("system folders stay") << "talk: model /usr/share/pocketsphinx/model/en-us" << "talk: model /usr/share/pocketsphinx/model/en-us";
        QTest::newRow("no paths") << "capture: frozen in 84 ms pixels=3024x1964 GNU/Linux 1/2 https://example.org/v1/stats"
                                  << "capture: frozen in 84 ms pixels=3024x1964 GNU/Linux 1/2 https://example.org/v1/stats";
        QTest::newRow("words in the middle") << "import: a picture in /tmp is not read: x; /tmp/ and /media."
                                             << "import: a picture in /tmp is not read: x; /tmp/ and /media.";
        QTest::newRow("a lone slash") << "a / b // c" << "a / b // c";
    }
    void paths()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // Only /home/bob counts as a home here, so the rows' other top folders are named as they
        // are.
        const QStringList homes{QStringLiteral("/home/bob")};
        const QString once = Scrub::paths(text, homes);
        QCOMPARE(once, expected);
        QCOMPARE(Scrub::paths(once, homes), once);
    }

    // As the log writes its lines: paths become words, names without a folder stay.
    void pathsWithoutBareNames()
    {
        // Passing false keeps bare names such as "shot-2.png", while "/tmp/q/-shot.png", which has
        // a folder, is still reduced.
        QCOMPARE(Scrub::paths(QStringLiteral("entry 7: shot-2.png and /tmp/q/-shot.png"), {}, false),
                 QStringLiteral("entry 7: shot-2.png and a picture in /tmp"));
    }
};

QUILLET_TEST_MAIN_CORE(TestTextScrub)
#include "tst_textscrub.moc"

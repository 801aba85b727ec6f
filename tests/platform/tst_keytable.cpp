/*
 * Checks the key table and the text mapping: each key code must round-trip through Qt keys and
 * keysyms, modifier flags must map both ways, and PlatformText::words must rewrite shortcut glyphs
 * and the other system's names into this platform's words. Each _data slot feeds rows to the slot
 * of the same name without the suffix, so every row runs and reports as its own case. The
 * everySentence rows also check that no article ends up doubled.
 */
#include "platform/KeyTable.h"
#include "platform/PlatformText.h"

#include <QRegularExpression>

#include "TestEnv.h"

class TestKeyTable : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<quint32>("keysym");
        QTest::newRow("Return") << 36 << int(Qt::Key_Return) << false << 0xff0du;
        // Return and keypad Enter map to different Qt keys, so here only the keypad flag, not the
        // key, tells the rows apart on the way back.
        QTest::newRow("keypad Enter") << 76 << int(Qt::Key_Enter) << true << 0xff8du;
        QTest::newRow("Delete") << 51 << int(Qt::Key_Backspace) << false << 0xff08u;
        QTest::newRow("Forward Delete") << 117 << int(Qt::Key_Delete) << false << 0xffffu;
        QTest::newRow("Escape") << 53 << int(Qt::Key_Escape) << false << 0xff1bu;
        QTest::newRow("Space") << 49 << int(Qt::Key_Space) << false << 0x20u;
        QTest::newRow("Left") << 123 << int(Qt::Key_Left) << false << 0xff51u;
        QTest::newRow("Right") << 124 << int(Qt::Key_Right) << false << 0xff53u;
        QTest::newRow("Down") << 125 << int(Qt::Key_Down) << false << 0xff54u;
        QTest::newRow("Up") << 126 << int(Qt::Key_Up) << false << 0xff52u;
        QTest::newRow("0") << 29 << int(Qt::Key_0) << false << 0x30u;
        QTest::newRow("1") << 18 << int(Qt::Key_1) << false << 0x31u;
        QTest::newRow("2") << 19 << int(Qt::Key_2) << false << 0x32u;
        QTest::newRow("5") << 23 << int(Qt::Key_5) << false << 0x35u;
        QTest::newRow("9") << 25 << int(Qt::Key_9) << false << 0x39u;
        QTest::newRow("A") << 0 << int(Qt::Key_A) << false << 0x61u;
        QTest::newRow("F") << 3 << int(Qt::Key_F) << false << 0x66u;
        QTest::newRow("S") << 1 << int(Qt::Key_S) << false << 0x73u;
        QTest::newRow("Z") << 6 << int(Qt::Key_Z) << false << 0x7au;
        QTest::newRow("F1") << 122 << int(Qt::Key_F1) << false << 0xffbeu;
        QTest::newRow("F5") << 96 << int(Qt::Key_F5) << false << 0xffc2u;
        QTest::newRow("F12") << 111 << int(Qt::Key_F12) << false << 0xffc9u;
        QTest::newRow("F20") << 90 << int(Qt::Key_F20) << false << 0xffd1u;
        // This row shares Qt::Key_5 with the plain 5 row at code 23. Only the keypad flag, and the
        // KeypadModifier passed to fromQtKey, separate code 87 from 23.
        QTest::newRow("keypad 5") << 87 << int(Qt::Key_5) << true << 0xffb5u;
        // Code 55 comes back as Qt::Key_Control, which matches modifierFlags, where
        // ControlModifier reads as EventFlag::Command.
        QTest::newRow("Command") << 55 << int(Qt::Key_Control) << false << 0xffe3u;
    }
    void roundTrip()
    {
        QFETCH(int, code);
        QFETCH(int, qtKey);
        QFETCH(bool, keypad);
        QFETCH(quint32, keysym);
        // isKeypad starts at the opposite of the expected value, so the next compare only passes
        // if toQtKey actually writes the flag rather than leaving it untouched.
        bool isKeypad = !keypad;
        QCOMPARE(KeyTable::toQtKey(code, &isKeypad), std::optional<int>(qtKey));
        QCOMPARE(isKeypad, keypad);
        // The modifier is chosen from the row's flag. For keypad 5, Qt::Key_5 with KeypadModifier
        // must give 87, and without it 23.
        QCOMPARE(KeyTable::fromQtKey(qtKey, keypad ? Qt::KeypadModifier : Qt::NoModifier),
                 std::optional<int>(code));
        // Both lookups are checked for every row, so no two rows may share a keysym, or fromKeysym
        // could not return each row's own code.
        QCOMPARE(KeyTable::toKeysym(code), std::optional<quint32>(keysym));
        QCOMPARE(KeyTable::fromKeysym(keysym), std::optional<int>(code));
    }

    void shiftedSymbolsReadAsTheirKey()
    {
        // Shift on the 2 key yields @, so Key_At with ShiftModifier must still give 19, the code
        // of the 2 row.
        QCOMPARE(KeyTable::fromQtKey(Qt::Key_At, Qt::ShiftModifier), std::optional<int>(19));
        // Keysym 0x46, marked F, gives code 3, the same code as row F's keysym 0x66.
        QCOMPARE(KeyTable::fromKeysym(0x46 /* F */), std::optional<int>(3));
        // A Qt key with no code gives an empty optional rather than some default code. The
        // modifier argument is left at its default here.
        QVERIFY(!KeyTable::fromQtKey(Qt::Key_unknown).has_value());
    }

    void modifierFlags()
    {
        const auto mods = Qt::ControlModifier | Qt::ShiftModifier;
        // The mapping crosses over: ControlModifier becomes Command, and in the next compare
        // MetaModifier becomes Control and AltModifier becomes Option.
        QCOMPARE(KeyTable::flagsFromQt(mods), EventFlag::Command | EventFlag::Shift);
        QCOMPARE(KeyTable::flagsFromQt(Qt::MetaModifier | Qt::AltModifier),
                 EventFlag::Control | EventFlag::Option);
        // qtFromFlags turns the first pair back exactly, so Qt modifiers to flags and back loses
        // nothing for Control and Shift.
        QCOMPARE(KeyTable::qtFromFlags(EventFlag::Command | EventFlag::Shift), mods);
    }

    void words_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // The output puts Ctrl first whatever the glyph order: ⇧⌘2 lists Shift before Command but
        // comes out Ctrl+Shift+2.
        QTest::newRow("shift command 2") << QString::fromUtf8("⇧⌘2") << "Ctrl+Shift+2";
        // From this row: ⌃ gives Super, ⌥ Alt, ⇧ Shift and ⌘ Ctrl, joined with + in the order
        // Ctrl, Alt, Shift, Super.
        QTest::newRow("all four") << QString::fromUtf8("⌃⌥⇧⌘2") << "Ctrl+Alt+Shift+Super+2";
        QTest::newRow("return") << QString::fromUtf8("⌘↩") << "Ctrl+Return";
        QTest::newRow("arrows") << QString::fromUtf8("(⌘↑ and ⌘↓ move)") << "(Ctrl+Up and Ctrl+Down move)";
        QTest::newRow("in a sentence") << QString::fromUtf8("Press ⇧⌘2 to capture.")
                                       << "Press Ctrl+Shift+2 to capture.";
        QTest::newRow("finder") << "Show in Finder" << "Show in the File Manager";
        QTest::newRow("dock") << "Hide in Dock" << "Hide in taskbar";
        QTest::newRow("menu bar") << "lives in the menu bar" << "lives in the tray";
        QTest::newRow("macOS mid") << "taken from macOS" << "taken from the system";
        QTest::newRow("macOS start") << "macOS uses it." << "The system uses it.";
        QTest::newRow("glyphs named alone")
            << QString::fromUtf8("Add ⌘, ⌃ or ⌥, or use a function key.")
            << "Add Ctrl, Super or Alt, or use a function key.";
        // A comma right after ⌘ at the end of the text is the key itself, giving Ctrl+,. In the
        // row above, a comma followed by a space ends the glyph's name instead.
        QTest::newRow("comma key at the end") << QString::fromUtf8("Settings ⌘,") << "Settings Ctrl+,";
        QTest::newRow("this Mac") << "This Mac’s language" << "This computer’s language";
        // A hyphen after a glyph turns into +, so ⌘-drag reads Ctrl+drag.
        QTest::newRow("modifier drag") << QString::fromUtf8("Box: ⌘-drag, or ⌥-drag") << "Box: Ctrl+drag, or Alt+drag";
        // A glyph before a colon stands alone and is only named, with no + added; the spaces
        // between the two parts are kept as they were.
        QTest::newRow("glyph before a colon") << QString::fromUtf8("Hold right ⌥: talk    ⌃: talk")
                                              << "Hold right Alt: talk    Super: talk";
        // Two arrows together stay as glyphs after Ctrl+, while a single arrow after ⌘ becomes Up
        // or Down, as in the arrows row.
        QTest::newRow("either arrow") << QString::fromUtf8("⌘↑↓: shots") << QString::fromUtf8("Ctrl+↑↓: shots");
    }
    void words()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(PlatformText::words(in), out);
    }

    // Every sentence of the application's that names the other system's parts, as its code
    // passes it to the mapping (alerts, their buttons, toasts, menus, the settings panes): each
    // reads as English, never "the the" or "a the".
    void everySentence_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // Both strings are converted from UTF-8, so the ™, curly quotes and ellipsis compare as
        // characters rather than as bytes.
        const auto row = [](const char *tag, const char *in, const char *out) {
            QTest::newRow(tag) << QString::fromUtf8(in) << QString::fromUtf8(out);
        };
        row("give back: message", "Give macOS its shortcuts back?", "Give the system its shortcuts back?");
        row("give back: text",
            "The macOS shortcuts Quillet™ switched off come back on, and Quillet™’s shortcuts on the same keys stop "
            "working until you pick others.",
            "The system shortcuts Quillet™ switched off come back on, and Quillet™’s shortcuts on the same keys stop "
            "working until you pick others.");
        row("give back: button", "Give macOS Its Shortcuts Back", "Give the System Its Shortcuts Back");
        row("clash: message", "macOS already uses Ctrl+Shift+3", "The system already uses Ctrl+Shift+3");
        row("clash: text",
            "Ctrl+Shift+3 is macOS’s shortcut for “Screenshot”, and macOS gets it first, so it can’t open Vellum yet.\n\n"
            "Vellum can switch that macOS shortcut off so Ctrl+Shift+3 is Vellum’s. You can give it back any time in "
            "Vellum’s Settings, or in your desktop’s keyboard shortcut settings.",
            "Ctrl+Shift+3 is the system’s shortcut for “Screenshot”, and the system gets it first, so it can’t open "
            "Vellum yet.\n\nVellum can switch that system shortcut off so Ctrl+Shift+3 is Vellum’s. You can give it "
            "back any time in Vellum’s Settings, or in your desktop’s keyboard shortcut settings.");
        row("clash: keep", "Keep It for macOS", "Keep It for the System");
        row("clash: toast", "macOS still has Ctrl+Shift+3. Try Keyboard Shortcuts.",
            "The system still has Ctrl+Shift+3. Try Keyboard Shortcuts.");
        // Even when a number follows, the name at the start becomes a capitalised "The system".
        row("a desktop shortcut's name", "macOS shortcut 28", "The system shortcut 28");
        row("shortcut note", "macOS uses this for “Screenshot”. Turn that off to use it here.",
            "The system uses this for “Screenshot”. Turn that off to use it here.");
        row("talk: model", "macOS is getting its speech model for English…",
            "The system is getting its speech model for English…");
        row("contact", "Goes to the makers of Quillet™, with your version of Quillet™ and of macOS.",
            "Goes to the makers of Quillet™, with your version of Quillet™ and of the system.");
        row("statistics", "How many screenshots you take, your Quillet™ and macOS versions, and a random ID.",
            "How many screenshots you take, your Quillet™ and the system versions, and a random ID.");
        row("talk: on this Mac", "Turned into text on this Mac. Nothing is recorded or sent.",
            "Turned into text on this computer. Nothing is recorded or sent.");
        row("staged", "Staged with --settings: not everything shown is what this Mac has.",
            "Staged with --settings: not everything shown is what this computer has.");
        row("login", "Ready in the menu bar after every restart.", "Ready in the tray after every restart.");
        row("dock pane", "Quillet™ lives in the menu bar, and shows in the Dock only while a canvas is open.",
            "Quillet™ lives in the tray, and shows in the taskbar only while a canvas is open.");
        row("dock item", "Hide App from Dock", "Hide App from taskbar");
        row("dock tip",
            "Quillet™ normally stays in the Dock while it runs. With this on it lives in the menu bar, and shows in "
            "the Dock only while a canvas window is open.",
            "Quillet™ normally stays in the taskbar while it runs. With this on it lives in the tray, and shows in "
            "the taskbar only while a canvas window is open.");
        row("dock toast", "Hidden from the Dock: Quillet™ is in the menu bar",
            "Hidden from the taskbar: Quillet™ is in the tray");
        row("history folder", "Show in Finder", "Show in the File Manager");
        // The same names elsewhere in a sentence.
        row("after an article", "Open the Finder, or a Finder window.", "Open the file manager, or a file manager window.");
        // At the start of a sentence the replacement gains its article with a capital: "The file
        // manager".
        row("starting a sentence", "It is kept. Finder shows it.", "It is kept. The file manager shows it.");
        // Only whole words are replaced, so both words here come back unchanged.
        row("a word that only ends so", "Pathfinder and macOSX", "Pathfinder and macOSX");
        // Titles take capitals; a word in small letters, other than "for", "in" and the like, makes a sentence.
        row("a title starting with the name", "macOS Shortcuts", "The System Shortcuts");
        // The small-letter "shortcuts" makes this a sentence, so the replacement stays in small
        // letters even though the earlier words are capitalised.
        row("not a title", "Quillet™ Keeps macOS shortcuts", "Quillet™ Keeps the system shortcuts");
    }
    void everySentence()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        const QString said = PlatformText::words(in);
        QCOMPARE(said, out);
        // The pattern is static, so it compiles once for all rows. The \b on both sides stops
        // words like "there" from matching, and ignoring case also catches "The the" at a sentence
        // start.
        static const QRegularExpression doubled(QStringLiteral("\\b(the|a|an|that|your) the\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
        // QVERIFY2 prints the mapped sentence on failure, so the doubled article can be seen in
        // the log.
        QVERIFY2(!doubled.match(said).hasMatch(), qPrintable(said));
    }
};

QUILLET_TEST_MAIN(TestKeyTable)
#include "tst_keytable.moc"

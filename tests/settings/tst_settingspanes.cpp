/*
 * Drives the settings window through each section and checks what its QML shows. Each test gets a
 * fresh SettingsFixture from init after a few talk and history preferences are removed, opens a
 * section with open, then finds items by objectName with findItem or findAll and reads their
 * properties. The installed message handler gathers QML warnings, and cleanup turns any of them
 * into a failure. Tests change state through the fixture's model, controller, shortcut center or
 * shared Preferences, and remove the preferences and build overrides they set before they end.
 */
#include "SettingsFixture.h"
#include "platform/BuildInfo.h"
#include "settings/PanePreferences.h"
#include "settings/SymbolImages.h"

#include <QJsonArray>

#include <QQuickItem>

namespace {
// Filled by watchWarnings for the whole run; init clears it and cleanup fails the test if anything
// arrived in between.
QStringList qmlWarnings;
// The handler that was installed before initTestCase; every message is still forwarded to it, so
// output appears as usual.
QtMessageHandler previousHandler = nullptr;

// Every warning of the QML engine fails the test that caused it.
void watchWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Debug and info messages are ignored; a warning counts as QML's when its category begins with
    // qt.qml or its text names a .qml file.
    if (type != QtDebugMsg && type != QtInfoMsg
        && (QByteArray(context.category).startsWith("qt.qml") || message.contains(".qml")))
        qmlWarnings << message;
    previousHandler(type, context, message);
}

// Depth-first search of the item tree, parent before children, collecting every item whose
// objectName equals name; a null item gives an empty list. With an empty name it gathers every
// unnamed item.
QList<QQuickItem *> findAll(QQuickItem *item, const QString &name)
{
    QList<QQuickItem *> out;
    if (!item)
        return out;
    if (item->objectName() == name)
        out << item;
    for (QQuickItem *child : item->childItems())
        out << findAll(child, name);
    return out;
}

// Whether the item and all its parents are visible.
bool shown(QQuickItem *item)
{
    return item && item->isVisible();
}
} // namespace

class TestSettingsPanes : public QObject
{
    Q_OBJECT
    std::unique_ptr<SettingsFixture> f;

    QQuickItem *root() { return f->controller->window()->rootObject(); }
    // Searches from in when given, else from the window's root. A miss is logged so a failing
    // comparison shows which name was absent, and null is returned.
    QQuickItem *item(const QString &name, QQuickItem *in = nullptr)
    {
        QQuickItem *hit = findItem(in ? in : root(), name);
        if (!hit)
            qWarning("no item %s", qPrintable(name));
        return hit;
    }
    QString text(const QString &name, QQuickItem *in = nullptr)
    {
        QQuickItem *i = item(name, in);
        // A missing item gives an empty string instead of a null dereference, so the comparison
        // fails rather than the run.
        return i ? i->property("text").toString() : QString();
    }
    void open(SettingsSection section)
    {
        f->controller->show(section);
        // Waits until the window is exposed so its items exist and are laid out before the test
        // reads them.
        QVERIFY(QTest::qWaitForWindowExposed(f->controller->window()));
    }
    QStringList bigCaps()
    {
        QStringList caps;
        // Keycaps under mainWell have no objectName; they are told apart from other unnamed items
        // by having a waiting property, and only visible ones count. For the default shortcut this
        // gives Ctrl, Shift, 2 in tree order.
        for (QQuickItem *key : findAll(item("mainWell"), QString()))
            if (key->property("waiting").isValid() && key->isVisible())
                caps << key->property("cap").toString();
        return caps;
    }

private slots:
    // Installed once for the run; the old handler is kept so messages still reach the normal
    // output.
    void initTestCase() { previousHandler = qInstallMessageHandler(watchWarnings); }
    void init()
    {
        qmlWarnings.clear();
        f = std::make_unique<SettingsFixture>();
        // Removed before make so each test builds the panes from default talk and history settings
        // rather than leftovers of an earlier test.
        for (const char *key : {"talk.enabled", "talk.key", "talk.language", "history.paused"})
            Preferences::shared().remove(key);
        f->make();
    }
    void cleanup()
    {
        // The fixture is destroyed before the check so warnings raised while the window tears down
        // are also caught.
        f.reset();
        QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join('\n')));
    }

    void shortcuts_data()
    {
        QTest::addColumn<QString>("state");
        for (const char *row : {"defaults", "no main shortcut", "recording", "refused", "system", "taken by app"})
            QTest::newRow(row) << QString::fromLatin1(row);
    }
    void shortcuts()
    {
        QFETCH(QString, state);
        if (state == "no main shortcut")
            f->center->setShortcut(std::nullopt, CaptureAction::areaToCanvas);
        // Puts the main capture on Ctrl+Shift+3, which the pane is expected to report as a system
        // shortcut.
        if (state == "system")
            f->center->setShortcut(Shortcut{KeyCode::Digit3, Shortcut::Command | Shortcut::Shift, "3"},
                                   CaptureAction::areaToCanvas);
        // The fake grabber reports Ctrl+Shift+2, the default main shortcut, as held by another
        // application.
        if (state == "taken by app")
            f->grabber.heldByOthers << qMakePair(int(KeyCode::Digit2), EventFlag::Command | EventFlag::Shift);
        open(SettingsSection::shortcuts);
        SettingsModel &m = f->model();
        // Recording starts after the pane is open; in the refused row a bare B is then typed,
        // which has no modifier and is not a function key.
        if (state == "recording" || state == "refused")
            m.toggleRecording("areaToCanvas");
        if (state == "refused") {
            // Silences the refusal beep; the replacement stays for later tests.
            ShortcutRecorder::beep = [] {};
            QTest::keyClick(f->controller->window(), Qt::Key_B);
        }
        // Note text and visibility are read once here and shared by the branches below.
        const QString note = text("noteText", item("mainNote"));
        const bool noteShown = shown(item("mainNote"));
        if (state == "defaults") {
            QCOMPARE(bigCaps(), (QStringList{"Ctrl", "Shift", "2"}));
            QCOMPARE(text("wellButton"), QStringLiteral("Change"));
            QCOMPARE(text("statusText", item("mainStatus")), QStringLiteral("Ready"));
            QVERIFY(!noteShown);
        } else if (state == "no main shortcut") {
            QCOMPARE(text("wellText"), QStringLiteral("No shortcut yet"));
            QCOMPARE(text("wellButton"), QStringLiteral("Record"));
            QCOMPARE(text("statusText", item("mainStatus")), QStringLiteral("Not set"));
        } else if (state == "recording") {
            QCOMPARE(text("wellButton"), QStringLiteral("Cancel"));
            QCOMPARE(text("wellText"), QStringLiteral("Press the keys you want"));
            QCOMPARE(note, QStringLiteral("Press the keys. Esc cancels, Delete clears."));
        } else if (state == "refused") {
            QCOMPARE(note, QStringLiteral("Add Ctrl, Super or Alt, or use a function key."));
            QCOMPARE(item("noteText", item("mainNote"))->property("color").value<QColor>(), QColor("#FF8A80"));
        } else if (state == "system") {
            QCOMPARE(note, QStringLiteral("The system uses this for “Save picture of screen as a file”. Turn that off to use it here."));
            QVERIFY(shown(item("takeOver", item("mainNote"))));
            QCOMPARE(text("statusText", item("mainStatus")), QStringLiteral("Not working"));
        } else {
            QCOMPARE(note, QStringLiteral("Another app uses this shortcut. Pick another, or quit that app."));
            // A shortcut held by another application offers no takeOver button, unlike a system
            // one.
            QVERIFY(!shown(item("takeOver", item("mainNote"))));
        }
        // Only the rows that started recording close the window before the fixture is reset.
        if (state == "recording" || state == "refused")
            f->controller->window()->close();
    }

    void shortcutsListAndButtons()
    {
        open(SettingsSection::shortcuts);
        QQuickItem *card = item("otherCard");
        int rows = 0;
        // Counts which capture actions have a row inside otherCard; five are expected, with four
        // visible hairlines among them.
        for (CaptureAction a : CaptureActions::all)
            rows += findItem(card, "row-" + CaptureActions::rawValue(a)) ? 1 : 0;
        QCOMPARE(rows, 5);
        int lines = 0;
        for (QQuickItem *line : findAll(card, "hairline"))
            lines += line->isVisible();
        QCOMPARE(lines, 4);
        // One row offers addShortcut while another shows its keycaps.
        QVERIFY(shown(item("addShortcut", item("row-fullScreenToCanvas"))));
        QVERIFY(shown(item("keycaps", item("row-areaToClipboard"))));
        QVERIFY(!shown(item("giveBack")));
        // A non-empty takenFromSystem list makes giveBack appear once the controller refreshes;
        // the key is removed afterwards so later tests start without it.
        Preferences::shared().setValue("shortcuts.takenFromSystem", QJsonArray{28});
        f->controller->refresh();
        QVERIFY(shown(item("giveBack")));
        Preferences::shared().remove("shortcuts.takenFromSystem");
    }

    void canvasTalk_data()
    {
        QTest::addColumn<QString>("storedKey");
        QTest::addColumn<QString>("segment");
        QTest::addColumn<QString>("keyName");
        // Rows with no stored key or an unknown one fall back to the rightCommand segment, named
        // Right Ctrl.
        QTest::newRow("missing") << "" << "rightCommand" << "Right Ctrl";
        QTest::newRow("control") << "control" << "control" << "Super";
        QTest::newRow("right command") << "rightCommand" << "rightCommand" << "Right Ctrl";
        QTest::newRow("right option") << "rightOption" << "rightOption" << "Right Alt";
        QTest::newRow("bogus") << "bogus" << "rightCommand" << "Right Ctrl";
    }
    void canvasTalk()
    {
        QFETCH(QString, storedKey);
        QFETCH(QString, segment);
        QFETCH(QString, keyName);
        // An empty stored key leaves the preference unset, as init removed it.
        if (!storedKey.isEmpty())
            Preferences::shared().setValue("talk.key", storedKey);
        int told = 0;
        // Counts talk-settings notifications; it is set back to null at the end so no later call
        // writes to this stack variable.
        PanePreferences::talkSettingsChanged = [&] { ++told; };
        open(SettingsSection::canvas);
        QVERIFY(shown(item("keyRow")));
        QVERIFY(shown(item("languageRow")));
        QVERIFY(item("segment-" + segment)->property("checked").toBool());
        QVERIFY(text("detail", item("talkEnabled")).contains("hold " + keyName + ", point"));
        QCOMPARE(text("detail", item("languageText")),
                 QStringLiteral("No speech model is installed. Install the package pocketsphinx-en-us to talk in English."));
        f->controller->preferences()->setTalkEnabled(false);
        // Turning talk off notifies once, stores false and hides the key and language rows.
        QCOMPARE(told, 1);
        QCOMPARE(Preferences::shared().boolValue("talk.enabled"), std::optional<bool>(false));
        QVERIFY(!shown(item("keyRow")));
        QVERIFY(!shown(item("languageRow")));
        // An empty language removes the preference rather than storing an empty string.
        f->controller->preferences()->setTalkLanguage(QString());
        QVERIFY(!Preferences::shared().contains("talk.language"));
        PanePreferences::talkSettingsChanged = nullptr;
    }

    // The open language list: every entry, the current and the highlighted one included, shows
    // its words in a colour far from its background.
    void languageListIsReadable()
    {
        Preferences::shared().setValue("talk.enabled", true);
        open(SettingsSection::canvas);
        f->model().setTalkLanguages({{QStringLiteral("en-US"), QStringLiteral("English (United States)")},
                                     {QStringLiteral("de-DE"), QStringLiteral("German (Germany)")}});
        QQuickItem *picker = item("languagePicker");
        QVERIFY(picker);
        QMetaObject::invokeMethod(picker, "forceActiveFocus");
        QObject *popup = picker->property("popup").value<QObject *>();
        QVERIFY(popup);
        // The popup is opened through its visible property and the test waits for opened, so its
        // entries exist before the count check.
        popup->setProperty("visible", true);
        QTRY_VERIFY(popup->property("opened").toBool());
        // Entry 1 is highlighted so the highlighted colours are checked along with the current
        // one.
        picker->setProperty("highlightedIndex", 1);
        QQuickItem *list = popup->property("contentItem").value<QQuickItem *>();
        QVERIFY(list);
        // Two languages set on the model give three entries; the divider check below expects this
        // computer's language at index 0.
        QTRY_COMPARE(list->property("count").toInt(), 3);
        // A short pause before grabWindow so the image shows the open list.
        QTest::qWait(100);
        const QImage shot = f->controller->window()->grabWindow();
        // Image pixels per window unit: a 1600-pixel grab of an 800-wide window gives 2, used to
        // map scene rectangles into the image.
        const qreal scale = shot.width() / qreal(f->controller->window()->width());
        QQuickItem *entries = list->property("contentItem").value<QQuickItem *>();
        int checked = 0;
        for (QQuickItem *entry : entries->childItems()) {
            // Only visible, non-empty children with a highlighted property are entries; other
            // children of the list's content item are skipped.
            if (!entry->isVisible() || entry->height() <= 0 || !entry->property("highlighted").isValid())
                continue;
            const QRectF box = entry->mapRectToScene(QRectF(0, 0, entry->width(), entry->height()));
            // Shrunk by 2 pixels on each side so the entry's edges and borders are not counted as
            // words.
            const QRect pixels = QRectF(box.topLeft() * scale, box.size() * scale).toRect().adjusted(2, 2, -2, -2);
            // The background is the colour at the entry's left edge; words are what differs.
            const QColor background = shot.pixelColor(pixels.left(), pixels.center().y());
            int ink = 0;
            for (int y = pixels.top(); y <= pixels.bottom(); ++y)
                for (int x = pixels.left(); x <= pixels.right(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    // A pixel is ink when its lightness differs from the background by more than
                    // 0.45 on the 0–1 scale; more than 30 such pixels make the entry readable.
                    if (qAbs(c.lightnessF() - background.lightnessF()) > 0.45)
                        ++ink;
                }
            QVERIFY2(ink > 30, qPrintable(entry->property("text").toString() + " is not readable"));
            ++checked;
        }
        QCOMPARE(checked, 3);
        // A line parts this computer's language from the list, under the first entry only.
        int dividers = 0;
        for (QQuickItem *entry : entries->childItems()) {
            QQuickItem *line = findItem(entry, "divider");
            if (line && line->isVisible()) {
                ++dividers;
                QCOMPARE(entry->property("index").toInt(), 0);
                // The divider's top must lie within the entry's last 9 units, with half a unit of
                // slack, so it sits under the entry.
                QVERIFY(line->mapToScene(QPointF(0, 0)).y() > entry->mapToScene(QPointF(0, entry->height() - 9)).y() - 0.5);
            }
        }
        QCOMPARE(dividers, 1);
        popup->setProperty("visible", false);
        Preferences::shared().remove("talk.enabled");
    }

    // A build without report or statistics addresses says so, and shows its switches off and
    // out of reach.
    void reportsWithoutAddresses_data()
    {
        QTest::addColumn<QString>("reportUrl");
        QTest::addColumn<QString>("statsUrl");
        QTest::addColumn<QString>("note");
        QTest::newRow("neither") << "" << "" << "This build of Quillet™ sends neither reports nor statistics.";
        QTest::newRow("no reports") << "" << "https://example.org/v1/stats" << "This build of Quillet™ sends no reports.";
        QTest::newRow("both") << "https://example.org/v1/report" << "https://example.org/v1/stats" << "";
    }
    void reportsWithoutAddresses()
    {
        QFETCH(QString, reportUrl);
        QFETCH(QString, statsUrl);
        QFETCH(QString, note);
        // An empty address is stored as none, which the pane is expected to treat as absent; empty
        // overrides are set at the end to drop them.
        BuildInfo::overrideValue("QLReportURL", reportUrl.isEmpty() ? QStringLiteral("none") : reportUrl);
        BuildInfo::overrideValue("QLStatsURL", statsUrl.isEmpty() ? QStringLiteral("none") : statsUrl);
        // Both switches are on in the preferences, so a switch that shows off is held off by the
        // missing address, not by the stored value.
        Preferences::shared().setValue("reports.auto", true);
        Preferences::shared().setValue("stats.share", true);
        open(SettingsSection::reports);
        QCOMPARE(shown(item("sendsNothing")), !note.isEmpty());
        // The note is checked by prefix only, so it may carry more text after it.
        if (!note.isEmpty())
            QVERIFY2(text("sendsNothing").startsWith(note), qPrintable(text("sendsNothing")));
        // Each switch must be checked and enabled exactly when its address exists.
        for (const auto &[row, on] : {std::pair{QStringLiteral("reportsAuto"), !reportUrl.isEmpty()},
                                      std::pair{QStringLiteral("shareStats"), !statsUrl.isEmpty()}}) {
            QQuickItem *control = item("switch", item(row));
            QCOMPARE(control->property("checked").toBool(), on);
            QCOMPARE(control->isEnabled(), on);
        }
        BuildInfo::overrideValue("QLReportURL", QString());
        BuildInfo::overrideValue("QLStatsURL", QString());
        Preferences::shared().remove("reports.auto");
        Preferences::shared().remove("stats.share");
    }

    // Every symbol the panes name is drawn in the colour asked for, by the icon theme or, where
    // it has none, by the application; an unknown name draws nothing.
    void symbolsDraw_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("drawn");
        for (const char *name : {"keyboard", "arrow.up.right", "slider.horizontal.3", "lock", "exclamationmark.triangle",
                                 "exclamationmark.triangle.fill", "envelope", "doc.text", "info.circle", "checkmark",
                                 "checkmark.circle.fill", "folder", "record.circle", "accessibility", "mic.fill", "link", "menu"})
            QTest::newRow(name) << QString::fromLatin1(name) << true;
        QTest::newRow("unknown") << "no.such.symbol" << false;
    }
    void symbolsDraw()
    {
        QFETCH(QString, name);
        QFETCH(bool, drawn);
        const QColor ink(0x4C, 0xD4, 0x71);
        // Rendered at 32 by 32, so 1024 pixels are examined.
        const QImage picture = SymbolImages::render(name, ink, QSize(32, 32)).toImage();
        int inked = 0, other = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                // Pixels under half opacity are background. An opaque pixel is inked when its red,
                // green and blue differ from ink by less than 40 in total, e.g. (0x50, 0xD0, 0x70)
                // differs by 4+4+1=9; any other opaque pixel counts against the symbol.
                if (c.alpha() < 128)
                    continue;
                (qAbs(c.red() - ink.red()) + qAbs(c.green() - ink.green()) + qAbs(c.blue() - ink.blue()) < 40 ? inked : other)++;
            }
        // More than 20 inked pixels count as drawn; the unknown name must stay at 20 or fewer, and
        // no row may draw any other colour.
        QCOMPARE(inked > 20, drawn);
        QCOMPARE(other, 0);
    }

    void general()
    {
        Preferences::shared().setValue("history.paused", true);
        open(SettingsSection::general);
        // The switch shows keeping history, the inverse of the stored history.paused.
        QVERIFY(!item("switch", item("history"))->property("checked").toBool());
        f->controller->preferences()->setKeepsHistory(true);
        QCOMPARE(Preferences::shared().boolValue("history.paused"), std::optional<bool>(false));
        QVERIFY(item("switch", item("history"))->property("checked").toBool());
        // While installing, the button reads Installing… and is disabled.
        f->model().setInstallOpening(true);
        QCOMPARE(text("install"), QStringLiteral("Installing…"));
        QVERIFY(!item("install")->isEnabled());
        f->model().setInstallOpening(false);
        // The model's problem text follows a fixed prefix; clearing it with nullopt hides the
        // line.
        f->model().setInstallProblem(QStringLiteral("the disk is full"));
        QVERIFY(shown(item("installProblem")));
        QCOMPARE(text("installProblem"), QStringLiteral("Could not install: the disk is full"));
        f->model().setInstallProblem(std::nullopt);
        QVERIFY(!shown(item("installProblem")));
        f->model().setInstallDone(QStringLiteral("Installed in ~/.local/bin; Quillet™ is now in your applications menu."));
        QVERIFY(shown(item("installDone")));
        QCOMPARE(text("installDone"), f->model().installDone());
    }

    void contact_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("email");
        // The state column maps 0 to 3 to idle, sending, sent and failed, as the row names say,
        // and is cast to SettingsModel::ContactState.
        QTest::newRow("idle") << 0 << "me@example.org";
        QTest::newRow("sending") << 1 << "me@example.org";
        QTest::newRow("sent") << 2 << "me@example.org";
        QTest::newRow("sent without email") << 2 << "";
        QTest::newRow("failed") << 3 << "me@example.org";
    }
    void contact()
    {
        QFETCH(int, state);
        QFETCH(QString, email);
        // A maker host override is set for the contact section and removed at the end.
        BuildInfo::overrideValue("QLMakerHost", "contact.example.net");
        open(SettingsSection::contact);
        SettingsModel &m = f->model();
        m.setContactEmail(email);
        m.setContactMessage(QStringLiteral("Hello"));
        m.setContactState(SettingsModel::ContactState(state));
        // Sent replaces the form with thanks; failed keeps the form and adds a failure line.
        QCOMPARE(shown(item("form")), state != 2);
        QCOMPARE(shown(item("thanks")), state == 2);
        QCOMPARE(shown(item("failure")), state == 3);
        if (state != 2) {
            // While sending, the form and send button are disabled and the button reads Sending….
            QCOMPARE(item("form")->isEnabled(), state != 1);
            QCOMPARE(text("send"), state == 1 ? QStringLiteral("Sending…") : QStringLiteral("Send"));
            QCOMPARE(item("send")->isEnabled(), state != 1);
        } else {
            // The reply line appears only when an address was given; writeAnother returns to idle
            // and keeps the address and message.
            QCOMPARE(shown(item("reply")), !email.isEmpty());
            QMetaObject::invokeMethod(item("writeAnother"), "clicked");
            QCOMPARE(m.contactState(), SettingsModel::ContactState::idle);
            QCOMPARE(m.contactEmail(), email);
            QCOMPARE(m.contactMessage(), QStringLiteral("Hello"));
        }
        BuildInfo::overrideValue("QLMakerHost", {});
    }

    void about()
    {
        open(SettingsSection::about);
        // findItem is used directly so the expected absence of a title logs no warning.
        QVERIFY(!shown(findItem(root(), "paneTitle")));
        QQuickItem *mascot = item("mascot");
        const QPoint centre = mascot->mapToScene(QPointF(mascot->width() / 2, mascot->height() / 2)).toPoint();
        // Clicks on the mascot must not change the melt count: it stays 3 after ten clicks.
        f->model().setAboutMelt(3);
        for (int i = 0; i < 10; ++i)
            QTest::mouseClick(f->controller->window(), Qt::LeftButton, {}, centre);
        QCOMPARE(f->model().aboutMelt(), 3);
        // The keys reach the mascot too: it shows its ring, and Space or Return melts it.
        QQuickWindow *window = f->controller->window();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Tab is pressed up to 20 times until focus reaches the mascot.
        for (int i = 0; i < 20 && window->activeFocusItem() != mascot; ++i)
            QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(window->activeFocusItem(), mascot);
        QVERIFY(findItem(mascot, "focusRing") && findItem(mascot, "focusRing")->isVisible());
        QTest::keyClick(window, Qt::Key_Space);
        QTest::keyClick(window, Qt::Key_Return);
        // Space and Return each add one: 3 becomes 5.
        QCOMPARE(f->model().aboutMelt(), 5);
        // Quillet's own credit and notice lines.
        QCOMPARE(text("credit"), PanePreferences::creditLine());
        QCOMPARE(text("notice"), PanePreferences::noticeLines().join(QLatin1Char('\n')));
        QVERIFY(text("notice").contains(QStringLiteral("Quillet™")));
        QVERIFY(!shown(item("checkForUpdates")));
        QVERIFY(shown(item("onboarding")));
        // With updates available, checkForUpdates appears and the three buttons lie left to right;
        // QTRY waits for the layout to settle.
        f->controller->updatesAvailable = true;
        f->controller->refresh();
        QVERIFY(shown(item("checkForUpdates")));
        QTRY_VERIFY(item("checkForUpdates")->x() < item("releaseNotes")->x());
        QTRY_VERIFY(item("releaseNotes")->x() < item("onboarding")->x());
        open(SettingsSection::legal);
        // The legal section shows only the first notice line.
        QCOMPARE(text("notice"), PanePreferences::noticeLines().first());
    }

    void sectionsStartAtTheTopWithOneRowSelected()
    {
        open(SettingsSection::canvas);
        QQuickItem *scroll = item("scroll");
        QQuickItem *flickable = scroll->property("contentItem").value<QQuickItem *>();
        QVERIFY(flickable);
        // Scrolled down first so the return to the top can be seen.
        flickable->setProperty("contentY", 200);
        QCOMPARE(flickable->property("contentY").toDouble(), 200.0);
        QMetaObject::invokeMethod(item("row-general"), "clicked");
        QCOMPARE(f->model().section(), SettingsSection::general);
        QCOMPARE(text("paneTitle"), QStringLiteral("General"));
        // Looked up again instead of reusing the earlier pointer, since the section changed.
        flickable = item("scroll")->property("contentItem").value<QQuickItem *>();
        QCOMPARE(flickable->property("contentY").toDouble(), 0.0);
        int selected = 0;
        // Across every section's row, exactly one must be selected.
        for (SettingsSection s : SettingsSections::all)
            selected += item("row-" + SettingsSections::rawValue(s))->property("selected").toBool();
        QCOMPARE(selected, 1);
    }
};

QUILLET_QUICK_TEST_MAIN(TestSettingsPanes)
#include "tst_settingspanes.moc"

// The settings window at the sizes it takes, from its least (what a 640 × 360 pt screen leaves
// it) to its own, each pane filled as fully as it gets (a long shortcut, a shortcut the desktop
// holds, talk on, missing permissions with their reasons, a message that did not send, the
// update buttons): every control and line of the pane lies inside the pane's width and over no
// other, the pane scrolls to its last line, every control is a stop of the Tab chain, and each
// stop the Tab key reaches is scrolled into view, the pane's last one with the lines after it.
#include "SettingsFixture.h"

#include "platform/BuildInfo.h"
#include "settings/PanePreferences.h"
#include "settings/SettingsModel.h"
#include "settings/TalkLanguage.h"

#include <QDir>
#include <QJsonArray>
#include <QQuickItem>

#include <algorithm>
#include <optional>

namespace {
QString text(const QRectF &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

bool is(const QQuickItem *item, const char *name)
{
    return item->inherits(name);
}

bool startsWith(const QQuickItem *item, const char *type)
{
    return QByteArray(item->metaObject()->className()).startsWith(type);
}

// What a user reads or uses: texts, controls, pictures and keycaps, each taken whole.
void collectLeaves(QQuickItem *item, QList<QQuickItem *> &out)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    const bool leaf = is(item, "QQuickText") || is(item, "QQuickTextInput")
                      || is(item, "QQuickTextEdit") || is(item, "QQuickControl")
                      || is(item, "QQuickImage") || startsWith(item, "BigKeycap")
                      || startsWith(item, "SmallKeycap");
    if (leaf) {
        if (item->width() > 0 && item->height() > 0)
            out << item;
        return;
    }
    for (QQuickItem *child : item->childItems())
        collectLeaves(child, out);
}

QString describe(const QQuickItem *item)
{
    return QStringLiteral("%1 \"%2\" \"%3\" at %4")
        .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName(), item->property("text").toString(),
             text(sceneRectOf(item)));
}

// Whether the item takes a click of the left button: a control, or an item a mouse area fills.
bool clickable(const QQuickItem *item)
{
    if (!item->isEnabled() || !item->isVisible())
        return false;
    // Scroll bars and views follow the keys (the stop they reach is scrolled into view).
    if (is(item, "QQuickScrollBar") || is(item, "QQuickScrollView") || is(item, "QQuickScrollIndicator"))
        return false;
    if (is(item, "QQuickControl"))
        return true;
    for (const QQuickItem *child : item->childItems())
        if (is(child, "QQuickMouseArea") && child->isEnabled()
            && (child->property("acceptedButtons").toInt() & Qt::LeftButton))
            return true;
    return false;
}
} // namespace

class TestSettingsFit : public QObject
{
    Q_OBJECT
    std::unique_ptr<SettingsFixture> f;

    QQuickView *window() { return f->controller->window(); }
    QQuickItem *root() { return window()->rootObject(); }

    // Draws the window until its layouts have settled (a row that found itself too narrow puts
    // its controls under its text in the next turn); returns the last picture.
    QImage settled(QQuickItem *content)
    {
        QImage drawn;
        QList<QRectF> before;
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            drawn = window()->grabWindow();
            QList<QQuickItem *> leaves;
            collectLeaves(content, leaves);
            QList<QRectF> now;
            for (QQuickItem *leaf : std::as_const(leaves))
                now << sceneRectOf(leaf);
            if (now == before)
                break;
            before = now;
        }
        return drawn;
    }

    // Every pane as full as it gets.
    void fill(SettingsSection section)
    {
        SettingsModel &m = f->model();
        switch (section) {
        case SettingsSection::shortcuts:
            f->center->setShortcut(Shortcut{KeyCode::F12, Shortcut::Command | Shortcut::Option | Shortcut::Shift | Shortcut::Control,
                                            QStringLiteral("F12")},
                                   CaptureAction::areaToCanvas);
            f->center->setShortcut(Shortcut{KeyCode::Digit3, Shortcut::Command | Shortcut::Shift, QStringLiteral("3")},
                                   CaptureAction::areaToClipboard);
            Preferences::shared().setValue(QStringLiteral("shortcuts.takenFromSystem"), QJsonArray{28});
            break;
        case SettingsSection::canvas:
            Preferences::shared().setValue(QStringLiteral("talk.enabled"), true);
            Preferences::shared().setValue(QStringLiteral("export.folder"),
                                           QStringLiteral("/home/someone/Pictures/Screenshots/Quillet/for the weekly review"));
            break;
        case SettingsSection::permissions:
            f->permissions->screenAnswer = {false, QStringLiteral("The display cannot be reached: this session is not an X11 one.")};
            f->permissions->accessAnswer = {false, QStringLiteral("The X server has no XTEST extension.")};
            break;
        case SettingsSection::contact:
            m.setContactEmail(QStringLiteral("me@example.org"));
            m.setContactMessage(QStringLiteral("Hello"));
            m.setContactState(SettingsModel::ContactState::failed);
            break;
        case SettingsSection::about:
            f->controller->updatesAvailable = true;
            break;
        default:
            break;
        }
        f->controller->refresh();
    }

private slots:
    void init()
    {
        f = std::make_unique<SettingsFixture>();
        for (const char *key : {"talk.enabled", "talk.language", "export.folder", "shortcuts.takenFromSystem"})
            Preferences::shared().remove(key);
        BuildInfo::overrideValue("QLMakerHost", "contact.example.net");
        BuildInfo::overrideValue("QLMakerEmail", "hello@contact.example.net");
        PanePreferences::legalDocumentsHook = [] {
            QVariantList documents;
            for (const char *title : {"Terms of Service", "Privacy Policy", "Accessibility Statement", "Open-Source Notices"})
                documents << QVariantMap{{QStringLiteral("title"), QString::fromLatin1(title)},
                                         {QStringLiteral("detail"), QStringLiteral("What it says, in a line long enough to wrap in a narrow window.")},
                                         {QStringLiteral("path"), QStringLiteral("/terms/")}};
            return documents;
        };
        f->make();
    }
    void cleanup()
    {
        f.reset();
        PanePreferences::legalDocumentsHook = nullptr;
        BuildInfo::overrideValue("QLMakerHost", {});
        BuildInfo::overrideValue("QLMakerEmail", {});
    }

    void everyPaneFitsAndTakesTheKeys_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("raw");
        // The least the window is made; what 1280 × 720 at 200 % leaves it under a title bar; a
        // narrow window of a roomy height; its own size.
        const QList<std::pair<const char *, QSize>> sizes = {
            {"560x300", QSize(560, 300)}, {"640x330", QSize(640, 330)}, {"700x640", QSize(700, 640)}, {"840x640", QSize(840, 640)}};
        for (const auto &[name, size] : sizes)
            for (SettingsSection section : SettingsSections::all)
                QTest::addRow("%s, %s", qPrintable(SettingsSections::rawValue(section)), name) << size << int(section);
    }
    void everyPaneFitsAndTakesTheKeys()
    {
        QFETCH(QSize, size);
        QFETCH(int, raw);
        const auto section = SettingsSection(raw);
        fill(section);
        f->controller->show(section);
        window()->resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        QTRY_COMPARE(root()->size(), QSizeF(size));
        QQuickItem *scroll = findItem(root(), QStringLiteral("scroll"));
        QVERIFY(scroll);
        auto *flick = scroll->property("contentItem").value<QQuickItem *>();
        QVERIFY(flick);
        QQuickItem *content = flick->property("contentItem").value<QQuickItem *>();
        QVERIFY(content);

        // Drawn, its layouts settled. QUILLET_FIT_PICTURES names a folder that keeps a picture of
        // each pane at each size, at its top and scrolled to its end.
        const QImage top = settled(content);
        if (const QString kept = qEnvironmentVariable("QUILLET_FIT_PICTURES"); !kept.isEmpty()) {
            const QString name = QDir(kept).filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u','));
            top.save(name + QStringLiteral(".png"));
            flick->setProperty("contentY", std::max(0.0, flick->property("contentHeight").toDouble() - flick->height()));
            window()->grabWindow().save(name + QStringLiteral("-end.png"));
            flick->setProperty("contentY", 0);
        }
        QList<QQuickItem *> leaves;
        collectLeaves(content, leaves);
        QVERIFY(leaves.size() > 3);
        // Inside the pane's width, and over no other (the About mascot's picture is meant to
        // reach under the name below it).
        const double contentHeight = std::max(flick->property("contentHeight").toDouble(), flick->height());
        const QRectF pane = sceneRectOf(flick);
        QStringList faults;
        QList<QQuickItem *> apart;
        for (QQuickItem *leaf : std::as_const(leaves)) {
            const QRectF r = sceneRectOf(leaf);
            if (r.left() < pane.left() - 0.5 || r.right() > pane.right() + 0.5)
                faults << describe(leaf) + QStringLiteral(" leaves the pane ") + text(pane);
            // A text too long for its box (a word wider than a squeezed column) is drawn past it.
            if (is(leaf, "QQuickText") && leaf->property("contentWidth").toDouble() > leaf->width() + 1)
                faults << describe(leaf) + QStringLiteral(" is drawn past its box, %1 wide").arg(leaf->property("contentWidth").toDouble());
            const QRectF inContent = leaf->mapRectToItem(content, QRectF(0, 0, leaf->width(), leaf->height()));
            if (inContent.top() < -0.5 || inContent.bottom() > contentHeight + 0.5)
                faults << describe(leaf) + QStringLiteral(" lies past the scrolled content");
            bool underMascot = false;
            for (QQuickItem *up = leaf; up && !underMascot; up = up->parentItem())
                underMascot = up->objectName() == QLatin1String("mascot");
            if (!underMascot)
                apart << leaf;
        }
        // Each inside the card it is on, and clear of the lines that part the card's rows.
        QList<QQuickItem *> items{content}, parting;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (!items[i]->isVisible())
                continue;
            items << items[i]->childItems();
            if (items[i]->objectName() == QLatin1String("hairline"))
                parting << items[i];
        }
        for (QQuickItem *leaf : std::as_const(apart)) {
            const QRectF r = sceneRectOf(leaf).adjusted(0.5, 0.5, -0.5, -0.5);
            for (QQuickItem *up = leaf->parentItem(); up && up != content; up = up->parentItem())
                if (startsWith(up, "SettingsCard") && !sceneRectOf(up).contains(r))
                    faults << describe(leaf) + QStringLiteral(" leaves its card ") + text(sceneRectOf(up));
            for (QQuickItem *line : std::as_const(parting))
                if (r.intersects(sceneRectOf(line)))
                    faults << describe(leaf) + QStringLiteral(" is crossed by the line at ") + text(sceneRectOf(line));
        }
        for (qsizetype i = 0; i < apart.size(); ++i)
            for (qsizetype j = i + 1; j < apart.size(); ++j)
                if (sceneRectOf(apart[i]).adjusted(0.5, 0.5, -0.5, -0.5).intersects(sceneRectOf(apart[j]).adjusted(0.5, 0.5, -0.5, -0.5)))
                    faults << describe(apart[i]) + QStringLiteral(" overlaps ") + describe(apart[j]);

        // Tab around the whole window once: each stop in view, every control of the pane a stop.
        QQuickItem *first = findItem(root(), QStringLiteral("row-shortcuts"));
        first->forceActiveFocus(Qt::TabFocusReason);
        // The pane's last stop brings its last line into view too (a pane with no control to
        // take the keys, as Permissions with nothing to ask for, is not judged so).
        QQuickItem *lowest = *std::max_element(leaves.cbegin(), leaves.cend(), [content](QQuickItem *a, QQuickItem *b) {
            return a->mapRectToItem(content, QRectF(0, 0, a->width(), a->height())).bottom()
                   < b->mapRectToItem(content, QRectF(0, 0, b->width(), b->height())).bottom();
        });
        QSet<QQuickItem *> stops;
        std::optional<bool> lowestShownAtLastStop;
        for (int i = 0; i < 200; ++i) {
            QTest::keyClick(window(), Qt::Key_Tab);
            QQuickItem *at = window()->activeFocusItem();
            if (!at || at == first)
                break;
            stops.insert(at);
            if (!shownWhole(at))
                faults << describe(at) + QStringLiteral(" has the keys out of view");
            if (content->isAncestorOf(at))
                lowestShownAtLastStop = shownWhole(lowest);
        }
        QCOMPARE(window()->activeFocusItem(), first);
        if (lowestShownAtLastStop == false)
            faults << describe(lowest) + QStringLiteral(" is not shown when the pane's last control has the keys");
        // From the sidebar, End takes the pane to its last line and Home back to its first.
        QTest::keyClick(window(), Qt::Key_End);
        if (!shownWhole(lowest))
            faults << describe(lowest) + QStringLiteral(" is not shown after End");
        QTest::keyClick(window(), Qt::Key_Home);
        if (flick->property("contentY").toDouble() > 0.5)
            faults << QStringLiteral("Home leaves the pane scrolled to %1").arg(flick->property("contentY").toDouble());
        QList<QQuickItem *> all{content};
        for (qsizetype i = 0; i < all.size(); ++i) {
            QQuickItem *item = all[i];
            if (!item->isVisible())
                continue;
            all << item->childItems();
            if (!clickable(item))
                continue;
            bool reached = false;
            for (QQuickItem *up = item; up && up != content && !reached; up = up->parentItem())
                reached = stops.contains(up);
            if (!reached)
                faults << describe(item) + QStringLiteral(" cannot be reached with the keys");
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // A long list of languages opens inside a short window, and scrolls to the entry the keys
    // move to.
    void languageListStaysInTheWindow()
    {
        SettingsWindowController::supportedLanguages = [](auto done) {
            QList<TalkLanguage> languages;
            for (int i = 0; i < 30; ++i)
                languages << TalkLanguage{QStringLiteral("xx-%1").arg(i), QStringLiteral("Language number %1").arg(i)};
            done(languages);
        };
        f->make(); // a window that asks for the languages anew
        fill(SettingsSection::canvas);
        f->controller->show(SettingsSection::canvas);
        window()->resize(560, 300);
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        QQuickItem *picker = findItem(root(), QStringLiteral("languagePicker"));
        QVERIFY(picker);
        QTRY_COMPARE(picker->property("count").toInt(), 31);
        picker->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window(), Qt::Key_Space);
        auto *popup = picker->property("popup").value<QObject *>();
        QTRY_VERIFY(popup->property("opened").toBool());
        auto *list = popup->property("contentItem").value<QQuickItem *>();
        const QRectF shown = sceneRectOf(list->parentItem());
        QVERIFY2(QRectF(QPointF(0, 0), window()->size()).contains(shown), qPrintable(text(shown)));
        for (int i = 0; i < 25; ++i)
            QTest::keyClick(window(), Qt::Key_Down);
        // In view once the list has laid itself out again.
        const auto current = [list] { return list->property("currentItem").value<QQuickItem *>(); };
        QTRY_VERIFY2(current() && sceneRectOf(list).adjusted(-1, -1, 1, 1).contains(sceneRectOf(current())),
                     qPrintable(text(sceneRectOf(current())) + " in " + text(sceneRectOf(list))));
        QTest::keyClick(window(), Qt::Key_Return);
        QCOMPARE(Preferences::shared().stringValue(QStringLiteral("talk.language")), std::optional<QString>(QStringLiteral("xx-24")));
    }

    // About is centred where the window has room; where it has not, it scrolls, its last line
    // reached by the keys.
    void aboutCentresOrScrolls()
    {
        f->controller->show(SettingsSection::about);
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        window()->resize(840, 640);
        QTRY_COMPARE(root()->height(), 640.0);
        QQuickItem *column = findItem(root(), QStringLiteral("aboutColumn"));
        QQuickItem *scroll = findItem(root(), QStringLiteral("scroll"));
        const QRectF seen = sceneRectOf(column), in = sceneRectOf(scroll);
        QVERIFY2(qAbs((seen.top() - in.top()) - (in.bottom() - 20 - seen.bottom())) <= 1, qPrintable(text(seen) + " in " + text(in)));
        QVERIFY(!findItem(root(), QStringLiteral("paneScrollBar"))->isVisible());

        window()->resize(560, 300);
        QTRY_COMPARE(root()->height(), 300.0);
        QTRY_VERIFY(findItem(root(), QStringLiteral("paneScrollBar"))->isVisible());
        window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        QQuickItem *allLegal = findItem(root(), QStringLiteral("allLegal"));
        QVERIFY(!shownWhole(allLegal));
        for (int i = 0; i < 40 && window()->activeFocusItem() != allLegal; ++i)
            QTest::keyClick(window(), Qt::Key_Tab);
        QCOMPARE(window()->activeFocusItem(), allLegal);
        QVERIFY(shownWhole(allLegal));
        QTest::keyClick(window(), Qt::Key_Return);
        QCOMPARE(f->model().section(), SettingsSection::legal);
    }
};

QUILLET_QUICK_TEST_MAIN(TestSettingsFit)
#include "tst_settingsfit.moc"

// Every switch of the settings (and the talk key's segments) on a disk without a free byte
// (preferences and the autostart entry both on it): each click is a change that cannot be
// written, the user is told each time, and every switch of the pane goes on showing what is
// stored, the one clicked and those changed before it alike. Sharing statistics that could not be
// switched on sends nothing.
#include "SettingsFixture.h"

#include "app/PreferenceReaders.h"
#include "platform/BuildInfo.h"
#include "platform/linux/AutostartLoginItem.h"
#include "settings/PanePreferences.h"

#include "FullDisk.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// A switch row of the panes and where its state is stored: a preference (shown inverted for
// "history.paused", off when missing), or the autostart entry for "login". A row with a value is
// a segment of the talk key, marked when the preference holds that value.
struct Row
{
    QString name;
    QString key;
    bool inverted = false;
    QString value{};
};

QList<Row> rowsOf(SettingsSection section)
{
    switch (section) {
    case SettingsSection::canvas:
        return {{"autoDirection", "canvas.autoDirection"}, {"remembersStyle", "style.remember"},
                {"showsExportBox", "canvas.exportBox"}, {"halfSize", "export.halfSize"},
                {"talkEnabled", "talk.enabled"}, {"segment-control", "talk.key", false, "control"},
                {"segment-rightOption", "talk.key", false, "rightOption"},
                {"segment-rightCommand", "talk.key", false, "rightCommand"}};
    case SettingsSection::general:
        return {{"login", {}}, {"history", "history.paused", true}, {"hideFromDock", "dock.hidden"}};
    case SettingsSection::reports:
        return {{"reportsAuto", "reports.auto"}, {"shareStats", "stats.share"}};
    default:
        return {};
    }
}
} // namespace

Q_DECLARE_METATYPE(SettingsSection)

class TestSettingsFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        qunsetenv("XDG_CONFIG_HOME");
        Preferences::shared().reload();
        LoginItem::setShared(nullptr);
        BuildInfo::overrideValue("QLReportURL", QString());
        BuildInfo::overrideValue("QLStatsURL", QString());
        PanePreferences::sendStatsIfDue = nullptr;
    }

    void switchesShowWhatIsStored_data()
    {
        QTest::addColumn<SettingsSection>("section");
        QTest::newRow("Canvas") << SettingsSection::canvas;
        QTest::newRow("General") << SettingsSection::general;
        QTest::newRow("Reports") << SettingsSection::reports;
    }
    void switchesShowWhatIsStored()
    {
        QFETCH(SettingsSection, section);
        FullDisk disk;
        if (!disk.isValid())
            QSKIP(qPrintable(disk.skipReason()));
        const QString config = disk.path() + QStringLiteral("/config");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        Preferences &prefs = Prefs::store();
        prefs.reload();
        const QString autostart = config + QStringLiteral("/autostart/quillet.desktop");
        BuildInfo::overrideValue("QLReportURL", QStringLiteral("https://example.org/v1/report"));
        BuildInfo::overrideValue("QLStatsURL", QStringLiteral("https://example.org/v1/stats"));
        int statsSent = 0;
        PanePreferences::sendStatsIfDue = [&] { ++statsSent; };

        SettingsFixture f;
        // Some switches on, some off, and the talk key that is not the default, before the disk
        // fills.
        const QList<Row> rows = rowsOf(section);
        for (int i = 0; i < rows.size(); ++i)
            if (!rows[i].key.isEmpty())
                QVERIFY(prefs.setValue(rows[i].key, rows[i].value.isEmpty() ? QJsonValue(i % 2 == 0)
                                                                             : QJsonValue(QStringLiteral("rightOption"))));
        // The real autostart entry in place of the fixture's fake login item.
        LoginItem::setShared(std::make_shared<AutostartLoginItem>(autostart, QStringLiteral("/usr/bin/true")));
        f.make().show(section);
        QQuickView *window = f.controller->window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const auto switchOf = [&](const Row &row) {
            QQuickItem *item = findItem(window->rootObject(), row.name);
            return row.value.isEmpty() ? findItem(item, "switch") : item;
        };
        const auto stored = [&](const Row &row) {
            if (row.key.isEmpty())
                return QFile::exists(autostart);
            QFile file(prefs.filePath());
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QJsonValue value = QJsonDocument::fromJson(file.readAll()).object().value(row.key);
            if (!row.value.isEmpty())
                return value.toString() == row.value;
            return value.toBool(false) != row.inverted;
        };

        int told = 0;
        Preferences::setNotKeptNotice([&](const QString &) { ++told; });
        QVERIFY(disk.fill());
        for (int round = 1; round <= 2; ++round) {
            for (const Row &row : rows) {
                QQuickItem *control = switchOf(row);
                QVERIFY2(control, qPrintable(row.name));
                const bool before = stored(row);
                QCOMPARE(control->property("checked").toBool(), before);
                const int notices = told + int(f.toasts.size());
                const QPointF centre = control->mapToScene(QPointF(control->width() / 2, control->height() / 2));
                QVERIFY(QRectF(QPointF(), window->size()).contains(centre));
                QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
                QCOMPARE(stored(row), before);
                // Told once for this change, however many were told before.
                QCOMPARE(told + int(f.toasts.size()), notices + 1);
                for (const Row &other : rows)
                    QVERIFY2(switchOf(other)->property("checked").toBool() == stored(other),
                             qPrintable(QStringLiteral("%1 after a click on %2 in round %3").arg(other.name, row.name).arg(round)));
            }
        }
        QCOMPARE(statsSent, 0);
        Preferences::setNotKeptNotice({});
    }
};

QUILLET_QUICK_TEST_MAIN(TestSettingsFullDisk)
#include "tst_settingsfulldisk.moc"

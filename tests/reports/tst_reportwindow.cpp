// The report window: its texts by mode, one outcome however it closes, what Send sends, the
// details, and how crash and problem windows wait for one another.
#include "ReportServer.h"

#include "reports/Reports.h"
#include "reports/ReportWindowController.h"

#include "app/ChromeViews.h"
#include "app/Toast.h"
#include "app/PreferenceReaders.h"
#include "platform/BuildInfo.h"
#include "platform/Preferences.h"

#include "TestEnv.h"
#include "ToastText.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

namespace {
using Mode = ReportWindowController::Mode;

// Builds a crash report with a fresh lower-case UUID as its id, so several reports can be told
// apart. The `failing` setting of the server uses this to target one report.
Report report(const QString &summary = QStringLiteral("EXC_BAD_ACCESS (SIGSEGV) in a()"))
{
    Report r(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(), Report::Kind::crash,
             QDateTime::currentDateTimeUtc(), Reports::appInfo(), {}, QStringLiteral("install"), summary,
             QStringLiteral("log"), {});
    r.crash = QStringLiteral("crash text");
    return r;
}


// Label texts in the order the controller lists them: index 1 is the lead and index 2 describes
// what a report contains.
QStringList labelTexts(const ReportWindowController &c)
{
    QStringList texts;
    for (QLabel *l : c.labelsForTest)
        texts << l->text();
    return texts;
}
} // namespace

class TestReportWindow : public QObject
{
    Q_OBJECT
    std::unique_ptr<ReportServer> server;

    // Filled by each controller's finish callback. Several tests require exactly one entry.
    QList<ReportWindowController::Outcome> outcomes;
    // Builds a controller directly, without registering it as `Reports::openWindow`. All of its
    // reports share the default summary.
    std::unique_ptr<ReportWindowController> make(Mode mode, int count = 1)
    {
        QList<Report> reports;
        for (int i = 0; i < count; ++i)
            reports << report();
        return std::make_unique<ReportWindowController>(
            mode, reports, QString(), [this](const ReportWindowController::Outcome &o) { outcomes << o; });
    }

private slots:
    void initTestCase()
    {
        ReportServer::trust();
    }

    void init()
    {
        outcomes.clear();
        // Each test gets an empty reports folder and a fresh server, with the report address
        // pointed at that server.
        QDir(Reports::folder()).removeRecursively();
        server = std::make_unique<ReportServer>();
        BuildInfo::overrideValue(QStringLiteral("QLReportURL"), server->url());
        for (const char *key : {"reports.auto", "reports.contact"})
            Prefs::store().remove(QString::fromLatin1(key));
    }

    void cleanup()
    {
        // Any window left open is closed, and a short wait lets its close handling run.
        if (Reports::openWindow)
            Reports::openWindow->window()->close();
        QTest::qWait(1);
        // Parks and then takes any waiting reports, so none carry into the next test.
        Reports::keepUnanswered();
        Reports::takePending();
        // The toast is shared between tests, so the next test must not see this one's toast.
        QVERIFY(QTest::qWaitFor([] { return toastText().isEmpty(); }, 5000));
    }

    void texts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("expected"); // title, lead, cancel button
        QTest::addColumn<bool>("checkbox");
        QTest::newRow("one crash") << int(Mode::crash) << 1
            << QStringList{"Quillet™", "Sorry about that. Sharing the crash report with the developer is the fastest way to get it fixed.", "Don’t Send"}
            << true;
        QTest::newRow("two crashes") << int(Mode::crash) << 2
            << QStringList{"Quillet™", "Sorry about that. Sharing the crash reports with the developer is the fastest way to get it fixed.", "Don’t Send"}
            << true;
        QTest::newRow("feedback") << int(Mode::feedback) << 1
            << QStringList{"Report a Problem", "Something not working, or not feeling right? Describe it and it goes straight to the developer, with a short technical report.", "Cancel"}
            << false;
    }
    void texts()
    {
        QFETCH(int, mode);
        QFETCH(int, count);
        QFETCH(QStringList, expected);
        QFETCH(bool, checkbox);
        auto c = make(Mode(mode), count);
        QCOMPARE(c->window()->windowTitle(), expected.at(0));
        const QStringList labels = labelTexts(*c);
        // The window has five labels in crash and feedback mode alike.
        QCOMPARE(labels.size(), 5);
        QCOMPARE(labels.at(1), expected.at(1));
        QVERIFY(labels.at(2).contains(QLatin1String("the version of the app and of the system, and your computer model")));
        QCOMPARE(c->cancelButton()->text(), expected.at(2));
        // Send is the default button, which is why Return in a field sends (see `oneOutcome`).
        QVERIFY(c->sendButton()->isDefault());
        // The automatic-sending box is placed in the window only in crash mode, and the comment
        // box is 70 tall with it or 110 without it.
        QCOMPARE(c->always->parent() != nullptr, checkbox);
        QCOMPARE(c->comment->height(), checkbox ? 70 : 110);
        // Nothing is cut off at the window's own size.
        c->window()->show();
        QCoreApplication::processEvents();
        for (QLabel *l : c->labelsForTest)
            QVERIFY2(l->height() >= l->heightForWidth(l->width()) - 1, qPrintable(l->text()));
    }

    // Escape, the close button, Cancel and Send each give exactly one outcome; nothing after.
    void oneOutcome_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("send");
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("close button") << "close" << false;
        QTest::newRow("Don't Send") << "cancel" << false;
        QTest::newRow("Send Report") << "send" << true;
        QTest::newRow("Return") << "return" << true;
    }
    void oneOutcome()
    {
        QFETCH(QString, how);
        QFETCH(bool, send);
        auto c = make(Mode::crash);
        c->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(c->window()));
        if (how == QLatin1String("escape"))
            QTest::keyClick(c->comment, Qt::Key_Escape);
        else if (how == QLatin1String("close"))
            c->window()->close();
        else if (how == QLatin1String("cancel"))
            c->cancelButton()->click();
        else if (how == QLatin1String("return"))
            QTest::keyClick(c->email, Qt::Key_Return);
        else
            c->sendButton()->click();
        // Each path closes the window. Pressing Send and Cancel afterwards must add no second
        // outcome.
        QVERIFY(!c->window()->isVisible());
        c->sendPressed();
        c->cancelPressed();
        QCOMPARE(outcomes.size(), 1);
        // Escape, the close button and Cancel count as not sending. Return in the email field and
        // the Send button count as sending.
        QCOMPARE(outcomes.first().send, send);
    }

    void fieldsAreTrimmed()
    {
        auto c = make(Mode::crash);
        c->comment->setPlainText(QStringLiteral("\n  I pressed Return\non a canvas  \n\n"));
        c->email->setText(QStringLiteral("  me@example.org \t"));
        c->always->setChecked(true);
        c->sendPressed();
        // Only the outer blank lines and spaces are removed; the newline inside the comment stays.
        QCOMPARE(outcomes.first().comment, QStringLiteral("I pressed Return\non a canvas"));
        // The tab around the email is trimmed as well.
        QCOMPARE(outcomes.first().email, QStringLiteral("me@example.org"));
        QVERIFY(outcomes.first().always);
    }

    // The details show the very reports Send sends, as a person reads them; Save keeps them in
    // the form they are sent in: the compact body, pretty-printed.
    void details()
    {
        auto c = make(Mode::crash, 2);
        c->reports[0].log = QStringLiteral("launch: started\nsettings: \"Canvas\" shown");
        c->comment->setPlainText(QStringLiteral(" it broke "));
        c->email->setText(QStringLiteral("   "));
        const QList<Report> applied = c->appliedReports();
        // `appliedReports` copies the trimmed comment into every report, and a blank email leaves
        // the contact unset.
        QCOMPARE(*applied.at(0).comment, QStringLiteral("it broke"));
        QVERIFY(!applied.at(0).contact);
        // The details JSON is each report's pretty form, joined by a blank line.
        QCOMPARE(c->detailsJSON(), QString::fromUtf8(*applied.at(0).json(true) + "\n\n" + *applied.at(1).json(true)));
        // The pretty and compact forms parse to the same JSON.
        QCOMPARE(QJsonDocument::fromJson(applied.at(0).json(true)->trimmed()).toJson(QJsonDocument::Compact),
                 QJsonDocument::fromJson(*applied.at(0).json(false)).toJson(QJsonDocument::Compact));

        c->window()->show();
        c->showDetails();
        QVERIFY(c->details);
        // Window-modal, so it blocks the report window but not the rest of the application.
        QCOMPARE(c->details->windowModality(), Qt::WindowModal);
        auto *text = c->details->findChild<QPlainTextEdit *>(QStringLiteral("detailsText"));
        QCOMPARE(text->toPlainText(), c->detailsText());
        // Texts stand as lines of their own, nothing escaped.
        const QString shown = c->detailsText();
        // The readable text shows the comment and the log on lines of their own. Log lines are
        // indented by four spaces, and no escapes appear.
        QVERIFY2(shown.contains(QStringLiteral("\nYour words: it broke\n")), qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("\nActivity log:\n    launch: started\n    settings: \"Canvas\" shown")));
        QVERIFY(!shown.contains(QLatin1String("\\n")) && !shown.contains(QLatin1String("\\\"")));
        // One summary line per report, so two for two reports.
        QCOMPARE(shown.count(QStringLiteral("Summary: EXC_BAD_ACCESS (SIGSEGV) in a()")), 2);
        QCOMPARE(text->font().pixelSize(), 11);
        c->details->findChild<QPushButton *>(QStringLiteral("copy"))->click();
        // Copy puts the readable text on the clipboard, not the JSON.
        QCOMPARE(QGuiApplication::clipboard()->text(), shown);

        const QString path = TestEnv::home() + QStringLiteral("/saved.json");
        QString suggested;
        // Replaces the file dialog: records the suggested name and returns a path under the test
        // home.
        ReportWindowController::askSavePath = [&](QWidget *, const QString &name) {
            suggested = name;
            return path;
        };
        c->details->findChild<QPushButton *>(QStringLiteral("save"))->click();
        QCOMPARE(suggested, QStringLiteral("Quillet report.json"));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Save writes the JSON form, not the readable text shown on screen.
        QCOMPARE(QString::fromUtf8(saved.readAll()), c->detailsJSON());
        c->details->findChild<QPushButton *>(QStringLiteral("done"))->click();
        QVERIFY(!c->details);
        // Closing the details affects only the details; the report window gives no outcome.
        QVERIFY(outcomes.isEmpty());
    }

    // Sending from the window: the choices are stored, each report goes with the fields, and one
    // toast tells how it went.
    // Every scroll bar of the window and of the report view it shows is drawn dark, as the window
    // is: a light handle on the window's own dark colour, not the desktop's light bar.
    void scrollBarsAreDark()
    {
        auto c = make(Mode::feedback, 2);
        // At 220 high, the rows no longer fit and a scroll bar appears.
        c->window()->resize(c->window()->width(), 220); // short: the rows scroll
        c->window()->show();
        c->showDetails();
        QVERIFY(c->details);
        // A small details window makes its text scroll as well.
        c->details->resize(360, 240);
        c->details->show();
        QVERIFY(QTest::qWaitForWindowExposed(c->details));
        QList<QScrollBar *> bars = c->window()->findChildren<QScrollBar *>();
        bars += c->details->findChildren<QScrollBar *>();
        int seen = 0;
        for (QScrollBar *bar : bars) {
            if (!bar->isVisible())
                continue;
            ++seen;
            // As the window draws it, over what is behind it.
            QWidget *window = bar->window();
            // Grabs the part of the top-level window under the bar, so the bar is measured as
            // drawn over its background.
            const QImage drawn = window->grab(QRect(bar->mapTo(window, QPoint()), bar->size())).toImage();
            double light = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    light += QColor(drawn.pixel(x, y)).lightnessF();
            // The mean lightness of all grabbed pixels on a 0 to 1 scale; anything at or above
            // 0.35 fails.
            light /= double(drawn.width()) * drawn.height();
            QVERIFY2(light < 0.35, qPrintable(QStringLiteral("a %1 scroll bar %2 light").arg(bar->orientation() == Qt::Vertical ? "vertical" : "horizontal").arg(light)));
        }
        QVERIFY(seen >= 2); // the rows' and the report view's, at least
        // Closes the details before the controller is destroyed at the end of the test.
        c->closeDetails();
    }

    void sendFromWindow_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("oneFails");
        QTest::addColumn<QString>("toast");
        QTest::newRow("crash, both sent") << int(Mode::crash) << false << "Report sent. Thank you.";
        QTest::newRow("crash, one fails") << int(Mode::crash) << true << "No connection: it will be sent next time Quillet™ opens.";
        QTest::newRow("feedback") << int(Mode::feedback) << false << "Report sent. Thank you.";
    }
    void sendFromWindow()
    {
        QFETCH(int, mode);
        QFETCH(bool, oneFails);
        QFETCH(QString, toast);
        // A stored contact fills the email field. Sending with a blank field then clears it, as
        // checked below.
        Prefs::store().setValue(QStringLiteral("reports.contact"), QStringLiteral("old@example.org"));
        const QList<Report> reports = mode == int(Mode::crash) ? QList<Report>{report(), report()} : QList<Report>{report()};
        if (oneFails)
            server->failing = reports.first().id.toLatin1();
        Reports::showWindow(Mode(mode), reports);
        ReportWindowController *c = Reports::openWindow;
        QVERIFY(c && c->window()->isVisible());
        QCOMPARE(c->email->text(), QStringLiteral("old@example.org"));
        c->comment->setPlainText(QStringLiteral("words"));
        c->email->setText(QStringLiteral(" "));
        c->always->setChecked(true);
        c->sendButton()->click();
        // Send closes the window and clears `openWindow` at once; the upload and its toast come
        // later, so the wait is up to 20 s.
        QVERIFY(!Reports::openWindow);
        QVERIFY(QTest::qWaitFor([&] { return !toastText().isEmpty(); }, 20000));
        QCOMPARE(toastText(), toast);
        // Every report is attempted, including the one the server fails.
        QCOMPARE(server->requests.size(), reports.size());
        for (const ReportServer::Request &put : server->requests) {
            const std::optional<Report> sent = Report::fromJson(put.body);
            QCOMPARE(*sent->comment, QStringLiteral("words"));
            QVERIFY(!sent->contact);
        }
        QCOMPARE(Prefs::store().stringValue(QStringLiteral("reports.contact")), QString());
        // Only a crash window's Send changes automatic sending.
        QCOMPARE(Prefs::store().boolValue(QStringLiteral("reports.auto")).has_value(), mode == int(Mode::crash));
        QCOMPARE(QDir(Reports::outboxFolder()).entryList(QDir::Files).size(), oneFails ? 1 : 0);
    }

    void cancelSendsNothing()
    {
        Reports::showWindow(Mode::crash, {report()});
        Reports::openWindow->always->setChecked(true);
        // Escape after ticking the box, so the ticked box must not be saved.
        QTest::keyClick(Reports::openWindow->comment, Qt::Key_Escape);
        QVERIFY(!Reports::openWindow);
        // The short wait gives any upload time to reach the server before checking that none did.
        QTest::qWait(200);
        QVERIFY(server->requests.isEmpty());
        QVERIFY(!Prefs::store().contains(QStringLiteral("reports.auto")));
        QVERIFY(QDir(Reports::outboxFolder()).entryList(QDir::Files).isEmpty());
    }

    // Neither window drops the other's reports.
    void crashAndProblemWindowsWait()
    {
        const Report crash = report();
        Reports::showWindow(Mode::crash, {crash});
        QPointer<ReportWindowController> crashWindow = Reports::openWindow;
        Reports::reportProblem(); // the crash window comes forward instead
        // A problem report while a crash window is open brings nothing new; the crash window stays
        // the open one.
        QCOMPARE(Reports::openWindow, crashWindow);
        QCOMPARE(crashWindow->mode, Mode::crash);
        crashWindow->cancelPressed();
        QVERIFY(!Reports::openWindow);

        Reports::reportProblem();
        QPointer<ReportWindowController> problem = Reports::openWindow;
        QCOMPARE(problem->mode, Mode::feedback);
        QCOMPARE(problem->reports.first().summary, QStringLiteral("Report a Problem"));
        // This time the crash window is queued behind the open problem window.
        Reports::showWindow(Mode::crash, {crash}); // waits for the problem window
        QCOMPARE(Reports::openWindow, problem);
        problem->cancelPressed();
        // The queued crash window does not appear in the same call as the cancel, so the test
        // waits for it.
        QVERIFY(QTest::qWaitFor([] { return Reports::openWindow && Reports::openWindow->mode == Mode::crash; }));
        QCOMPARE(Reports::openWindow->reports.first().id, crash.id);

        // Unanswered at quit: kept for the next check.
        Reports::keepUnanswered();
        const QList<Report> pending = Reports::takePending();
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending.first().id, crash.id);
    }

    // A second problem report replaces the first, which counts as cancelled.
    void problemReplacesProblem()
    {
        Reports::reportProblem();
        QPointer<ReportWindowController> first = Reports::openWindow;
        Reports::reportProblem();
        // The second call makes a new controller.
        QVERIFY(Reports::openWindow != first);
        // The first is either already deleted, which clears the `QPointer`, or marked finished.
        QVERIFY(!first || first->finished);
        // Lets deferred deletion and close handling run before checking that the new window
        // remains.
        QTest::qWait(1);
        QVERIFY(Reports::openWindow);
        // The replaced window counts as cancelled, so nothing reaches the server.
        QVERIFY(server->requests.isEmpty());
    }
};

QUILLET_TEST_MAIN(TestReportWindow)
#include "tst_reportwindow.moc"

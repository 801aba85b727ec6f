// Every message box and file chooser of ours reads in the look of the window it belongs to: the
// text of each label, button, field and list of choices stands out from the ground it is drawn
// on, as the dialog draws itself. The dark report windows' Save… dialog among them, whose
// window's style sheet once reached into it and drew its labels near-white on light grey.
#include "TestEnv.h"

#include "launch/MenuDialogs.h"
#include "platform/linux/QtDialogs.h"
#include "reports/ReportWindowController.h"
#include "reports/Reports.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <functional>

namespace {
// The relative luminance of a colour, and the contrast ratio of two (1 to 21).
double luminance(const QColor &c)
{
    const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text in a part of the drawn dialog: its commonest colour is the ground, the
// one that stands out most from that is the text's.
double textContrast(const QImage &drawn, const QRect &area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[drawn.pixel(x, y) | 0xff000000u];
    QRgb ground = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), ground = it.key();
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(QColor(ground), QColor(it.key())));
    return best;
}

// The text a control shows; empty for one that shows none.
QString shownText(const QWidget *w)
{
    if (const auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        return button->text();
    if (const auto *field = qobject_cast<const QLineEdit *>(w))
        return field->text();
    if (const auto *choices = qobject_cast<const QComboBox *>(w))
        return choices->currentText();
    return {};
}

// Where each control's text stands out too little in the dialog as it is drawn: one line each.
QStringList faintTexts(QDialog *dialog)
{
    const QImage drawn = dialog->grab().toImage();
    if (const QString keep = qEnvironmentVariable("QUILLET_DIALOG_PICTURES"); !keep.isEmpty())
        drawn.save(QDir(keep).filePath(QString::fromLatin1(QTest::currentDataTag()).remove(u' ').remove(u',') + QStringLiteral(".png")));
    const double scale = drawn.devicePixelRatio();
    QStringList faint;
    for (QWidget *w : dialog->findChildren<QWidget *>()) {
        const QString text = shownText(w);
        if (text.trimmed().isEmpty() || !w->isVisibleTo(dialog) || !w->isEnabled())
            continue;
        // The inside of the control, clear of its frame and rounded corners.
        const QRect inside = QRect(w->mapTo(dialog, QPoint(0, 0)), w->size()).adjusted(4, 3, -4, -3);
        const QRect pixels = QRect((QPointF(inside.topLeft()) * scale).toPoint(), (QSizeF(inside.size()) * scale).toSize())
                                 & drawn.rect();
        if (pixels.width() < 4 || pixels.height() < 4)
            continue;
        const double ratio = textContrast(drawn, pixels);
        if (ratio < 3.0)
            faint << QStringLiteral("%1 \"%2\": %3 to 1").arg(QString::fromLatin1(w->metaObject()->className()), text).arg(ratio, 0, 'f', 2);
    }
    return faint;
}
} // namespace

class TestDialogLook : public QObject
{
    Q_OBJECT

private slots:
    void everyTextStandsOut_data()
    {
        QTest::addColumn<QString>("dialog");
        for (const char *dialog : {"Clear History", "Open Image", "folder chooser", "question", "rescue alert",
                                   "crash report, Save…", "problem report, Save…"})
            QTest::newRow(dialog) << QString::fromUtf8(dialog);
    }
    void everyTextStandsOut()
    {
        QFETCH(QString, dialog);
        const bool report = dialog.contains(QStringLiteral("report"));
        std::unique_ptr<ReportWindowController> controller;
        if (report) {
            const auto mode = dialog.startsWith(QStringLiteral("crash")) ? ReportWindowController::Mode::crash
                                                                         : ReportWindowController::Mode::feedback;
            controller = std::make_unique<ReportWindowController>(
                mode, QList<Report>{Reports::makeReport(Report::Kind::feedback, QStringLiteral("Look"))}, QString(),
                [](const ReportWindowController::Outcome &) {});
            controller->window()->show();
            controller->showDetails();
            QVERIFY(controller->details);
        }
        const std::function<void()> open = [&] {
            if (dialog == "Clear History")
                MenuDialogs::askClearHistory();
            else if (dialog == "Open Image")
                MenuDialogs::chooseImages();
            else if (dialog == "folder chooser")
                QtDialogs().chooseFolder(TestEnv::home(), QStringLiteral("Choose"));
            else if (dialog == "question")
                QtDialogs().confirm({QStringLiteral("Give the system its shortcuts back?"), QStringLiteral("They come back on."),
                                     QStringLiteral("Give Back"), QStringLiteral("Cancel")});
            else if (dialog == "rescue alert")
                Reports::askAlert(QStringLiteral("Quillet™ quit unexpectedly"), QStringLiteral("Send a report?"),
                                  {QStringLiteral("Send Report"), QStringLiteral("Cancel")});
            else
                controller->saveDetails();
        };

        QStringList faint;
        bool seen = false;
        QTimer look;
        look.setInterval(20);
        connect(&look, &QTimer::timeout, this, [&] {
            auto *shown = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (seen || !shown || !shown->isVisible())
                return;
            seen = true;
            look.stop();
            QTest::qWait(50); // laid out and painted once
            faint = faintTexts(shown);
            shown->reject();
        });
        look.start();
        open();
        QVERIFY2(seen, "the dialog did not show");
        QVERIFY2(faint.isEmpty(), qPrintable(faint.join(QStringLiteral("; "))));
    }
};

QUILLET_TEST_MAIN(TestDialogLook)
#include "tst_dialoglook.moc"

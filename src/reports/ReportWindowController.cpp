/*
 * Builds and runs the window that asks about one or more reports, in crash or feedback mode. The
 * constructor lays out a scrolling column of labels, a comment box, an e-mail field and, only for
 * a crash in a build that sends, the automatic-sending switch, with a fixed row of buttons below
 * it. Send, Cancel and every other way of closing pass through the `finished` flag, so `finish` is
 * called with exactly one Outcome. The report view is a separate window-modal sheet held in
 * `details`. Its text, its copy and its saved JSON are all built from appliedReports(), so they
 * show the fields as they stand at that moment.
 */
#include "ReportWindowController.h"

#include "DarkLook.h"
#include "ScrollingRows.h"
#include "ReportText.h"
#include "Reports.h"
#include "app/PreferenceReaders.h"
#include "app/Toast.h"
#include "platform/BuildInfo.h"
#include "platform/FileWrites.h"
#include "platform/PlatformText.h"
#include "platform/Preferences.h"
#include "platform/WindowFit.h"
#include "platform/linux/QtDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

std::function<QString(QWidget *, const QString &)> ReportWindowController::askSavePath =
    [](QWidget *parent, const QString &suggestedName) {
        // Kept above the window it belongs to, not inside it: a dialog inside the window takes
        // its dark style sheet, which over the desktop's light colours drew light text on a
        // light ground. It has the desktop's own look whole.
        QFileDialog dialog(nullptr, QString(), suggestedName);
        // Save mode asks before replacing an existing file. The window may still return a path the
        // user typed for a file that does not exist yet.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Without a parent, the report window's window handle is given separately so the dialog
        // stays tied to it. With no parent, the handle is null.
        QtDialogs::belongTo(&dialog, parent ? parent->window()->windowHandle() : nullptr);
        // A rejected dialog, or an accepted one with no file, returns an empty string; saveDetails
        // treats that as "do nothing".
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    };

namespace {
// The width of every row's content. The scroll area and the button row are 40 wider (500), to fit
// the 20-pixel margins on each side.
constexpr int rowWidth = 460;

QString trimmedBlanks(const QString &text)
{
    // White space goes from both ends, line breaks stay (a one-line field has none anyway).
    auto blank = [](QChar c) { return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r'); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text.at(start)))
        ++start;
    // The `end > start` bound stops an all-blank string from being scanned twice; it returns an
    // empty string.
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Sizes in points of the layout, which are logical pixels here.
QFont systemFont(int points, int weight)
{
    QFont font = QApplication::font();
    // Sets a pixel size rather than a point size, so a value of 13 is 13 logical pixels whatever
    // the screen's DPI.
    font.setPixelSize(points);
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace

ReportWindowController::ReportWindowController(Mode mode, const QList<Report> &reports, const QString &email,
                                               std::function<void(const Outcome &)> finish, QObject *parent)
    : QObject(parent)
    , mode(mode)
    , reports(reports)
    , finish(std::move(finish))
{
    const bool crash = mode == Mode::crash;
    // Has no parent, so it is a top-level window in its own right. The stay-on-top hint keeps it
    // above the other windows while it waits for an answer.
    m_window = new QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint
                                        | Qt::WindowCloseButtonHint);
    m_window->setWindowTitle(crash ? QStringLiteral("Quillet™") : QStringLiteral("Report a Problem"));
    m_window->setObjectName(QStringLiteral("reportWindow"));

    // The rows scroll in a window too short for them (a small screen at a large scale); the
    // buttons below them stay in view.
    auto *outer = new QVBoxLayout(m_window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_scroll = new ScrollingRows(rowWidth + 40, m_window);
    outer->addWidget(m_scroll, 1);
    m_rows = m_scroll->rows();
    m_rows->setContentsMargins(20, 20, 20, 4); // room for the focus ring of the last row
    m_rows->setSpacing(10);

    addLabel(crash ? QStringLiteral("Quillet™ quit unexpectedly") : QStringLiteral("Tell us what went wrong"), 16,
             QFont::DemiBold, false);
    // A build without a report address keeps what it is given: the window says so.
    const bool sends = BuildInfo::sendsReports();
    // One report gives "report", while two or more give "reports" in the lead sentence.
    const QString plural = reports.size() >= 2 ? QStringLiteral("s") : QString();
    if (sends)
        addLabel(crash ? QStringLiteral("Sorry about that. Sharing the crash report%1 with the developer is the fastest way "
                                        "to get it fixed.").arg(plural)
                       : QStringLiteral("Something not working, or not feeling right? Describe it and it goes straight to "
                                        "the developer, with a short technical report."),
                 13, QFont::Normal, false);
    else
        addLabel((crash ? QStringLiteral("Sorry about that. This copy of Quillet™ sends no reports, but it can save the "
                                         "crash report%1 for you to pass on to the developer.").arg(plural)
                        : QStringLiteral("Something not working, or not feeling right? Describe it and save it with a short "
                                         "technical report, to pass on to the developer: this copy of Quillet™ sends no "
                                         "reports."))
                     + QStringLiteral(" Saved reports are kept in %1 for 30 days.")
                           .arg(PlatformText::pathShown(Reports::outboxFolder())),
                 13, QFont::Normal, false);
    addLabel(QStringLiteral("The report has what Quillet™ was doing, the version of the app and of the system, and "
                            "your computer model. It never includes your screenshots, anything you wrote on them, or "
                            "file names."),
             12, QFont::Normal, true);
    m_rows->addSpacing(16 - m_rows->spacing());
    addLabel(crash ? QStringLiteral("What were you doing when it happened? (optional)") : QStringLiteral("What happened?"),
             12, QFont::Medium, false);

    comment = new QPlainTextEdit(m_window);
    comment->setObjectName(QStringLiteral("comment"));
    comment->setFont(systemFont(13, QFont::Normal));
    comment->setTabChangesFocus(true);
    comment->setFixedHeight(crash ? 70 : 110);
    comment->setMaximumWidth(rowWidth);
    comment->document()->setDocumentMargin(4);
    m_rows->addWidget(comment);

    addLabel(QStringLiteral("Your email, if you would like a reply (optional)"), 12, QFont::Medium, false);
    this->email = new QLineEdit(email, m_window);
    this->email->setObjectName(QStringLiteral("email"));
    this->email->setFont(systemFont(13, QFont::Normal));
    this->email->setMaximumWidth(rowWidth);
    this->email->setPlaceholderText(QStringLiteral("you@example.com"));
    m_rows->addWidget(this->email);

    // Made in both modes, shown only after a crash and only by a build that can send: one
    // without a report address has nothing to send automatically.
    always = new QCheckBox(QStringLiteral("Send crash reports automatically from now on"));
    always->setObjectName(QStringLiteral("always"));
    // Starts from the stored "reports.auto" choice, but is always unchecked and disabled in a
    // build that sends nothing. An unchecked switch is then what the Outcome carries in that case.
    always->setChecked(sends && Prefs::store().boolValue(QStringLiteral("reports.auto")).value_or(false));
    always->setEnabled(sends);
    if (crash && sends) {
        m_rows->addSpacing(14 - m_rows->spacing());
        // The switch only gets a parent when it is shown. Otherwise it stays parentless, and the
        // destructor deletes it itself.
        always->setParent(m_window);
        m_rows->addWidget(always);
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_show = new QPushButton(QStringLiteral("Show Report…"), m_window);
    m_cancel = new QPushButton(!crash ? QStringLiteral("Cancel") : sends ? QStringLiteral("Don’t Send") : QStringLiteral("Don’t Save"),
                               m_window);
    m_send = new QPushButton(sends ? QStringLiteral("Send Report") : QStringLiteral("Save Report"), m_window);
    m_show->setObjectName(QStringLiteral("showReport"));
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_send->setObjectName(QStringLiteral("send"));
    // Without auto-default, Return in the e-mail field presses Send, not whichever button last had
    // focus.
    for (QPushButton *b : {m_show, m_cancel})
        b->setAutoDefault(false);
    m_send->setDefault(true);
    buttons->addWidget(m_show);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_send);
    auto *row = new QWidget(m_window);
    row->setObjectName(QStringLiteral("buttonRow"));
    row->setMaximumWidth(rowWidth + 40);
    buttons->setContentsMargins(20, 14, 20, 18);
    row->setLayout(buttons);
    outer->addWidget(row);

    connect(m_show, &QPushButton::clicked, this, &ReportWindowController::showDetails);
    connect(m_cancel, &QPushButton::clicked, this, &ReportWindowController::cancelPressed);
    connect(m_send, &QPushButton::clicked, this, &ReportWindowController::sendPressed);
    // Escape, the title bar's close button and any other close: a cancel unless already answered.
    connect(m_window, &QDialog::rejected, this, &ReportWindowController::cancelPressed);

    DarkLook::apply(m_window);
    // Its content's size (the screen may then make it smaller: the rows scroll).
    m_window->resize(m_window->sizeHint());
    // Focus goes to the comment box, so the user can start typing straight away. Tab then moves to
    // the e-mail field, because tab-changes-focus is set.
    comment->setFocus();
}

ReportWindowController::~ReportWindowController()
{
    // A shown switch is a child of m_window and goes with it. Deleting it here too would delete it
    // twice.
    if (!always->parent())
        delete always;
    delete m_window;
}

QLabel *ReportWindowController::addLabel(const QString &text, int points, int weight, bool secondary)
{
    auto *label = new QLabel(text, m_window);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setFont(systemFont(points, weight));
    label->setMaximumWidth(rowWidth);
    if (secondary)
        DarkLook::makeSecondary(label);
    m_rows->addWidget(label);
    // Every label made by addLabel is listed, in order: the headline, the lead, the privacy note
    // and the prompts.
    labelsForTest << label;
    return label;
}

QString ReportWindowController::trimmedComment() const
{
    // QString::trimmed also removes leading and trailing line breaks. Inner lines of a multi-line
    // comment are kept.
    return comment->toPlainText().trimmed();
}

QString ReportWindowController::trimmedEmail() const
{
    return trimmedBlanks(email->text());
}

QList<Report> ReportWindowController::appliedReports() const
{
    const QString c = trimmedComment();
    const QString e = trimmedEmail();
    // A copy: the reports the window was given stay without the comment and e-mail, so every call
    // starts from them again.
    QList<Report> applied = reports;
    for (Report &r : applied) {
        // An empty or blank-only field becomes a missing value rather than an empty string. For
        // example, a comment of "  \n " is left out of the report.
        r.comment = c.isEmpty() ? std::nullopt : std::optional<QString>(c);
        r.contact = e.isEmpty() ? std::nullopt : std::optional<QString>(e);
    }
    return applied;
}

QString ReportWindowController::detailsJSON() const
{
    QStringList texts;
    for (const Report &r : appliedReports())
        texts << QString::fromUtf8(r.json(true).value_or(QByteArray()));
    return texts.join(QStringLiteral("\n\n"));
}

void ReportWindowController::showDetails()
{
    // `details` is a QPointer, so it is null once the sheet has been deleted on close. A second
    // press only brings the open sheet forward.
    if (details) {
        details->raise();
        return;
    }
    auto *sheet = new QDialog(m_window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal: the report window cannot be used, and so cannot send or cancel, while the
    // sheet is open.
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(QStringLiteral("Report"));
    sheet->setObjectName(QStringLiteral("reportDetails"));
    auto *rows = new QVBoxLayout(sheet);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(12);

    auto *label = new QLabel(QStringLiteral("This is everything that would be sent. “Save…” keeps it in the form "
                                            "it is sent in (JSON)."), sheet);
    label->setFont(systemFont(12, QFont::Normal));
    label->setWordWrap(true);
    DarkLook::makeSecondary(label);
    rows->addWidget(label);

    auto *text = new QPlainTextEdit(detailsText(), sheet);
    text->setObjectName(QStringLiteral("detailsText"));
    text->setReadOnly(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    text->setFont(mono);
    text->document()->setDocumentMargin(6);
    // No wrapping, so the stack frames and the JSON keep one entry to a line and scroll sideways
    // instead.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setMinimumSize(240, 80);
    rows->addWidget(text, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *copy = new QPushButton(QStringLiteral("Copy"), sheet);
    auto *save = new QPushButton(QStringLiteral("Save…"), sheet);
    auto *done = new QPushButton(QStringLiteral("Done"), sheet);
    copy->setObjectName(QStringLiteral("copy"));
    save->setObjectName(QStringLiteral("save"));
    done->setObjectName(QStringLiteral("done"));
    copy->setAutoDefault(false);
    save->setAutoDefault(false);
    done->setDefault(true);
    buttons->addWidget(copy);
    buttons->addWidget(save);
    buttons->addStretch(1);
    buttons->addWidget(done);
    rows->addLayout(buttons);

    connect(copy, &QPushButton::clicked, this, &ReportWindowController::copyDetails);
    connect(save, &QPushButton::clicked, this, &ReportWindowController::saveDetails);
    connect(done, &QPushButton::clicked, this, &ReportWindowController::closeDetails);
    DarkLook::apply(sheet);
    // Set before the sheet is placed and shown, so saveDetails and closeDetails can reach it from
    // now on.
    details = sheet;
    // 640 x 480 over the report window where the screen has room, smaller where it has not.
    WindowFit::place(sheet, QSize(640, 480), QSize(360, 240));
    sheet->show();
}

QString ReportWindowController::detailsText() const
{
    return ReportText::readable(appliedReports());
}

void ReportWindowController::copyDetails()
{
    QApplication::clipboard()->setText(detailsText());
}

void ReportWindowController::saveDetails()
{
    // Save only works from the open sheet, which is also the parent of its save dialog.
    if (!details)
        return;
    const QString path = askSavePath(details, QStringLiteral("Quillet report.json"));
    if (path.isEmpty())
        return;
    if (const std::optional<QString> problem = writeSavedDetails(path))
        toast(QStringLiteral("Could not save the report: ") + *problem, 3.2);
}

std::optional<QString> ReportWindowController::writeSavedDetails(const QString &path) const
{
    QString error;
    // The whole JSON is written in one call. On failure, the error text filled in by FileWrites
    // becomes the reason shown in the toast.
    if (!FileWrites::replaceAtomically(FileWrites::linkTarget(path), detailsJSON().toUtf8(), &error))
        return error;
    return std::nullopt;
}

void ReportWindowController::closeDetails()
{
    if (details)
        details->close();
    // Cleared now because a sheet that deletes itself on close is only removed later. Until then,
    // showDetails would raise a closing sheet instead of making a new one.
    details = nullptr;
}

void ReportWindowController::sendPressed()
{
    // Closing the window emits `rejected`, which calls cancelPressed. Setting `finished` before
    // close() makes that call return, so a send is not followed by a cancel.
    if (finished)
        return;
    finished = true;
    // Read before the window closes, while the fields still hold what the user sees.
    const Outcome outcome{true, trimmedComment(), trimmedEmail(), always->isChecked()};
    m_window->close();
    if (finish)
        finish(outcome);
}

void ReportWindowController::cancelPressed()
{
    // A second close, or a cancel after a send, does nothing: only the first answer is handed on.
    if (finished)
        return;
    finished = true;
    m_window->close();
    if (finish)
        finish(Outcome{});
}

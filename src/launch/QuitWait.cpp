#include "launch/QuitWait.h"

#include "launch/UnfinishedWork.h"

#include "app/ActivityLog.h"
#include "capture/CaptureSession.h"
#include "capture/SlowSign.h"
#include "export/AskedDrawing.h"
#include "platform/AskedWork.h"
#include "platform/DisplaySync.h"
#include "platform/PointerPosition.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>

std::function<void(QuitWait &)> QuitWait::answerForTesting;

namespace {
bool restarts(const QString &command)
{
    return command == QLatin1String("restart");
}

// How often the wait looks how far the pictures being drawn have got.
constexpr int progressEveryMs = 250;

// The alert goes where the toasts (shown just above the pointer: the picture still being drawn)
// leave its text readable: centred on the pointer's screen, unless the pointer is in or just
// below it, when it goes below the pointer, or above the toasts where there is no room below.
void placeClearOfToasts(QWidget *alert)
{
    alert->adjustSize();
    const QPoint pointer = PointerPosition::global().toPoint();
    QScreen *screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    QRect frame(QPoint(), alert->size());
    frame.moveCenter(room.center());
    // The toasts' band: up to about three lines of text above the pointer.
    const QRect toasts(room.left(), pointer.y() - 120, room.width(), 130);
    if (!frame.intersects(toasts))
        return;
    constexpr int gap = 24;
    if (pointer.y() + gap + frame.height() <= room.bottom())
        frame.moveTop(pointer.y() + gap);
    else
        frame.moveBottom(std::max(room.top() + frame.height(), toasts.top() - gap));
    alert->move(frame.topLeft());
}
} // namespace

QuitWait::QuitWait(const QString &command, const QString &by, std::function<void(Answer)> answered, QObject *parent)
    : QObject(parent)
    , m_command(command)
    , m_by(by)
    , m_at(QDateTime::currentDateTime())
    , m_answered(std::move(answered))
{
    activityLog(QStringLiteral("%1: waiting for %2 picture(s) the user asked for: %3")
                    .arg(m_command)
                    .arg(AskedWork::pending())
                    .arg(UnfinishedWork::listed(AskedWork::told())));
    QPointer<QuitWait> self(this);
    AskedWork::whenDone(this, [self] {
        if (self)
            self->finish(Answer::done);
    });
    if (asksUser()) {
        showAlert();
    } else {
        // Nobody is asked: the toast says why nothing ends yet, and the note says what is still
        // being made, should the process be ended before it is.
        m_sign = SlowSign::start(finishingText(), this);
        keepNote();
    }
    // The sign and the alert say how far the least advanced picture being drawn has got.
    auto *looks = new QTimer(this);
    connect(looks, &QTimer::timeout, this, &QuitWait::showProgress);
    looks->start(progressEveryMs);
    showProgress();
}

QuitWait::~QuitWait()
{
    if (m_alert)
        m_alert->deleteLater();
    if (m_sign)
        m_sign->finish();
}

QString QuitWait::nowText() const
{
    return restarts(m_command) ? QStringLiteral("&Restart Now") : QStringLiteral("&Quit Now");
}

QString QuitWait::cancelText() const
{
    return restarts(m_command) ? QStringLiteral("Don't Restart") : QStringLiteral("Don't Quit");
}

QString QuitWait::finishingText() const
{
    const QString text = QStringLiteral("Finishing the picture before Quillet™ %1…")
                             .arg(restarts(m_command) ? QStringLiteral("restarts") : QStringLiteral("quits"));
    return m_percent < 0 ? text : text + QStringLiteral(" ") + QString::number(m_percent) + QStringLiteral("%");
}

void QuitWait::showProgress()
{
    const std::optional<double> done = AskedDrawing::least();
    if (!done || m_finished)
        return;
    const int percent = std::clamp(int(*done * 100), 0, 99);
    if (percent == m_percent)
        return;
    m_percent = percent;
    if (m_sign)
        m_sign->progress(*done);
    if (m_alert)
        m_alert->setText(finishingText());
}

void QuitWait::askAgain()
{
    if (m_finished)
        return;
    if (!m_alert) {
        showAlert();
        return;
    }
    bringUp(m_alert);
}

// Shown once the display server answers: the toolkit waits for it as it shows and activates a
// window, and one another program holds would hold this thread (and the quit) as long.
void QuitWait::bringUp(QWidget *alert)
{
    DisplaySync::whenServerAnswers(alert, [alert] {
        alert->show();
        alert->raise();
        alert->activateWindow();
    });
}

void QuitWait::keepNote()
{
    if (m_finished)
        return;
    UnfinishedWork::keep(m_by, m_at);
    // Rewritten as each piece ends: the note names only what is still being made.
    QPointer<QuitWait> self(this);
    AskedWork::whenOneEnds(this, [self] {
        if (self)
            self->keepNote();
    });
}

void QuitWait::refreshText()
{
    if (!m_alert || m_finished)
        return;
    const QString rest = CaptureSession::currentSession()
        ? QStringLiteral(" The canvas is kept in the history.")
        : QString();
    m_alert->setInformativeText(QStringLiteral("Quillet™ %1 as soon as it is done. %2 now, and %3 is lost.%4")
                                    .arg(restarts(m_command) ? QStringLiteral("restarts") : QStringLiteral("quits"),
                                         restarts(m_command) ? QStringLiteral("Restart") : QStringLiteral("Quit"),
                                         UnfinishedWork::listed(AskedWork::told()), rest));
    QPointer<QuitWait> self(this);
    AskedWork::whenOneEnds(this, [self] {
        if (self)
            self->refreshText();
    });
}

void QuitWait::showAlert()
{
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Quillet™"), finishingText());
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *now = box->addButton(nowText(), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(cancelText(), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    m_alert = box;
    m_userTold = true;
    refreshText();
    QPointer<QuitWait> self(this);
    connect(box, &QMessageBox::buttonClicked, this, [self, now](QAbstractButton *button) {
        if (self)
            self->choose(button == now ? Answer::now : Answer::cancelled);
    });
    // Closed from the window manager: as its cancel button.
    connect(box, &QMessageBox::rejected, this, [self] {
        if (self)
            self->choose(Answer::cancelled);
    });
    placeClearOfToasts(box);
    bringUp(box);
    if (answerForTesting)
        QTimer::singleShot(0, this, [self] {
            if (self && answerForTesting)
                answerForTesting(*self);
        });
}

void QuitWait::choose(Answer answer)
{
    if (m_finished)
        return;
    if (answer == Answer::now)
        activityLog(QStringLiteral("%1: the user chose not to wait for %2").arg(m_command, UnfinishedWork::listed(AskedWork::told())));
    else if (answer == Answer::cancelled)
        activityLog(QStringLiteral("%1: the user chose not to %1 while pictures were being made").arg(m_command));
    finish(answer);
}

void QuitWait::finish(Answer answer)
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_alert) {
        m_alert->disconnect(this);
        m_alert->close();
    }
    if (m_sign)
        m_sign->finish();
    // The note goes with work that is done (unless some of it was lost meanwhile), with a quit
    // called off, or with a user who was told what is lost; a wait given up otherwise keeps it for
    // the next start.
    if (answer == Answer::done && !asksUser())
        UnfinishedWork::keep(m_by, m_at);
    else if (answer != Answer::now || m_userTold)
        UnfinishedWork::forget();
    QPointer<QuitWait> self(this);
    QTimer::singleShot(0, this, [self, answer] {
        if (self && self->m_answered)
            self->m_answered(answer);
    });
}

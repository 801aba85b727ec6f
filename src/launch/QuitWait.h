#pragma once
#include <QDateTime>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class SlowSign;

// A quit or restart waiting for the pictures the user asked for (AskedWork), with no limit: it
// goes on when the last one is done. One the user asked for shows an alert that says so, with
// what quitting at once would lose, and lets the user go on now or not at all; one asked for by a
// signal (the session's end, `quillet --quit`), which cannot ask, shows a toast meanwhile and
// keeps a note of the work (UnfinishedWork), so that a process ended before it finishes is told
// of at the next start. Main thread only.
class QuitWait : public QObject
{
    Q_OBJECT
public:
    enum class Answer {
        done,      // the work is done
        now,       // the user chose to go on without it
        cancelled, // the user chose not to quit (or restart) after all
    };
    // command: "quit" or "restart"; by: what asked, for the note ("SIGTERM"); empty when the user
    // asked (the alert is shown). answered runs once, on a later turn of the event loop.
    QuitWait(const QString &command, const QString &by, std::function<void(Answer)> answered,
             QObject *parent = nullptr);
    ~QuitWait() override;

    bool asksUser() const { return m_by.isEmpty(); }
    // The same command again: the alert comes forward (one that has not asked shows it now).
    void askAgain();
    // The alert the user answers (tests); none while the wait does not ask.
    QMessageBox *alert() const { return m_alert; }
    // The texts of the alert's buttons.
    QString nowText() const;
    QString cancelText() const;

    // A test answers the alert as it comes up instead of the user (none: the user does).
    static std::function<void(QuitWait &)> answerForTesting;
    // Chooses the button as the user would.
    void choose(Answer answer);

private:
    void showAlert();
    static void bringUp(QWidget *alert);
    // "Finishing the picture before Quillet™ quits…", with how far the drawing has got once known.
    QString finishingText() const;
    // Tells the sign and the alert how far the pictures being drawn have got (AskedDrawing).
    void showProgress();
    void refreshText();
    void keepNote();
    void finish(Answer answer);

    QString m_command;
    QString m_by;
    QDateTime m_at;
    std::function<void(Answer)> m_answered;
    QPointer<QMessageBox> m_alert;
    std::shared_ptr<SlowSign> m_sign;
    bool m_finished = false;
    int m_percent = -1; // of the least advanced picture being drawn; none told yet
    bool m_userTold = false; // the alert has said what going on now loses
};

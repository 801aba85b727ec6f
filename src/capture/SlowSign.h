#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QObject;

// A toast that says work is under way (reading the clipboard, decoding a large picture), shown
// only when the work takes longer than a moment and taken away when it ends, unless another toast
// has replaced it meanwhile. Main thread only.
class SlowSign
{
public:
    static constexpr int afterMs = 400;

    // Shows text once the work has taken afterMs, for as long as it lasts (while context lives).
    static std::shared_ptr<SlowSign> start(const QString &text, QObject *context);
    // The work has ended: no toast comes, and the one shown goes.
    void finish();
    // How far the work has got (0 to 1): the toast says it in whole percents from now on, while it
    // is the one showing; never 100, as the work is not over until finish().
    void progress(double done);
    // Whether the toast was shown (tests).
    bool wasShown() const { return m_shown; }

private:
    QString shownText() const;

    QString m_text;
    int m_percent = -1; // none told yet
    bool m_finished = false;
    bool m_shown = false;
    QPointer<QWidget> m_toast;
};

#include "platform/WorkerPriority.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <functional>

// Runs work on the lowered worker pool and hands its result to done on context's thread (not when
// context has gone by then), with a SlowSign of signText meanwhile.
template <typename Result>
void runWithSign(QObject *context, const QString &signText, std::function<Result()> work,
                 std::function<void(const Result &)> done)
{
    QPointer<QObject> guard(context);
    std::shared_ptr<SlowSign> sign = SlowSign::start(signText, context);
    WorkerPriority::pool()->start([guard, sign, work = std::move(work), done = std::move(done)] {
        WorkerPriority::lowerThisThread();
        auto result = std::make_shared<Result>(work());
        QObject *target = guard.data();
        if (!target)
            return;
        QMetaObject::invokeMethod(target, [guard, sign, done, result] {
            sign->finish();
            if (guard)
                done(*result);
        });
    });
}

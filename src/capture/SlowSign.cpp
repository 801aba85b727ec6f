/*
 * Shows a delayed toast while slow work runs: start arms a one-shot timer, progress keeps the
 * percent and rewrites the toast while it is the current one, and finish stops any toast still to
 * come and dismisses the one shown, unless another has replaced it.
 */
#include "capture/SlowSign.h"

#include "app/Toast.h"

#include <QTimer>

#include <algorithm>

namespace {
// Long enough for any work; the sign goes when the work ends.
constexpr double shownSeconds = 600;
} // namespace

std::shared_ptr<SlowSign> SlowSign::start(const QString &text, QObject *context)
{
    auto sign = std::make_shared<SlowSign>();
    sign->m_text = text;
    // A weak pointer, so the pending timer does not keep the sign alive.
    std::weak_ptr<SlowSign> weak = sign;
    QTimer::singleShot(afterMs, context, [weak] {
        const std::shared_ptr<SlowSign> s = weak.lock();
        if (!s || s->m_finished)
            return;
        toast(s->shownText(), shownSeconds);
        s->m_shown = true;
        s->m_toast = Toast::current();
    });
    return sign;
}

void SlowSign::finish()
{
    m_finished = true;
    if (m_toast && Toast::current() == m_toast)
        Toast::dismiss();
}

void SlowSign::progress(double done)
{
    // Clamped to 0 to 99, so done = 1.0 gives 100 and is shown as 99; a percent kept before the
    // toast appears is in its first text.
    const int percent = std::clamp(int(done * 100), 0, 99);
    if (percent == m_percent)
        return;
    m_percent = percent;
    if (m_finished || !m_shown || !m_toast || Toast::current() != m_toast)
        return;
    toast(shownText(), shownSeconds);
    // Takes the toast that is current now, so later updates and finish still recognise it as their
    // own.
    m_toast = Toast::current();
}

QString SlowSign::shownText() const
{
    return m_percent < 0 ? m_text : m_text + QStringLiteral(" ") + QString::number(m_percent) + QStringLiteral("%");
}

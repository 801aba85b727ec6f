#include "capture/SlowSign.h"

#include "app/Toast.h"

#include <QTimer>

namespace {
// Long enough for any work; the sign goes when the work ends.
constexpr double shownSeconds = 600;
} // namespace

std::shared_ptr<SlowSign> SlowSign::start(const QString &text, QObject *context)
{
    auto sign = std::make_shared<SlowSign>();
    std::weak_ptr<SlowSign> weak = sign;
    QTimer::singleShot(afterMs, context, [weak, text] {
        const std::shared_ptr<SlowSign> s = weak.lock();
        if (!s || s->m_finished)
            return;
        toast(text, shownSeconds);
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

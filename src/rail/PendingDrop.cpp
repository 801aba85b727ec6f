#include "rail/PendingDrop.h"

#include <QPointer>

PendingDrop::PendingDrop(std::function<void(Outcome)> told, std::shared_ptr<void> whileWriting)
    : m_told(std::move(told)), m_whileWriting(std::move(whileWriting))
{
}

void PendingDrop::written()
{
    // Only now is the result there for the receiver's request, which is sent back first and
    // answered on a later turn.
    m_whileWriting.reset();
}

PendingDrop::~PendingDrop()
{
    // The drag is over for good: a receiver that had the drop and never got the files gave up.
    tell(m_delivered ? Outcome::delivered : m_failed ? Outcome::notWritten : Outcome::notTaken);
}

void PendingDrop::dropped()
{
    m_dropped = true;
    if (m_delivered)
        tell(Outcome::delivered);
    else if (m_failed)
        tell(Outcome::notWritten);
}

void PendingDrop::noFiles()
{
    m_failed = true;
    if (m_dropped)
        tell(Outcome::notWritten);
}

void PendingDrop::delivered()
{
    if (m_delivered)
        return;
    m_delivered = true;
    // Told on a later turn: the receiver is being answered now.
    if (m_dropped) {
        QPointer<PendingDrop> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->tell(Outcome::delivered);
            },
            Qt::QueuedConnection);
    }
}

void PendingDrop::tell(Outcome outcome)
{
    if (!m_dropped || m_toldOnce || !m_told)
        return;
    m_toldOnce = true;
    m_told(outcome);
}

QString PendingDrop::notTakenText(qsizetype files)
{
    return files == 1 ? QStringLiteral("The picture was not ready before the drop gave up: drag it again")
                      : QStringLiteral("The pictures were not ready before the drop gave up: drag them again");
}

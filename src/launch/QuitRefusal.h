#pragma once
#include <QDateTime>
#include <QString>

#include <optional>

// A quit the application turned down because its open canvas could not be saved (a full disk),
// kept in a small file in the runtime folder (which lives in memory, so that it can be written
// when the disk cannot): `quillet --quit` reads it and says at once that the copy did not quit,
// and why, instead of waiting for it in vain.
namespace QuitRefusal {

struct Record
{
    QDateTime at; // when the quit was turned down
    QString why; // why the canvas could not be saved
};

// $XDG_RUNTIME_DIR/…/quit-refused-<pid>.json.
QString path(qint64 pid);
// Notes that this process turned a quit down now, and why.
void keep(const QString &why);
// Removes this process's note (a quit went on, or the canvas was saved).
void forget();
// The note of that process; none without one.
std::optional<Record> read(qint64 pid);

} // namespace QuitRefusal

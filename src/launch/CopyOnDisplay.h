#pragma once
#include "platform/InstanceMark.h"

#include <QString>

#include <optional>

// The copy of Quillet™ running on this display, as a start finds it. The mark on the X server
// names the copy's socket and process whatever this start's spelling of the display and its
// runtime folder, so every start on one display finds the one copy there; the socket it names is
// used wherever it lies, but only when it is this user's (no socket of another user is connected
// to) and answers for the process the mark names. Without a mark (no X server, or none holds it)
// the copy is looked for at the socket this start would listen on.
struct CopyOnDisplay
{
    enum class State {
        none,        // no copy runs here: the mark is free, or its holder is no live copy of ours
        reachable,   // a copy listens at socket
        unreachable, // a copy of ours holds the mark but cannot be handed anything: why says so
    };
    State state = State::none;
    QString socket; // reachable: where it listens
    qint64 pid = 0; // its process, when known (never for a copy on another machine)
    QString why;    // unreachable: the line for the user

    // The copy as a start finds it before the toolkit connects: through the mark when the start
    // runs on X11 (QT_QPA_PLATFORM unset or xcb), else at socketPath.
    static CopyOnDisplay findEarly(const QString &socketPath);
    // The copy that holder says it is (nothing: the mark is free, or there is no X server), else
    // the one at socketPath. A copy that holds the mark but does not listen yet (it is starting)
    // is waited for, up to SingleInstance::answerTimeoutMs, unless the caller holds the lock such
    // a copy holds (waitForStart false).
    static CopyOnDisplay find(const std::optional<InstanceMark::Holder> &holder, const QString &socketPath,
                              bool waitForStart = true);

    // A connection to the socket at path when it is this user's and answers, or -1 (problem, when
    // given, then says why); peer gets the process that listens there.
    static int connectTo(const QString &path, qint64 *peer = nullptr, QString *problem = nullptr);
};

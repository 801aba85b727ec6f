#pragma once
#include <QString>

#include <optional>

// The user's one running instance of the application on an X display, marked on the X server
// itself: the instance owns a selection named for the user, through a window of its own that names
// the socket it listens on, its process and its machine. The X server is the one judge of which
// display a start reaches, whatever DISPLAY's spelling (":0", ":0.0", "unix/:0", "localhost:0"
// where that reaches the same server), and of whether the instance still runs: it drops the mark
// when the instance's connection goes.
namespace InstanceMark {

// The display that a DISPLAY value names, spelt one way for the spellings that reach a local
// display through its local socket (":0", ":0.1", "unix:0" and "unix/host:0" are all ":0": the
// screen is no part of it); one reached over the network keeps its host ("localhost:0",
// "tcp/localhost:0"). Any other value (one that names no display) is given back as it is.
QString displayKey(const QString &display);

// What the instance that holds the mark says of itself.
struct Holder
{
    QString socket; // the socket it listens on (empty: none named)
    qint64 pid = 0; // its process (0: not named)
    QString host;   // the machine it runs on (empty: not named)
};

struct Claim
{
    bool ours = false; // this process holds the mark now (or there is no X server to hold it)
    Holder other;      // else: what the process that holds it says of itself
};
// Marks this process as the instance listening on socketPath, unless another process holds the
// mark: then what that one says of itself. With takeOver, the mark is taken whoever holds it (the
// caller has found that no instance answers there). Without an X11 connection nothing is marked
// and the claim is this process's. Main thread only.
Claim claim(const QString &socketPath, bool takeOver = false);
// Gives the mark up (a process that is quitting); nothing when this process does not hold it.
void release();

// Who holds the mark on the X display DISPLAY names, asked on a connection of its own (a start
// before the toolkit connects): nothing when no one does, the display cannot be opened, or it does
// not answer within a second (another client holds it; the copy is then found by its socket).
std::optional<Holder> holderOnDisplay();

// This machine's name as a holder gives it.
QString hostName();

} // namespace InstanceMark

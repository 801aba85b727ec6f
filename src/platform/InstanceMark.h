#pragma once
#include <QString>

// The user's one running instance of the application on an X display, marked on the X server
// itself, so that a start that names the display otherwise than the instance did (":0.0",
// "localhost:0", any spelling that reaches the same server) still finds it: the instance owns a
// selection named for the user, through a window of its own that names the socket the instance
// listens on. The X server drops the mark when the instance's connection goes. Main thread only.
namespace InstanceMark {

// The display that a DISPLAY value names, spelt one way for the usual spellings of a local
// display (":0", ":0.1" and "unix:0" are all ":0": the screen is no part of it); one reached over
// the network keeps its host ("localhost:0"). Any other value ("unix/host:0", one that names no
// display) is given back as it is: the mark finds the instance then.
QString displayKey(const QString &display);

struct Claim
{
    bool ours = false;   // this process holds the mark now (or there is no X server to hold it)
    QString otherSocket; // else: the socket the instance that holds it named (may be empty)
};
// Marks this process as the instance listening on socketPath, unless another process holds the
// mark: then where that one listens. With takeOver, the mark is taken whoever holds it (one that
// names no socket of ours cannot be handed anything). Without an X11 connection nothing is marked
// and the claim is this process's.
Claim claim(const QString &socketPath, bool takeOver = false);
// Gives the mark up (a process that is quitting); nothing when this process does not hold it.
void release();

} // namespace InstanceMark

#pragma once

class QWidget;

// Before it paints over pixels its last repaint sent to the X server through shared memory, the
// toolkit waits for the server to answer a request, so that the server is done reading them. On
// a page switch that wait fell inside the step, between the key and the new picture. For a
// watched widget the wait is taken after each repaint that painted part of it, or after each
// expose of its window (answered by sending pixels again), instead. It is taken once the server
// has answered a question asked in the event loop's next turn, so the wait itself is short and
// the loop goes on meanwhile (a large window's pixels keep a busy server at them for tens of
// milliseconds). The next repaint then starts painting at once. Nothing is drawn or sent.
//
// The widget must be one whose pixels never move by a scroll of the window's store: one that
// lies over the others (anything scrolled beneath it is repainted instead), not one inside a
// scroll area. Only on X11, and never for a window with an alpha channel.
namespace IdleServerSync {
void watch(QWidget *widget);
// How many watched widgets wait for the server's answer before the toolkit's wait is taken (tests).
int waiting();
} // namespace IdleServerSync

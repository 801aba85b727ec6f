#pragma once
#include <QSize>

class QScreen;
class QWidget;

// Our top-level windows on a small screen or at a large scale: a first show gives a window a
// size and a place in the part of its screen that panels leave free, the window manager's frame
// (title bar and borders) included, so that nothing of it, its buttons least of all, is under a
// panel or off the screen.
namespace WindowFit {
// The screen the user works on: the one with the pointer, else the primary one.
QScreen *screenInUse();
// Sizes and places a top-level widget for its first show: `wanted` in size, smaller where the
// free part of the screen has no room for it and its frame (not below `least`), centred over the
// window it belongs to when it has one, else in the free part of the screen, and inside that.
void place(QWidget *window, QSize wanted, QSize least = QSize(1, 1));
} // namespace WindowFit

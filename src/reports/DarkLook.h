#pragma once

class QWidget;

// The look of the settings and welcome windows for a widget window (the report window, its
// report view, the rescue alert): their dark colours, capsule buttons, the accent on the default
// button, a ring on the control that has the keys and scroll bars drawn light on the dark,
// whatever the desktop's widget style.
namespace DarkLook {
void apply(QWidget *window);
// Text of lesser weight (explanations under a heading) on that look.
void makeSecondary(QWidget *widget);
} // namespace DarkLook

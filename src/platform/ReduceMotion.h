#pragma once

#include <optional>

// Whether the user has asked the desktop to keep motion to a minimum. On GNOME that is the
// interface setting enable-animations turned off; where it cannot be read, motion is allowed.
// The desktop is asked by running gsettings, which takes tens of milliseconds (and up to its
// timeout of three seconds when the settings service hangs): that runs on a thread of its own,
// never on the thread that asks. isOn() answers at once with the last answer read (motion allowed
// before the first has come); the first call starts the read, and a change of the desktop's
// settings database starts it again.
namespace ReduceMotion {
bool isOn();
// Starts reading the desktop's answer ahead of the first isOn(), at launch.
void readAhead();
// Makes isOn() answer `on` until cleared with std::nullopt (tests and the self-check).
void setOverride(std::optional<bool> on);
} // namespace ReduceMotion

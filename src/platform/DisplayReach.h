#pragma once
#include <QString>

#include <optional>

// Whether the X display named by DISPLAY can be opened, asked before the toolkit opens it (the
// toolkit ends the process with its own plugin message when it cannot).
namespace DisplayReach {
// Why the display cannot be used, in a sentence for the user; nothing when it can.
std::optional<QString> problem();
} // namespace DisplayReach

#pragma once
#include <QString>

// Which platform and display the toolkit is started on.
namespace ToolkitPlatform {
// Qt's "-platform NAME" and "-display DISPLAY" say what QT_QPA_PLATFORM and DISPLAY say, and win
// over them: they are moved there (and out of the arguments the toolkit reads, which then reads
// the same from the environment), so that whatever this process and its restarts read of the
// platform and the display (the copy already running there, the screen of a self-check) is what
// the toolkit connects to. Read as the toolkit reads them: anywhere, with one dash or two.
void optionsIntoEnvironment(int &argc, char **argv);

// Where a self-check runs, given the platform QT_QPA_PLATFORM names (its name and options; empty
// for none) and whether the X display can be opened:
enum class SelfCheckScreen {
    asked,     // the platform named, or the X display when none is named and it can be opened
    staged,    // the staged screen on the offscreen platform: without a display, or with the
               // offscreen platform named without a screen of its own (its default 800 × 800
               // screen is no screen a user has)
    noDisplay, // the X platform named, and no display to open: it does not start
};
SelfCheckScreen selfCheckScreen(const QString &platform, bool displayOpens);
// Whether starting on that platform needs the X display (so whether it is worth asking).
bool needsDisplay(const QString &platform);
} // namespace ToolkitPlatform

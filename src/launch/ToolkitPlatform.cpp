/*
 * Moves Qt's platform and display options into the environment and classifies platform strings for
 * a self-check.
 */
#include "ToolkitPlatform.h"

#include <QByteArray>

namespace ToolkitPlatform {

void optionsIntoEnvironment(int &argc, char **argv)
{
    // Index 0, the program's name, is always kept.
    int kept = argc > 0 ? 1 : 0;
    for (int i = 1; i < argc; ++i) {
        QByteArray word(argv[i]);
        // "--platform" becomes "-platform", so both spellings match.
        if (word.startsWith("--"))
            word.remove(0, 1);
        // An option with no value after it stays in the arguments. E.g. "app --platform xcb -v"
        // leaves "app -v" and argc 2.
        if ((word == "-platform" || word == "-display") && i + 1 < argc) {
            qputenv(word == "-platform" ? "QT_QPA_PLATFORM" : "DISPLAY", argv[++i]);
            continue;
        }
        argv[kept++] = argv[i];
    }
    // Keeps the array null-terminated at its new end, as argv is.
    if (kept < argc)
        argv[kept] = nullptr;
    argc = kept;
}

bool needsDisplay(const QString &platform)
{
    // Only the part before the first ':' counts, so "xcb:opt" is the X platform.
    return platform.isEmpty() || platform.section(QLatin1Char(':'), 0, 0) == QLatin1String("xcb");
}

SelfCheckScreen selfCheckScreen(const QString &platform, bool displayOpens)
{
    const QString name = platform.section(QLatin1Char(':'), 0, 0);
    if (platform.isEmpty())
        return displayOpens ? SelfCheckScreen::asked : SelfCheckScreen::staged;
    if (name == QLatin1String("offscreen") && !platform.contains(QLatin1String("configfile=")))
        return SelfCheckScreen::staged;
    if (name == QLatin1String("xcb") && !displayOpens)
        return SelfCheckScreen::noDisplay;
    return SelfCheckScreen::asked;
}

} // namespace ToolkitPlatform

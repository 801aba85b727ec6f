/*
 * Reads the "--welcome" text into a WelcomeStaging: the word before the first colon decides which
 * permissions, the first shot, the chosen step and recording are staged, and a second piece that
 * is plain digits from 0 to 9 sets the melt stage.
 */
#include "WelcomeStaging.h"

#include <QStringList>

#include <algorithm>

namespace {
// Plain decimal digits only ("+5" and " 5" are no stage).
bool isDigits(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
}
} // namespace

WelcomeStaging WelcomeStaging::parse(const QString &value)
{
    // Empty pieces are skipped, so ":5" has "5" as its word: everything is staged allowed, and no
    // melt is read.
    const QStringList pieces = value.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const QString word = pieces.value(0);
    WelcomeStaging s;
    s.screen = word != QLatin1String("fresh");
    // "access" stages screen capture as allowed but pasting into other apps as not.
    s.access = word != QLatin1String("fresh") && word != QLatin1String("access");
    s.captured = word == QLatin1String("done");
    if (word == QLatin1String("shortcut") || word == QLatin1String("recording"))
        s.chosen = WelcomeModel::Step::shortcut;
    s.recording = word == QLatin1String("recording");
    if (pieces.size() > 1) {
        const QString stage = pieces.at(1);
        bool ok = false;
        const int n = stage.toInt(&ok, 10);
        if (ok && isDigits(stage) && n >= 0 && n <= 9)
            s.melt = n;
    }
    return s;
}

#pragma once
#include "app/ChromeViews.h"
#include "app/Toast.h"

#include <QWidget>

// The text of the toast showing now, or nothing. A toast too long for one line is shown on more,
// broken at spaces: its lines are joined again into the one text it was given.
inline QString toastText()
{
    QWidget *panel = Toast::current();
    auto *label = panel ? panel->findChild<GlassLabel *>() : nullptr;
    return label ? label->label()->text().replace(QLatin1Char('\n'), QLatin1Char(' ')) : QString();
}

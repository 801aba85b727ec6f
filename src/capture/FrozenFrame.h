#pragma once
#include "platform/ScreenInfo.h"

#include <QImage>

// One screen's still picture taken at the start of a capture. image is the monitor's own pixels,
// untouched (screen.pixelRect's size; Qt's geometry in points is rounded and is not used to size
// it), in QImage::Format_RGB32 or Format_ARGB32_Premultiplied, with its device pixel ratio set to
// the screen's pixel scale, which is the scale between the picture and the screen's points.
struct FrozenFrame
{
    ScreenInfo screen;
    QImage image;
};

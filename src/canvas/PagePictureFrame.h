#pragma once
#include <QSizeF>

// How a page is framed in its small pictures (the page picture, the rail picture of an earlier
// capture): fitted into box with margin output pixels around it. Exported pictures have the same
// margin.
namespace PagePictureFrame {
inline constexpr double margin = 16;
inline const QSizeF box(720, 480);
} // namespace PagePictureFrame

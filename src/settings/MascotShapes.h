#pragma once
#include <QFuture>
#include <QImage>
#include <QList>
#include <QRegion>

// The shapes the settings window's mascot is cut to, worked out from its ten melt pictures: the
// part that takes clicks (every stage's picture with a margin) and, where no compositing manager
// blends the window's transparent pixels, the covered pixels of each stage. Reading and scaling
// the pictures (and converting them to the premultiplied pixels the windows draw, which
// Qt Quick would otherwise do on the main thread as each window loads them) takes long enough to hold the main thread up under load, so it is done once, on a
// thread of Qt's pool (where the scaling runs in one piece rather than being handed out and waited
// for), and kept for the process.
namespace MascotShapes {
struct Shapes
{
    QRegion clickable;
    QList<QRegion> stages;
    QList<QImage> pictures; // premultiplied
};
// Where the pictures are fitted in the mascot's window, and the margin of its clickable part.
inline const QRect into(24, 0, 192, 178);
constexpr int margin = 4;
// The shapes, begun on the pool by the first call; later calls answer the same future.
QFuture<Shapes> ahead();
// The shapes worked out on the calling thread.
Shapes make();
// The melt picture of a stage (0…9), premultiplied as the windows draw it: the one read ahead
// with the shapes once they are made, else read and converted here.
QImage picture(int stage);
} // namespace MascotShapes

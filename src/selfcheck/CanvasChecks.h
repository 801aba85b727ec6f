#pragma once
#include "Chain.h"

#include <QImage>
#include <QString>

#include <functional>

class CanvasController;
struct ExportScene;
class QWidget;

// The third stage of the self-check: the canvas opened by the selecting stage is driven through
// arrows, comments, colours, sizes, boxes, redactions, selection, moving, flipping, duplicating,
// deleting and editing, then exported; the export's pixels and size are checked, the page is
// saved in the history and the reopen checks follow.
namespace Autopilot {

void canvasChecks(const Handover &handover);

// The export checks of that stage (its steps from the first export on), on the marked-up
// canvas; false when no picture came out (the run has then ended). E is the first export.
bool canvasExportChecks(CanvasController *canvas, QWidget *overlay, QImage &exported);

// Every text the canvas shows (its comments, and the labels and buttons of its window) is drawn in
// letters: a font of the system has a glyph for each of its characters.
void textsDrawnCheck(const CanvasController *canvas, const QWidget *host);

// The canvas's page as exported: the edit ended, the scene built and rendered with a 16 pt
// margin, at half size when the preferences ask for it.
QImage exportPicture(CanvasController *canvas);
// Tests: when set, changes the scene exportPicture renders first (an export with a fault).
std::function<void(ExportScene &scene, const CanvasController *canvas)> &exportFaultForTesting();

} // namespace Autopilot

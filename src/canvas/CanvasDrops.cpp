// Text dropped on the comment being edited: it goes in where it lands, as typed text would. (The
// host view takes every drag over the canvas window and asks here whether text has a place.)
#include "canvas/CanvasController.h"

#include "canvas/CanvasScrollView.h"
#include "canvas/TextItemView.h"

namespace {
// The point of the host in the document (scene) under it, when the scroll view shows it.
std::optional<QPointF> documentPointAt(const CanvasScrollView *view, const QWidget *host, QPointF hostPoint)
{
    if (!view || !host)
        return std::nullopt;
    const QPointF inViewport = view->viewport()->mapFrom(host, hostPoint);
    if (!QRectF(view->viewport()->rect()).contains(inViewport))
        return std::nullopt;
    return view->documentPoint(inViewport);
}
} // namespace

bool CanvasController::takesTextAt(QPointF hostPoint) const
{
    if (!editing)
        return false;
    const std::optional<QPointF> at = documentPointAt(scrollView, host, hostPoint);
    return at && editing->contains(editing->mapFromScene(*at));
}

void CanvasController::dropText(QPointF hostPoint, const QString &text)
{
    const std::optional<QPointF> at = documentPointAt(scrollView, host, hostPoint);
    if (!editing || !at || text.isEmpty())
        return;
    editing->placeCaret(editing->mapToParent(editing->mapFromScene(*at)));
    editing->insertPlainText(text);
}

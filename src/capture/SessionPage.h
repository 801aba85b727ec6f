#pragma once
#include "capture/ShotImage.h"
#include "document/Markup.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// A canvas page as the canvas hands it to the capture session for saving.
struct SessionPage {
    std::optional<QString> historyId; // none until the page is first written to the history
    Markup markup; // blank comments left out
    ShotImages images;
    QImage picture; // the page's picture; null for none
    QDateTime created;
    std::optional<Markup> asAdded; // the markup right after the page was added from pictures
    // When set, picture is not the page as it stands (its picture is still to be drawn): a
    // final write (a close, a quit) draws it with this where it writes the page, on any thread.
    std::function<QImage()> drawPicture = nullptr;
};

// What a session last wrote to the history under an entry id.
struct WrittenPage {
    Markup markup;
    QImage picture; // compared by identity: the same picture object, or both none
    std::optional<QString> group;
    qint64 order = 0;
    // Handed over to be written lowered (an autosave): not part of what was written, but a write
    // someone waits for hands the page over again rather than leave it to the lowered one.
    bool lowered = false;

    friend bool operator==(const WrittenPage &a, const WrittenPage &b)
    {
        const bool samePicture = a.picture.isNull() ? b.picture.isNull()
                                                    : !b.picture.isNull() && a.picture.cacheKey() == b.picture.cacheKey();
        return samePicture && a.group == b.group && a.order == b.order && a.markup == b.markup;
    }
};

// The current page rendered for export: the picture (null when there is none) and the export
// density it was rendered from (the largest pixel scale of its shots, before any halving).
struct RenderedPage {
    QImage picture;
    double scale = 1;
    bool tooLarge = false; // no picture because it would exceed the size limits
};

// How far the drawing of a page on this thread has got (0 to 1), told now and then on this thread
// to whoever waits on it: one of these lives around the drawing, and the drawing tells listener().
class PageDrawingProgress
{
public:
    explicit PageDrawingProgress(std::function<void(double)> told) : m_before(std::move(slot()))
    {
        slot() = std::move(told);
    }
    ~PageDrawingProgress() { slot() = std::move(m_before); }
    PageDrawingProgress(const PageDrawingProgress &) = delete;
    PageDrawingProgress &operator=(const PageDrawingProgress &) = delete;

    // This thread's listener: empty when no one listens.
    static const std::function<void(double)> &listener() { return slot(); }

private:
    static std::function<void(double)> &slot()
    {
        static thread_local std::function<void(double)> told;
        return told;
    }
    std::function<void(double)> m_before;
};

// The current page taken for an export as the key is pressed: the page as it stands then, drawn
// later on another thread, so that the canvas keeps answering while a large page is drawn.
struct PageExport {
    // Draws the page (exact, margin 16 output pixels, at half density under half size) on any
    // thread, once; empty when the page has nothing to draw.
    std::function<RenderedPage()> render;
    // The page it was taken from (its first shot), so that this page is ticked when it has left,
    // whatever page is shown by then; a null id stands for the current page.
    QUuid page;
    // What the page held: a second key for the unchanged page joins the render under way.
    Markup markup;
    bool halfSize = false;
};

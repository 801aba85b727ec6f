// The hint line under the canvas and the toolbar's wiring to the canvas.
#include "app/PreferenceReaders.h"
#include "canvas/CanvasController.h"
#include "canvas/CommandSidebar.h"
#include "canvas/FontPanel.h"
#include "capture/CaptureSession.h"
#include "export/Destinations.h"
#include "export/SendButton.h"
#include "platform/AltDrag.h"
#include "platform/PlatformText.h"

#include <QLabel>

// Builds the hint from its arguments alone, reading no member state: the fixed entries always
// appear, and the talk, shot-stepping, copy and send entries appear only when their flags call for
// them.
QString CanvasController::hintText(bool talkOn, TalkKey talkKey, int pageCount, bool sidebar,
                                   const QString &sendTitle, bool altDragTaken)
{
    QString text = QStringLiteral("Drag: arrow    Click: text");
    if (talkOn)
        text += QStringLiteral("    Hold ") + PlatformText::talkKeyInSentence(talkKey) + QStringLiteral(": talk");
    // Where the window manager moves windows with Alt+drag, the redaction's key is offered.
    text += altDragTaken ? QStringLiteral("    ⌘-drag: box    B: redact    ⌘N: another shot")
                         : QStringLiteral("    ⌘-drag: box    ⌥-drag: redact    ⌘N: another shot");
    // The ⌘↑↓ entry shows only when there are at least two pages to step between.
    if (pageCount > 1)
        text += QStringLiteral("    ⌘↑↓: shots");
    text += QStringLiteral("    ⌘V: paste");
    // The Return and ⌘Return entries are left out when the sidebar is shown; when they do show,
    // the send entry carries the title passed in.
    if (!sidebar)
        text += QStringLiteral("    Return: copy    ⌘Return: ") + sendTitle;
    text += QStringLiteral("    ⌘S: save    Esc: close");
    return PlatformText::words(text);
}

void CanvasController::updateHint()
{
    if (!hint)
        return;
    // The sidebar counts as shown when the host's width is at least canvasRoom after sidebarWidth
    // and oneColumnRail are taken off. For example, a width of 1200 with 240 and 120 taken off
    // leaves 840 to compare. Without a host, it is false.
    const bool sidebar = host && host->width() - sidebarWidth - oneColumnRail >= canvasRoom;
    const std::optional<RunningApp> previous = session ? session->previousApp() : std::nullopt;
    // Whether more than one page existed when this hint was made is kept next to its text.
    m_hintHasPages = pages.size() > 1;
    m_hintText = hintText(Prefs::talkEnabled(), Prefs::talkKey(), int(pages.size()), sidebar,
                          Destinations::actionTitle(previous), AltDrag::taken());
    hint->setText(m_hintText);
    hint->adjustSize();
    if (toolbar)
        toolbar->send()->refresh();
    if (commands)
        commands->refreshSendRow();
    // The send button's width follows its target's name: the toolbar fits itself again.
    updateToolbar();
}

void CanvasController::wireToolbar()
{
    // Each callback holds a QPointer, so a toolbar that outlives the controller finds it null and
    // does nothing.
    QPointer<CanvasController> self(this);
    toolbar->onAction = [self](const ToolbarAction &action) {
        if (self)
            self->perform(action);
    };
    // The toolbar asks through this whether a comment is being edited right now.
    toolbar->typing = [self] { return self && self->editing; };
    toolbar->send()->previous = [self]() -> std::optional<RunningApp> {
        return self && self->session ? self->session->previousApp() : std::nullopt;
    };
    toolbar->send()->onSend = [self] {
        if (self && self->session)
            self->session->send();
    };
    toolbar->send()->onChosen = [self] {
        if (self)
            self->keyboardBack();
    };
    DragOutView *handle = toolbar->dragOut();
    // No drag file is made once the controller is gone.
    handle->makeFile = [self]() -> std::optional<DragFile> { return self ? self->makeDragFile() : std::nullopt; };
    handle->onDragStart = [self] {
        if (self)
            self->dragOutStarted();
    };
    handle->onDragEnd = [self](bool dropped) {
        if (self)
            self->dragOutEnded(dropped);
    };
    // Refreshed only after previous is set, so the button can ask its target's name on its first
    // refresh.
    toolbar->send()->refresh();
}

void CanvasController::fontPanelChanged(const QString &name)
{
    // The font is kept for new text and remembered in the preferences. Then restyle changes only
    // text items, either in the comment being edited or in the selection.
    font = name;
    Prefs::rememberFont(name);
    restyle([name](Item &item) {
        if (item.kind == ItemKind::text)
            item.font = name;
    });
}

void CanvasController::showFontPanel()
{
    QPointer<CanvasController> self(this);
    FontPanel::shared().show(host ? host->window() : nullptr, Prefs::textFont(font, 1), [self](const QString &name) {
        if (self)
            self->fontPanelChanged(name);
    });
}

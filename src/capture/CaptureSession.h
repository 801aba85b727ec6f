#pragma once
#include "capture/ClipboardPicture.h"
#include "capture/FrozenFrame.h"
#include "capture/OverlayView.h"
#include "capture/OverlayViewHost.h"
#include "capture/SessionPage.h"
#include "capture/ShotImage.h"
#include "document/Markup.h"
#include "platform/RunningApp.h"
#include "platform/Scheduler.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QUuid>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class OverlayWindow;
class SessionCanvas;

// One capture, from the moment the screens are frozen until its canvas closes. It owns one
// overlay window per screen (each holding an OverlayView with that screen's frozen picture),
// knows which overlay the user chose, puts clipboard results on the clipboard, hands further
// shots to the canvas of its parent session, and ends in one fixed sequence of steps.
// Main thread only.
class QScreen;

class CaptureSession : public QObject, public OverlayViewHost
{
    Q_OBJECT
public:
    // The area chosen last: the display it was chosen on and the rectangle in that overlay's
    // points.
    struct LastArea
    {
        std::optional<quint32> display;
        QRectF rect;
    };

    // A live capture: one overlay per frozen frame, in the frames' order.
    CaptureSession(const QList<FrozenFrame> &frames, std::optional<RunningApp> previousApp, Mode mode);
    // A reopened history entry or opened pictures (at least one image): one overlay on the screen
    // under the pointer (else the primary screen, else the first) showing the first shot's
    // picture, on which openPictures opens the canvas at once.
    CaptureSession(const Markup &markup, const QHash<QUuid, ShotImage> &images, const std::optional<QString> &historyId,
                   std::optional<RunningApp> previousApp, const QList<ScreenInfo> &screens);
    ~CaptureSession() override;

    // The one slot that owns the current session. Setting it releases the session it held.
    static CaptureSession *currentSession();
    static void setCurrentSession(CaptureSession *session);
    static std::optional<LastArea> lastArea;
    // Run at the end of every end().
    static std::function<void()> sessionEndedHook;
    // The canvas that a view hosts, or none (filled by the canvas editor).
    static std::function<SessionCanvas *(OverlayView *)> canvasOf;
    // How long after the overlays show the canvas windows made ahead are mapped beneath them:
    // after the overlays' first frame, well before a user has chosen an area.
    static constexpr int canvasStandByDelayMs = 60;
    // Writes the canvas's pages to the capture history (filled by the history; sync waits).
    static std::function<void(CaptureSession &, SessionCanvas &, bool sync)> writePages;
    // The closing canvas's write (filled by the history): its changed pages are written, waited
    // for when the history could not be written before or the disk is nearly full; the reason
    // when they could not be kept. Without it the close hands its pages to writePages.
    static std::function<std::optional<QString>(CaptureSession &, SessionCanvas &)> keepPages;
    // Writes a picture as a PNG file into a folder at a scale and gives its path, or empty with
    // the reason (filled by the export).
    static std::function<QString(const QImage &, const QString &folder, double scale, QString *error)> savePicture;
    // The application to paste into for the "send.to" destination given the application that
    // was in front before the capture; none copies only (filled by the export).
    static std::function<std::optional<QString>(const std::optional<RunningApp> &previous)> sendTarget;
    // Brings the application forward and pastes into it (filled by the export).
    static std::function<void(const QString &target)> pasteInto;
    // Opens the canvas of a picture session on its overlay view (filled by the canvas editor).
    static std::function<void(CaptureSession &, OverlayView *, const Markup &, const QHash<QUuid, ShotImage> &,
                              const std::optional<QString> &historyId)>
        openPictures;
    // How the overlays take a clicked window's own picture (filled with the screen freezer's).
    static OverlayView::WindowCapture windowCapture;

    CaptureSession *parentSession() const { return m_parent; }
    CaptureSession *child() const { return m_child; }
    // Makes session (mode AddShot) the child taking a further shot for this session's canvas;
    // this session owns it, and it points back weakly.
    void setChild(CaptureSession *session);
    OverlayView *active() const { return m_active; }
    QList<OverlayWindow *> windows() const;
    QList<OverlayView *> views() const;
    QList<std::optional<quint32>> displays() const { return m_displays; }
    std::optional<RunningApp> previousApp() const { return m_previousApp; }
    // The window that was active as the capture began (one of ours, such as the settings, or
    // another program's): the canvas logs its application as the one in front, and an ending that
    // reactivates gives it the front back. Without one, previousApp stands for it.
    void setActiveBefore(std::optional<RunningApp> window) { m_activeBefore = std::move(window); }
    std::optional<RunningApp> activeBefore() const { return m_activeBefore; }
    bool autosavePending() const { return m_autosaveTicket != 0; }

    // Shows every overlay and gives the keyboard to the one under the pointer.
    void show();
    // What a capture starts with after show(): area selection with window hover, the whole
    // screen under the pointer, or the area chosen last.
    void loadWindowList();
    void chooseFullScreen();
    void repeatLastArea();

    // The overlays' calls.
    Mode mode() const override { return m_mode; }
    void commitArea(OverlayView *view, const QRectF &rect) override;
    void copyArea(OverlayView *view, const QRectF &rect) override;
    void copyWindowImage(const QImage &image, double scale) override;
    void addAreaShot(OverlayView *view, const QRectF &rect) override;
    void addWindowShot(const QImage &image, double scale) override;
    void hideOverlays() override;
    OverlayViewHost *parentHost() const override { return m_parent; }
    void bringForward() override;
    void end(bool reactivate) override;
    bool ended() const override { return m_ended; }

    // Escape while selecting; true when it was handled here.
    bool cancelSelection();
    // Hides the canvas while a further shot is taken for it (the windows stay in the lists).
    void hideForCapture();
    // The canvas's picture was dragged out (and dropped somewhere, or not).
    void dragOutFinished(bool dropped);
    void setDebugText(const QString &text);

    // Return, Ctrl+Return and Ctrl+S on the canvas: the current page's picture to the clipboard,
    // to the clipboard and pasted into the destination application, or into a PNG file in the
    // save folder. A canvas of one page then closes; one of several stays and ticks the page.
    // The page is drawn on a worker as it was when the key was pressed; what follows comes once
    // it is drawn, also after the canvas was closed meanwhile. A copy or send takes the clipboard
    // at the key (a paste from then on gets this picture once it is made); a quit or restart waits
    // for what the keys asked; a further shot being taken keeps the canvas open.
    // A key made up by the application itself (the self-check's) has no input of the user's
    // before it: with waitForInput false its page is taken at once, unless keys before it wait.
    void copy(bool waitForInput = true);
    void send(bool waitForInput = true);
    void save(bool waitForInput = true);
    // Whether a page of this session is being drawn for copy, send or save.
    bool exporting() const;
    // A key's page is taken once the input made before the key has reached the canvas (a window
    // manager may hold a press, a drag and a release back while the key goes on); keys pressed
    // meanwhile wait behind it. Whether a copy, send or save waits for that input now, and what
    // runs once none does (at once when none does).
    bool exportsHeld() const { return !m_held.empty(); }
    void afterHeldExports(std::function<void()> work);
    // Tests: runs on the drawing's thread just before each exported page (and each dragged
    // file) is drawn. A test of the whole application sets one with QUILLET_EXPORT_GATE.
    static void setExportGateForTesting(std::function<void()> gate);
    // Passes that gate (at once when none is set): the drawing threads of exported pictures.
    static void passExportGate();
    // Tests: waits until every exported page is drawn and what follows on the main thread is done.
    static void waitForExportsForTesting();

    // Autosave: one write a second after the first request while none is pending (canvas mode).
    void scheduleAutosave();
    // The write of the pages now; sync waits for it and answers why a page could not be written.
    std::optional<QString> autosave(bool sync);
    // The history group of this canvas's entries: none until a write first sees two or more
    // pages, then a new UUID text kept for the session's life.
    const std::optional<QString> &historyGroup() const { return m_historyGroup; }
    void setHistoryGroup(const QString &group) { m_historyGroup = group; }
    // What was last written under each history id, so unchanged pages are not written again.
    QHash<QString, WrittenPage> &writtenPages() { return m_written; }
    // Forgets the records of those entries (pages taken out of the canvas and put back are
    // written again).
    void forgetWritten(const QStringList &ids);
    // A write of this canvas's pages failed (the disk is full, the folder unwritable): the page is
    // written again by the next write, the user is told while the canvas is open, and the close
    // waits for its write. Main thread.
    void noteSaveFailed(const QString &id, const QString &reason);
    // The outcome of a write waited for (filled by the writer): a failure is also save trouble.
    void noteWaitedWrite(const std::optional<QString> &failure);
    // The reason the last write failed, until a close's write succeeds.
    const std::optional<QString> &saveTrouble() const { return m_saveTrouble; }

    // The canvas window, its taskbar presence and the application in front.
    // Notes the application in front for the canvas that may open.
    void noteFrontApp();
    void canvasOpening() override;
    void canvasOpened() override;
    void watchFrontApp();
    static void frontAppChanged(const std::optional<RunningApp> &app);
    static void checkFrontTakenBack();
    // Forgets when the canvas came up, so that an application brought forward on purpose (the
    // target of a paste) is not pulled back behind the canvas.
    static void forgetCanvasCameUp();
    // The active view's window while that view is a canvas, else none.
    OverlayWindow *canvasWindow() const;
    static double secondsSinceLastInput();
    // Another application that comes to the front within the first moments after the canvas came
    // up (1.5 s), with no key or button pressed since the canvas came up, is sent back behind it.
    static double firstMomentsSeconds();
    static bool takesFrontBack(double sinceCanvas, double sinceInput);
    static void updateDockIcon();
    static void stepBackInAppSwitcher();
    static void refreshDockIconImage();
    static bool anyWindowShown();

    // Tests: a clock (seconds) in place of the monotonic one, and forgetting the process-wide
    // state (slots, front watching, the observers installed once).
    static void setClockForTesting(std::function<double()> clock);
    // Tests: the scheduler that runs the autosave; none restores the system's.
    static void setSchedulerForTesting(Scheduler *scheduler);
    static void resetForTesting();

private:
    // What show() and loadWindowList() do once the display server answers.
    void showNow();
    void loadWindowListNow();
    SessionCanvas *canvas() const;
    void activateApplication(OverlayWindow *window) const;
    void giveFrontBack() const;
    void releaseWindows();
    void stopChoosing();
    void backToParent();
    int windowIndexUnderPointer() const;
    void addOverlay(const ScreenInfo &screen, const QImage &picture, double pixelScale);
    // A screen went while its overlay was up: that overlay goes with it (its picture belongs to
    // no screen any more), and the capture ends as Escape ends it when no overlay is left.
    void screenRemoved(QScreen *gone);
    void closeWithoutCanvas(const QString &what);
    enum class Finish;
    struct CopyOutcome;
    struct PendingExport;
    // A key's copy, send or save waiting for the input made before it.
    struct HeldExport {
        quint64 id = 0;
        Finish finish{};
        quint64 ticket = 0; // of the wait for the input
    };
    void exportPage(Finish finish, bool waitForInput);
    void inputCaughtUp(quint64 id, bool caughtUp);
    void takeHeldExports();
    void takePage(Finish finish);
    bool addFinish(const std::shared_ptr<PendingExport> &job, Finish finish);
    static SessionCanvas *openCanvas(const QPointer<CaptureSession> &self);
    static bool canvasStays(const QPointer<CaptureSession> &self, SessionCanvas *canvas);
    static void exportDrawn(QPointer<CaptureSession> self, std::shared_ptr<PendingExport> job, RenderedPage page);
    static void offerDrawn(QPointer<CaptureSession> self, std::shared_ptr<PendingExport> job, const RenderedPage &page);
    static void copyMade(const QPointer<CaptureSession> &self, const std::shared_ptr<CopyOutcome> &copy, ClipboardPicture::Outcome outcome);
    static void saveDrawn(QPointer<CaptureSession> self, std::shared_ptr<PendingExport> job, const RenderedPage &page);
    void cancelAutosave();
    static Scheduler &scheduler();

    QPointer<CaptureSession> m_parent;
    CaptureSession *m_child = nullptr;
    Mode m_mode;
    QPointer<OverlayView> m_active;
    QList<QPointer<OverlayWindow>> m_windows;
    // The application in front as the canvas opens, read while the area is chosen or, at the
    // latest, before the canvas window is shown.
    std::optional<QString> m_frontAtOpen;
    QList<QPointer<OverlayView>> m_views;
    QList<std::optional<quint32>> m_displays;
    // The top-left corner of each view's monitor in root pixels.
    QList<QPoint> m_pixelOrigins;
    std::optional<RunningApp> m_previousApp;
    std::optional<RunningApp> m_activeBefore;
    Scheduler::Ticket m_autosaveTicket = 0;
    std::optional<QString> m_historyGroup;
    QHash<QString, WrittenPage> m_written;
    std::optional<QString> m_saveTrouble;
    std::optional<QString> m_waitedTrouble; // of the last write waited for
    bool m_toldSaveTrouble = false;
    // When the user was told the close could not keep the pages; a later close lets them go,
    // one within unkeptCloseSeconds does nothing.
    std::optional<double> m_closeUnkept;
    static constexpr double unkeptCloseSeconds = 1.5;
    bool m_ended = false;
    // In end(): the close's wait for its pages turns the event loop, and an end asked for
    // meanwhile (a copy that finished) does nothing.
    bool m_ending = false;
    std::shared_ptr<PendingExport> m_export; // the page being drawn for export, if any
    std::deque<HeldExport> m_held;           // keys whose page waits for the input before them
    quint64 m_nextHeld = 1;
    std::vector<std::function<void()>> m_afterHeld;
};

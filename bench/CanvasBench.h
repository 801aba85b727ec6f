#pragma once
#include "canvas/CanvasController.h"
#include "capture/CaptureSession.h"
#include "export/ExportScene.h"
#include "history/PageWriter.h"
#include "launch/ReopenedCanvas.h"

#include "BenchSupport.h"
#include "BusyLoad.h"
#include "StallMeter.h"

#include <cstdio>

// What the benchmarks that make canvases in their own process share.
namespace CanvasBench {

using Figures = QList<double>;

// One line of figures: what was measured, then their spread.
inline void print(const char *what, const Figures &figures)
{
    std::printf("  %-58s %s\n", what, qPrintable(BenchFigures::spread(figures)));
    std::fflush(stdout);
}

// Turns the event loop for that long: lets a canvas settle (its page picture, samplers, rail) as a
// user's would before a key.
inline void settle(double ms = 1000)
{
    StallMeter().runUntil([] { return true; }, ms);
}

inline CanvasController *canvasOf(CaptureSession *session)
{
    return session ? dynamic_cast<CanvasController *>(CaptureSession::canvasOf(session->active())) : nullptr;
}

// Canvases, history pages and saved pictures made as the app makes them.
inline void installCanvas()
{
    CanvasController::install();
    PageWriter::install();
    CaptureSession::openPictures = ReopenedCanvas::open;
    CaptureSession::savePicture = [](const QImage &picture, const QString &folder, double scale, QString *error) {
        return ExportScene::save(picture, folder, scale, error);
    };
}

// One run of a benchmark, from its options: --rounds N (5), --busy N busy processes beside it (0)
// and --only PART (every part). Made after the application object: the canvas is installed, the
// busy processes started and the run's figures printed.
class Run
{
public:
    explicit Run(QStringList args)
        : rounds(std::max(1, takeNumberOption(args, QStringLiteral("--rounds"), 5)))
        , load(takeNumberOption(args, QStringLiteral("--busy"), 0))
    {
        const qsizetype only = args.indexOf(QStringLiteral("--only"));
        m_part = only >= 0 && only + 1 < args.size() ? args.at(only + 1) : QString();
        installCanvas();
        std::printf("%d rounds, %d busy processes (load now %s)\n", rounds, load.count(), qPrintable(BenchFigures::load()));
    }
    // Whether the part of that name is run.
    bool runs(const char *name) const { return m_part.isEmpty() || m_part == QLatin1String(name); }

    const int rounds;
    const BusyLoad load;

private:
    QString m_part;
};

} // namespace CanvasBench

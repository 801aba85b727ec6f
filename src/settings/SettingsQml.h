#pragma once
#include <QList>
#include <QUrl>

class QQmlEngine;

// The QML side of the settings and welcome windows: one engine for all of them, the "Basic"
// controls style, and the types their views name ("Quillet.Settings", "Quillet.Ui").
namespace SettingsQml {
// Idempotent; main thread, after the application object exists.
void prepare();
QQmlEngine *engine();
// Compiles the views at those addresses on the engine's loading thread, once, and keeps them
// compiled for the run: a window made from them later only makes its items, instead of compiling
// them on the main thread first. Main thread.
void compileAhead(const QList<QUrl> &views);
// Whether every view handed to compileAhead is compiled (or failed to).
bool compiledAhead();
} // namespace SettingsQml

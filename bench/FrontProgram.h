#pragma once
#include <QRect>
#include <QString>

#include <cstdint>

struct xcb_connection_t;

// Another program the user works in (an editor, say), as the benchmarks put it in front before a
// capture: a window managed by the window manager, with the WM_CLASS and application id of a
// desktop entry that has a name and a themed icon (a scalable picture in the user's hicolor
// folder). The application then finds the program in its registry and shows its name and icon
// where the canvas names the application the picture can be pasted into. The window is small, in
// the screen's top right corner, and dark, so that the benchmarks' probes of the backdrop and of
// the canvas do not see it.
class FrontProgram
{
public:
    // The desktop-file id of the program.
    static QString id() { return QStringLiteral("bench-editor"); }
    // Writes the program's desktop entry and its icon into an XDG data folder (a home's
    // XDG_DATA_HOME, before the application of that home starts). False when it could not.
    static bool install(const QString &dataHome);

    FrontProgram();
    ~FrontProgram();
    FrontProgram(const FrontProgram &) = delete;
    FrontProgram &operator=(const FrontProgram &) = delete;

    bool isValid() const { return m_conn != nullptr && m_window != 0; }
    // Makes the window the active one, as a click on it would, and waits until the window manager
    // says it is (2 s at most); false when it did not become active.
    bool activate();

private:
    uint32_t atom(const char *name);
    uint32_t activeWindow();

    xcb_connection_t *m_conn = nullptr;
    uint32_t m_root = 0;
    uint32_t m_window = 0;
};

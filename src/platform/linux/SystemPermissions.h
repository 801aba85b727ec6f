#pragma once
#include "platform/Permissions.h"

// The facilities of this session: a Wayland session cannot be captured; on X11 the screen counts
// as allowed when a one-pixel GetImage of the root window succeeds, pasting when the server
// offers XTEST, the microphone when Qt Multimedia lists an audio input. The X server is asked
// once, on a thread of its own (the windows ask every second, on the main thread); until it has
// answered, the screen and pasting count as allowed.
class SystemPermissions : public Permissions
{
public:
    Answer screen() override;
    Answer access() override;
    Answer microphone() override;

    // Whether the X server's answers are in (the first question asks it).
    static bool answered();
    // Whether the environment names a Wayland session (XDG_SESSION_TYPE, WAYLAND_DISPLAY).
    static bool isWaylandSession();
};

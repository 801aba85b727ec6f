#pragma once
// A real compositing manager (xcompmgr) on the display DISPLAY names: it takes the screen's
// compositing selection and redirects every top-level window for itself, as the compositing
// managers of desktops do (unlike StandInCompositor, which has the server composite). It stops
// when the object goes.
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

class RealCompositor
{
public:
    RealCompositor()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("xcompmgr"));
        if (program.isEmpty()) {
            m_problem = QStringLiteral("xcompmgr is not installed");
            return;
        }
        m_process.start(program, {});
        if (!m_process.waitForStarted(5000) || !QTest::qWaitFor([] { return running(); }, 10000))
            m_problem = QStringLiteral("xcompmgr did not take the compositing selection");
    }
    ~RealCompositor()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
        // Gone once the selection has no owner.
        (void)QTest::qWaitFor([] { return !running(); }, 5000);
    }
    RealCompositor(const RealCompositor &) = delete;
    RealCompositor &operator=(const RealCompositor &) = delete;

    // Empty when it runs; else why not.
    QString problem() const { return m_problem; }

    // Whether a compositing manager owns the first screen's selection.
    static bool running()
    {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        bool owned = false;
        if (!xcb_connection_has_error(c)) {
            const char *name = "_NET_WM_CM_S0";
            auto *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
            auto *owner = atom ? xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr) : nullptr;
            owned = owner && owner->owner != XCB_WINDOW_NONE;
            std::free(owner);
            std::free(atom);
        }
        xcb_disconnect(c);
        return owned;
    }

private:
    QProcess m_process;
    QString m_problem;
};

#pragma once
#include <QString>

// A folder on a file system of its own that can be filled to the last byte: a small tmpfs mounted
// in a mount namespace private to the test process (so that it goes with the process, whatever
// happens), for tests of what a full disk does. Needs the rights to mount; skipReason() says why
// when there are none.
class FullDisk
{
public:
    // Mounts a file system of `bytes` at a new folder below the test's home.
    explicit FullDisk(qint64 bytes = 1024 * 1024);
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool isValid() const { return m_mounted; }
    QString skipReason() const { return m_problem; }
    QString path() const { return m_path; }

    // Takes every free byte; free() gives them back.
    bool fill();
    void free();

private:
    QString m_path;
    QString m_problem;
    bool m_mounted = false;
};

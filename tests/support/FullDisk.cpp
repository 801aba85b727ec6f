/*
 * Gives a test a small tmpfs it can fill: the constructor enters a private mount namespace once
 * per process and mounts a tmpfs at a fresh folder, fill() writes a filler file until no byte
 * fits, free() deletes it, and the destructor detaches the mount. A failure to mount is kept as
 * the skip reason.
 */
#include "FullDisk.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Once for the process: mounts made from here on are seen by this process alone.
bool privateMounts(QString *problem)
{
    // -1 means not yet tried; the result and its reason are cached, so every later call gets the
    // first attempt's answer.
    static int done = -1;
    static QString why;
    if (done < 0) {
        // Marking / recursively private stops the mounts made below from propagating to the parent
        // namespace.
        done = ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        if (!done)
            why = QStringLiteral("no mount namespace of our own: ") + systemError();
    }
    *problem = why;
    return done;
}
} // namespace

FullDisk::FullDisk(qint64 bytes)
{
    m_path = TestEnv::home() + QStringLiteral("/full-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    QDir().mkpath(m_path);
    if (!privateMounts(&m_problem))
        return;
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", 0, options.constData()) != 0) {
        m_problem = QStringLiteral("no tmpfs: ") + systemError();
        return;
    }
    m_mounted = true;
}

FullDisk::~FullDisk()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
}

bool FullDisk::fill()
{
    const QByteArray path = QFile::encodeName(m_path + QStringLiteral("/.filler"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(64 * 1024, 'x');
    qsizetype size = block.size();
    // Large pieces, then smaller ones, until not one byte more fits.
    while (size > 0) {
        if (::write(fd, block.constData(), size_t(size)) < 0) {
            if (errno != ENOSPC)
                break;
            size /= 2;
        }
    }
    ::close(fd);
    return errno == ENOSPC;
}

void FullDisk::free()
{
    QFile::remove(m_path + QStringLiteral("/.filler"));
}

/*
 * Answers a test's screen source calls from the fields the test set, and records each call.
 * Failures come back as futures that already hold a ScreenGrabError. With manualGrabs, a display
 * grab stays open in m_waiting until finishGrab fills it from pictureOf; otherwise the picture is
 * ready at once.
 */
#include "platform/fake/FakeScreenSource.h"

namespace {

// Builds a future that has already finished with the exception, so a caller meets the failure when
// it reads the result, not from the call itself.
template<typename T>
QFuture<T> failed(const QString &text)
{
    QPromise<T> p;
    p.start();
    p.setException(ScreenGrabError(text));
    p.finish();
    return p.future();
}

} // namespace

QRgb FakeScreenSource::pictureColor(quint32 displayId)
{
    // Each channel wraps at 256: display 7 gives red 280 % 256 = 24, green 630 % 256 = 118 and
    // blue 200, while display 1 gives 40, 90 and 200.
    return qRgb(int(displayId * 40 % 256), int(displayId * 90 % 256), 200);
}

QFuture<ScreenContent> FakeScreenSource::content()
{
    ++contentCalls;
    if (!contentError.isEmpty())
        return failed<ScreenContent>(contentError);
    return QtFuture::makeReadyFuture(contentValue);
}

QFuture<std::shared_ptr<void>> FakeScreenSource::leaveOut(const QList<qint64> &pids)
{
    leaveOutCalls.append(pids);
    ++leftOutNow;
    // The handle's deleter counts leftOutNow back down when the last copy goes, so a test can
    // check that every exclusion was let go; it captures this, so the source must outlive the
    // handles.
    return QtFuture::makeReadyFuture(std::shared_ptr<void>(nullptr, [this](void *) { --leftOutNow; }));
}

QImage FakeScreenSource::pictureOf(const ScreenDisplay &display) const
{
    QImage image;
    if (displayPicture) {
        image = displayPicture(display);
    } else {
        image = QImage(display.pixelRect.size(), QImage::Format_RGB32);
        image.fill(pictureColor(display.id));
    }
    // Set on both paths, so a picture from displayPicture also takes the display's ratio.
    image.setDevicePixelRatio(display.pixelRatio);
    return image;
}

QFuture<QImage> FakeScreenSource::grabDisplay(const ScreenDisplay &display)
{
    grabCalls.append(display.id);
    if (failingDisplays.contains(display.id))
        return failed<QImage>(failingDisplays.value(display.id));
    if (!manualGrabs)
        return QtFuture::makeReadyFuture(pictureOf(display));
    // Shared so that the promise lives on in m_waiting after this call; a second grab of the same
    // display replaces the first one's entry.
    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    m_waiting.insert(display.id, {promise, display});
    return promise->future();
}

void FakeScreenSource::finishGrab(quint32 displayId)
{
    // take removes the entry, so finishing a display twice, or one never grabbed, finds a null
    // promise and does nothing.
    const Waiting w = m_waiting.take(displayId);
    if (!w.promise)
        return;
    w.promise->addResult(pictureOf(w.display));
    w.promise->finish();
}

QFuture<QImage> FakeScreenSource::grabWindow(const ScreenWindow &window, QSize pixelSize)
{
    windowGrabCalls.append(pixelSize);
    if (!windowPicture)
        return failed<QImage>(QStringLiteral("no window pictures"));
    const QImage image = windowPicture(window, pixelSize);
    // A null picture from windowPicture counts as a failed grab.
    if (image.isNull())
        return failed<QImage>(QStringLiteral("window picture failed"));
    return QtFuture::makeReadyFuture(image);
}

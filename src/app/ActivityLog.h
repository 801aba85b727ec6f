#pragma once
#include <QString>
#include <QStringList>

// The activity log: app.log in the log folder, one time-stamped line per message, rolled over to
// app.1.log above 400000 bytes. Callable from any thread; never fails. The log goes into problem
// reports, so it never holds a path or the name of a file of the user's: a line that names one
// says ActivityLog::fileWords of it, and whatever path a message still holds is written as those
// words (names without a folder are left to the report's scrubbing).
void activityLog(const QString &message);

// The end of the activity log (app.1.log in front when app.log alone is shorter), at most
// maxBytes UTF-8 bytes from a line start, with the home folder, account name and host name
// scrubbed and every path and file name (also in lines of older versions) written as words.
QString activityLogTail(qint64 maxBytes);

// Appends one line of capture timings to capture.log: the time stamp without fractions, a blank,
// then text. Called on the main thread by the capture dispatch.
void appendCaptureLog(const QString &text);

namespace ActivityLog {
constexpr qint64 rolloverBytes = 400000;
QString folder();
QString logPath();         // app.log
QString previousLogPath(); // app.1.log
QString captureLogPath();  // capture.log
// A self-check writes its lines into a folder of its own, never into the user's log.
void useFolder(const QString &folder);
// How a log line names a file: its kind and where it lies ("a picture in ~"), never its name.
QString fileWords(const QString &pathOrUrl);
// Closes the write handle so the next message reopens the file (tests that replace the files).
void closeForTesting();
} // namespace ActivityLog

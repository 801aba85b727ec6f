#pragma once
#include <QtGlobal>

class QNetworkReply;

// Keeps an HTTP exchange within a size and a time. Qt keeps a reply's whole body in memory until
// it ends, and its transfer time-out only fires when no byte comes for that long: a server that
// answers and never stops sending would grow the memory for good. Here the body held is bounded
// (a reply longer than maxBytes is aborted as soon as that is known), and the whole exchange is
// aborted at totalMs however steadily bytes come. An aborted reply finishes with an error, and
// exceeded() then says why.
namespace ReplyLimits {

// Replies whose body the application does not read: the status is what counts.
constexpr qint64 smallBody = 64 * 1024;

void apply(QNetworkReply *reply, qint64 maxBytes, int totalMs);

// Whether the reply was aborted for its size or its time.
bool exceeded(const QNetworkReply *reply);

} // namespace ReplyLimits

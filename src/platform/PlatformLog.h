#pragma once
#include <QString>

#include <functional>

// Lines the platform layer has for the activity log (an icon that could not be read, and why): the
// app shell hands them on. Lines told before it is set wait for it (the first few hundred). Any
// thread.
namespace PlatformLog {
void setSink(std::function<void(const QString &line)> sink);
void line(const QString &text);
} // namespace PlatformLog

#pragma once
#include "platform/fake/FakeScreenSource.h"

#include <QCoreApplication>

#include <memory>

// One 1920 × 1080 display, as the fake screen source has it, with this process's windows on it.
inline std::shared_ptr<FakeScreenSource> oneScreen()
{
    auto screens = std::make_shared<FakeScreenSource>();
    screens->screenList = {{11, "A", QRect(0, 0, 1920, 1080), 1.0, QRect()}};
    screens->contentValue.displays = {{11, QRect(0, 0, 1920, 1080)}};
    screens->contentValue.applications = {QCoreApplication::applicationPid()};
    return screens;
}

#pragma once
#include "BenchSupport.h"

#include <QList>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

// A loaded machine for the benchmarks: N processes that each keep a processor busy (a shell loop
// that never waits), started beside what is timed and ended when this goes.
class BusyLoad
{
public:
    explicit BusyLoad(int processes)
    {
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("sh"));
        for (int i = 0; i < processes && !shell.isEmpty(); ++i) {
            auto p = std::make_unique<QProcess>();
            p->setStandardOutputFile(QProcess::nullDevice());
            p->setStandardErrorFile(QProcess::nullDevice());
            p->start(shell, {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            if (p->waitForStarted())
                m_processes.push_back(std::move(p));
        }
    }
    ~BusyLoad()
    {
        for (const auto &p : m_processes) {
            p->kill();
            p->waitForFinished(2000);
        }
    }
    BusyLoad(const BusyLoad &) = delete;
    BusyLoad &operator=(const BusyLoad &) = delete;

    int count() const { return int(m_processes.size()); }

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// The rounds (--rounds, `fallback` when not given, at least `least`) and the busy processes
// (--busy, none when not given) asked for on a stall benchmark's command line, taken out of args;
// the line saying so printed.
struct StallRun
{
    StallRun(QStringList &args, int fallback, int least)
        : rounds(std::max(least, takeNumberOption(args, QStringLiteral("--rounds"), fallback))),
          load(takeNumberOption(args, QStringLiteral("--busy"), 0))
    {
        std::printf("%d rounds, %d busy processes (load now %s)\n", rounds, load.count(), qPrintable(BenchFigures::load()));
    }
    const int rounds;
    const BusyLoad load;
};

// A process with a hang watch of 1 s (ready once it has looked) whose main thread stops turning
// its event loop when told, on standard input:
// - "block": it prints "blocked" and waits for the next line there ("go");
// - "spin MS": it keeps the main thread busy for MS milliseconds (spinMainThreadFor).
// Then it turns the event loop once, keeps the main thread still until the watch has looked twice
// more, prints "hangs N" (the hang payloads stored in the folder of its first argument) and ends.
#include "reports/HangWatch.h"
#include "reports/Reports.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

extern "C++" __attribute__((noinline, visibility("default"))) void spinMainThreadFor(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
    }
    asm volatile("" ::: "memory");
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    Reports::folderOverride = QString::fromLocal8Bit(argv[1]);
    HangWatch watch(1.0);
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        input.setEnabled(false);
        std::string line;
        if (!std::getline(std::cin, line))
            return QCoreApplication::exit(2);
        if (line == "block") {
            std::printf("blocked\n");
            std::fflush(stdout);
            std::getline(std::cin, line); // "go"
        } else if (line.rfind("spin ", 0) == 0) {
            spinMainThreadFor(std::stoi(line.substr(5)));
        } else {
            return QCoreApplication::exit(2);
        }
        // The beats come back with this turn of the loop; the watch then notes what it saw.
        QTimer::singleShot(0, &app, [&watch] {
            HangWatch::OnPurpose waiting; // for the watch, which may be slow to look: no hang
            const int looked = watch.looks();
            while (watch.looks() < looked + 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::printf("hangs %lld\n",
                        qlonglong(QDir(Reports::diagnosticsFolder()).entryList(QDir::Files).size()));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    });
    // Ready once the watch runs and has looked.
    while (watch.looks() < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

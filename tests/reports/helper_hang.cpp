// A process with a hang watch of 1 s (ready once it has looked) whose main thread stops turning
// its event loop when told:
// "block" on standard input makes it print "blocked" and wait for the next line there. After
// "go" it keeps the main thread still until the watch has looked twice more, then prints
// "hangs N" (the hang payloads stored in the folder of its first argument) and ends.
#include "reports/HangWatch.h"
#include "reports/Reports.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    Reports::folderOverride = QString::fromLocal8Bit(argv[1]);
    HangWatch watch(1.0);
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        std::string line;
        if (!std::getline(std::cin, line) || line != "block")
            return QCoreApplication::exit(2);
        std::printf("blocked\n");
        std::fflush(stdout);
        std::getline(std::cin, line); // "go"
        const int looked = watch.looks();
        while (watch.looks() < looked + 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::printf("hangs %lld\n", qlonglong(QDir(Reports::diagnosticsFolder()).entryList(QDir::Files).size()));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    // Ready once the watch runs and has looked.
    while (watch.looks() < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

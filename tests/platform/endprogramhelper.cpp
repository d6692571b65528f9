// Asks QtToolkit to end the program from inside an event handler, with more events queued
// behind it; whatever it prints after "ending" shows that something ran that should not have.
#include "qttoolkit.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {
struct StaticWitness
{
    ~StaticWitness() { std::fputs("static destructor\n", stdout); }
};
StaticWitness witness;
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    murmelo::platform::QtToolkit toolkit;
    QObject::connect(&app, &QCoreApplication::aboutToQuit,
                     [] { std::fputs("about to quit\n", stdout); });
    QTimer::singleShot(0, &app, [&toolkit, &app] {
        QTimer::singleShot(0, [] { std::fputs("timer after the end\n", stdout); });
        QMetaObject::invokeMethod(
            &app, [] { std::fputs("queued call after the end\n", stdout); }, Qt::QueuedConnection);
        // stdout is a pipe here, so this stays in the buffer unless EndProgram flushes it.
        std::fputs("ending\n", stdout);
        toolkit.EndProgram();
    });
    app.exec();
    std::fputs("back from the event loop\n", stdout);
    return 3;
}

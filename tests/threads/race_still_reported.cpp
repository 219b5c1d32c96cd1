// A data race of our own, made on purpose, for the thread stage to show that its suppressions
// (scripts/tsan.supp) still let ThreadSanitizer report a race of the project's code whose stacks
// run through Qt's libraries: one side on a thread Qt starts, the other in a slot Qt's event
// loop calls on the main thread, with nothing between them. ctest passes when ThreadSanitizer
// reports it.
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace {

// Written by both threads, guarded by nothing.
int unguarded = 0;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QThread *worker = QThread::create([] { ++unguarded; });
    worker->start();
    QTimer::singleShot(0, &app, [&app] {
        ++unguarded;
        app.quit();
    });
    const int status = app.exec();
    worker->wait();
    delete worker;
    return status == 0 && unguarded == 2 ? 0 : 1;
}

#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

// What a program printed and how it ended; exit code -1 when it crashed, could not start or was
// stopped at the time limit.
struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program to its end with `input` on its standard input. Where the test has an
// application object its event loop keeps turning meanwhile, so a server inside the test can
// answer the program.
inline ProgramRun
runProgram(const QString& program, const QStringList& arguments, const QByteArray& input = {},
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
           int limitMs = 60000) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return {};
    process.write(input);
    process.closeWriteChannel();
    bool finished;
    if (QCoreApplication::instance()) {
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        if (process.state() != QProcess::NotRunning)
            loop.exec();
        finished = process.state() == QProcess::NotRunning;
    } else {
        finished = process.waitForFinished(limitMs);
    }
    if (!finished) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

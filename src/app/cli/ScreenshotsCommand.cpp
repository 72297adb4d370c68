/*
 * Renders the application's screens into the one folder named on the command line and prints the
 * path of each picture, one per line. Success is judged by the returned list alone: an empty one
 * means failure, with the reason in error.
 */
#include "app/CommandLine.h"
#include "app/Screenshots.h"

#include <cstdio>

namespace {

int run(const QStringList& arguments) {
    if (arguments.size() != 1)
        return CommandLine::fail(QStringLiteral("--screenshots needs one folder: DIR"));
    QString error;
    const QStringList files = Screenshots::render(arguments.first(), &error);
    if (files.isEmpty())
        return CommandLine::fail(error);
    for (const QString& file : files)
        std::printf("%s\n", file.toLocal8Bit().constData());
    return 0;
}

QString details() {
    return QStringLiteral("Exit codes:\n"
                          "  0\n      every screen was written\n"
                          "  1\n      no folder given, or a picture that cannot be written\n\n");
}

// Drawing screens takes widgets, hence a different need than Core.
const CommandRegistration registration{
    Command{"--screenshots", "DIR",
            "renders every screen with sample content offscreen into DIR as PNG files",
            Command::Needs::Widgets, &run, &details}};

} // namespace

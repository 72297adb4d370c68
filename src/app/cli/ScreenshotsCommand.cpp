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

const CommandRegistration registration{
    Command{"--screenshots", "DIR",
            "renders every screen with sample content offscreen into DIR as PNG files",
            Command::Needs::Widgets, &run}};

} // namespace

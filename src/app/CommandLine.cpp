#include "app/CommandLine.h"

#include "app/Application.h"

#include "platform/BuildDefaults.h"
#include "platform/Log.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

std::vector<Command>& registry() {
    static std::vector<Command> commands;
    return commands;
}

void printHelp(FILE* stream) {
    std::fprintf(stream, "Usage: tralucent [COMMAND [ARGUMENTS...]]\n"
                         "With no command, opens the Tralucent window. --version prints the "
                         "version.\n\nCommands:\n");
    for (const Command& command : CommandLine::commands()) {
        std::fprintf(stream, "  %s %s\n      %s\n", command.name, command.usage, command.summary);
    }
    std::fprintf(stream, "\nDiagnostics go to standard error; results to standard output.\n");
    std::fprintf(stream,
                 "\nEnvironment:\n"
                 "  TRALUCENT_SERVICE_HOST=HOST[:PORT]\n"
                 "      the translation service (default %s); an installed Tralucent starts its "
                 "local service when nothing answers there, but never one for a host set here\n"
                 "  TRALUCENT_DOCUMENTS=DIR\n"
                 "      the Documents folder, which holds the archive\n",
                 TRALUCENT_DEFAULT_SERVICE_HOST);
}

std::unique_ptr<QCoreApplication> makeApplication(Command::Needs needs, int& argc, char** argv) {
    switch (needs) {
    case Command::Needs::Widgets:
        return std::make_unique<QApplication>(argc, argv);
    case Command::Needs::Gui:
        return std::make_unique<QGuiApplication>(argc, argv);
    case Command::Needs::Core:
        break;
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace

CommandRegistration::CommandRegistration(const Command& command) {
    registry().push_back(command);
}

namespace CommandLine {

std::vector<Command> commands() {
    std::vector<Command> sorted = registry();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
    return sorted;
}

int fail(const QString& message) {
    std::fprintf(stderr, "tralucent: %s\n", message.toLocal8Bit().constData());
    return 1;
}

int run(int argc, char** argv) {
    const char* name = argv[1];
    if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 ||
        std::strcmp(name, "help") == 0) {
        printHelp(stdout);
        return 0;
    }
    if (std::strcmp(name, "--version") == 0) {
        std::printf("tralucent %s\n", TRALUCENT_VERSION);
        return 0;
    }
    const auto all = commands();
    const auto found = std::find_if(all.begin(), all.end(), [name](const Command& command) {
        return std::strcmp(command.name, name) == 0;
    });
    if (found == all.end()) {
        std::fprintf(stderr, "tralucent: unknown command '%s'\n\n", name);
        printHelp(stderr);
        return 1;
    }
    // Without a display, graphical helpers still work offscreen.
    if (found->needs != Command::Needs::Core && !Application::canShowWindow())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Log::setDestination(Log::Destination::StandardError);
    auto application = makeApplication(found->needs, argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(2);
    if (arguments.contains(QStringLiteral("--help"))) {
        std::printf("Usage: tralucent %s %s\n%s\n", found->name, found->usage, found->summary);
        return 0;
    }
    return found->run(arguments);
}

} // namespace CommandLine

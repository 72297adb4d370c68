/*
 * Turns the process arguments into one command's run, or opens the window when no command is
 * named. Each CommandRegistration adds its command to one shared list, which the help listing and
 * the lookup both read as a sorted copy. run() picks the command and its arguments, settles
 * verbosity and message handling, and only then creates the Qt application object, because Qt
 * reads its platform and may print messages while that is constructed. The command's return value
 * becomes the exit code.
 */
#include "app/CommandLine.h"

#include "app/Application.h"

#include "model/Settings.h"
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

// Function-local so that the list is built on the first call: a registration made during static
// initialisation in another source file may run before this file's own globals are ready.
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
    std::fprintf(stream, "\nResults go to standard output; errors and warnings to standard error, "
                         "each line starting with \"tralucent:\". COMMAND --help describes a "
                         "command, with its exit codes.\n");
    std::fprintf(stream, "\nOptions:\n"
                         "  -v, --verbose\n"
                         "      also prints timings and other diagnostics on standard error\n");
    std::fprintf(stream,
                 "\nEnvironment:\n"
                 "  TRALUCENT_SERVICE_HOST=HOST[:PORT] or =SOCKET-PATH\n"
                 "      the translation service (default %s); an installed Tralucent starts its "
                 "local service when nothing answers there, but never one for a host set here\n"
                 "  TRALUCENT_DOCUMENTS=DIR\n"
                 "      the Documents folder, which holds the archive\n",
                 TRALUCENT_DEFAULT_SERVICE_HOST[0] != '\0'
                     ? TRALUCENT_DEFAULT_SERVICE_HOST
                     : "your own local service's socket, "
                       "$XDG_RUNTIME_DIR/tralucent-translation/service.sock");
}

// Takes argc by reference since Qt keeps that reference for the application object's whole life;
// run()'s own parameter outlives the object.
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

bool isVerboseOption(const QString& argument) {
    return argument == QLatin1String("-v") || argument == QLatin1String("--verbose");
}

// Qt's own messages follow the same rule as the diagnostics: its warnings are for the curious.
bool s_verbose = false;

// Critical and fatal messages print in every mode, with the program's prefix; the milder ones need
// verbose mode and go out unprefixed.
void commandLineMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "tralucent: %s\n", message.toLocal8Bit().constData());
    else if (s_verbose)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

} // namespace

// Copies the struct but not its texts: the name, usage and summary pointers must stay valid for as
// long as commands can be looked up.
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

QString languageIdsHelp() {
    QString text = QStringLiteral("Language ids:\n");
    for (const Language& language : Settings::languages())
        text +=
            QStringLiteral("  %1\n      %2\n")
                .arg(QLatin1String(language.languageId), QString::fromUtf8(language.displayName));
    return text;
}

// Goes through the whole catalogue once per code because several languages may share one; their
// names are joined on a single line.
QString ocrCodesHelp() {
    QString text = QStringLiteral("OCR codes:\n");
    for (const QString& code : Settings::ocrLanguageCodes()) {
        QStringList names;
        for (const Language& language : Settings::languages()) {
            if (code == Settings::ocrLanguageOf(language))
                names.append(QString::fromUtf8(language.displayName));
        }
        text += QStringLiteral("  %1\n      %2\n").arg(code, names.join(QStringLiteral(", ")));
    }
    return text;
}

int run(int argc, char** argv) {
    // -v before the command, as for any option of the program.
    int first = 1;
    bool verbose = false;
    while (first < argc && isVerboseOption(QString::fromLocal8Bit(argv[first]))) {
        verbose = true;
        ++first;
    }
    if (first >= argc)
        return runApplication(argc, argv); // the window writes its diagnostics anyway
    const char* name = argv[first];
    // Handled before the lookup, so a command registered under one of these names could never be
    // reached, and no Qt application object is created for them.
    if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 ||
        std::strcmp(name, "help") == 0) {
        printHelp(stdout);
        return 0;
    }
    if (std::strcmp(name, "--version") == 0) {
        std::printf("tralucent %s\n", TRALUCENT_VERSION);
        return 0;
    }
    // Keeps the sorted copy in a local: `found` points into it and is used until the command
    // returns.
    const auto all = commands();
    const auto found = std::find_if(all.begin(), all.end(), [name](const Command& command) {
        return std::strcmp(command.name, name) == 0;
    });
    if (found == all.end()) {
        // One line, as every error: the help is one command away.
        std::fprintf(stderr, "tralucent: unknown command '%s'; tralucent --help lists them\n",
                     name);
        return 1;
    }
    // Without a display, graphical helpers still work offscreen.
    if (found->needs != Command::Needs::Core && !Application::canShowWindow())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Copied out of argv before the application object exists, as Qt's constructors may remove
    // options they recognise, such as -platform. The command therefore still sees them.
    const QStringList given = [&] {
        QStringList all;
        for (int i = first + 1; i < argc; ++i)
            all.append(QString::fromLocal8Bit(argv[i]));
        return all;
    }();
    // -v among the command's options too; after "--" everything is the command's own.
    QStringList arguments;
    bool optionsEnded = false;
    // For `NAME a -v -- -v` the first -v sets verbose and is dropped, the "--" is kept and ends
    // the filtering, and the second -v is passed on: the command gets a, --, -v.
    for (const QString& argument : given) {
        if (!optionsEnded && isVerboseOption(argument)) {
            verbose = true;
            continue;
        }
        optionsEnded = optionsEnded || argument == QLatin1String("--");
        arguments.append(argument);
    }
    s_verbose = verbose;
    Log::setCommandLine(verbose);
    qInstallMessageHandler(commandLineMessage);
    auto application = makeApplication(found->needs, argc, argv);
    // Without a "--" indexOf gives -1, and mid() then takes the whole list. With `a -- --help` it
    // gives 1, so only a is searched and the --help behind it reaches the command as data.
    const qsizetype optionsEnd = arguments.indexOf(QStringLiteral("--"));
    if (arguments.mid(0, optionsEnd).contains(QStringLiteral("--help"))) {
        std::printf("Usage: tralucent %s %s\n%s\n\n", found->name, found->usage, found->summary);
        if (found->details)
            std::printf("%s", found->details().toLocal8Bit().constData());
        std::printf("Options:\n  -v, --verbose\n      also prints the diagnostics on standard "
                    "error\n");
        return 0;
    }
    return found->run(arguments);
}

} // namespace CommandLine

#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The command line: `tralucent COMMAND ARGUMENTS...`. Each command lives in its own file under
// cli/ and registers itself with a CommandRegistration.
struct Command {
    // What the command needs of Qt before it runs.
    enum class Needs { Core, Gui, Widgets };

    const char* name;    // "binarize"
    const char* usage;   // "IN OUT.pbm [--autolevel]"
    const char* summary; // one line for --help
    Needs needs;
    int (*run)(const QStringList& arguments); // the arguments after the name; returns the exit code
    // More for `tralucent NAME --help`: the ids or codes it takes and its exit codes, one
    // "Heading:" section each.
    QString (*details)() = nullptr;
};

class CommandRegistration {
public:
    explicit CommandRegistration(const Command& command);
};

namespace CommandLine {

// All registered commands, sorted by name.
std::vector<Command> commands();

// Runs `tralucent ARGS...` with at least one argument; returns the exit code.
int run(int argc, char** argv);

// Prints "tralucent: MESSAGE" on standard error and returns 1, for `return fail(...)`.
int fail(const QString& message);

// Pieces of the commands' help: the catalogue's language ids with their names, and the OCR codes.
QString languageIdsHelp();
QString ocrCodesHelp();

} // namespace CommandLine

/*
 * Opens the application without arguments, or the command line with any.
 */
#include "app/CommandLine.h"

#include "app/Application.h"

int main(int argc, char** argv) {
    if (argc < 2)
        return runApplication(argc, argv);
    return CommandLine::run(argc, argv);
}

// `tralucent frame`: the frame and turn the crop screen proposes when it opens, from the command
// line.

#include "app/CommandLine.h"
#include "app/CommandSupport.h"
#include "ocr/OcrEngine.h"
#include "ocr/TextFinder.h"

#include <cstdio>

namespace {

// A readable photo without text gets its own exit code, so that a script can tell this result from
// the errors that go through CommandLine::fail.
constexpr int noTextExit = 3;

int run(const QStringList& arguments) {
    QString photoPath;
    QList<bool> turns;
    // takeRotation gets the address of i, so it can step past the value of --rotate; the loop's
    // own increment then moves on to the next argument.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == u"--rotate") {
            QString error;
            if (!CommandSupport::takeRotation(arguments, &i, &turns, &error))
                return CommandLine::fail(error);
        } else if (argument.startsWith(u"--") || !photoPath.isEmpty()) {
            // A second path lands here as well as an unknown option. A name with a single leading
            // dash still counts as a path.
            return CommandLine::fail(QStringLiteral("unexpected argument \"%1\"").arg(argument));
        } else {
            photoPath = argument;
        }
    }
    if (photoPath.isEmpty())
        return CommandLine::fail(QStringLiteral("frame needs a PHOTO"));

    QString error;
    // The turns are collected first and handed over together, so the photo may stand before,
    // between or after the --rotate options.
    const std::shared_ptr<Image> photo = CommandSupport::readTurnedPhoto(photoPath, turns, &error);
    if (!photo)
        return CommandLine::fail(error);
    // The command's own engine, ended before anything is printed.
    const TextFinder::Proposal proposal = [&] {
        OcrEngine engine;
        return TextFinder::propose(engine, *photo);
    }();
    // Without a frame standard output stays empty, and only the message and the exit code tell the
    // result.
    if (!proposal.frame) {
        std::fprintf(stderr, "tralucent: no text found in %s\n",
                     photoPath.toLocal8Bit().constData());
        return noTextExit;
    }
    const QRect& frame = *proposal.frame;
    // The same order as recognize --rect reads: a frame at 10,20 of 300 by 40 pixels prints as
    // 10,20,300,40.
    std::printf("%d,%d,%d,%d\n", frame.x(), frame.y(), frame.width(), frame.height());
    // This second line is optional, so a reader of the output must not count on it. When it is
    // there, the frame above holds for the photo after this turn.
    if (proposal.quarterTurns != 0)
        std::printf("rotate %s\n",
                    TextFinder::turnWords(proposal.quarterTurns).toUtf8().constData());
    return 0;
}

const CommandRegistration registration{
    Command{"frame", "PHOTO [--rotate cw|ccw]...",
            "prints the frame proposed around the photo's text as X,Y,W,H (displayed pixels after "
            "the turns given and the one proposed), then the proposed turn as \"rotate cw\", "
            "\"rotate ccw\" or \"rotate cw cw\" when the text lies sideways or upside down; "
            "exit 3 when no text is found",
            Command::Needs::Core, &run}};

} // namespace

// `tralucent postprocess`: the recognized-text clean-up on standard input.

#include "app/CommandLine.h"
#include "app/CommandSupport.h"
#include "model/Settings.h"
#include "ocr/TextCleanup.h"

#include <QStringDecoder>

#include <cstdio>

namespace {

int run(const QStringList& arguments) {
    const QStringList codes = Settings::ocrLanguageCodes();
    // No argument, several arguments and an option all get the same answer, which lists the valid
    // codes.
    if (arguments.size() != 1 || arguments[0].startsWith(u"--")) {
        return CommandLine::fail(
            QStringLiteral("postprocess needs one OCR CODE: %1").arg(codes.join(u", ")));
    }
    if (!codes.contains(arguments[0])) {
        return CommandLine::fail(QStringLiteral("unknown OCR code \"%1\"; the codes are %2")
                                     .arg(arguments[0], codes.join(u", ")));
    }
    // Standard input is read only once the code is known to be good, so a wrong call fails at once
    // instead of waiting for text.
    QString error;
    const std::optional<QByteArray> bytes = CommandSupport::readStandardInput(&error);
    if (!bytes)
        return CommandLine::fail(error);
    // A decoder object is used because QString::fromUtf8 would replace bad bytes without a word.
    // The conversion to QString is what runs it, so hasError has a meaning only after that line.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(*bytes);
    if (decoder.hasError())
        return CommandLine::fail(QStringLiteral("standard input is not UTF-8 text"));
    const QString cleaned = TextCleanup::postProcess(text, arguments[0]);
    const QByteArray output = cleaned.toUtf8();
    // Written by length and without an added newline, so the output is exactly the cleaned text,
    // even if that is empty.
    std::fwrite(output.constData(), 1, output.size(), stdout);
    return 0;
}

// A function and not a constant, so the list of codes is put together when the help is asked for.
QString details() {
    return CommandLine::ocrCodesHelp() +
           QStringLiteral("\nExit codes:\n"
                          "  0\n      the cleaned text was printed\n"
                          "  1\n      bad arguments, an unknown OCR code, or standard input that "
                          "cannot be read, holds more than 128 KiB or is not UTF-8 text\n\n");
}

const CommandRegistration registration{
    Command{"postprocess", "CODE",
            "Cleans recognized text read from standard input with the rules of OCR language CODE",
            Command::Needs::Core, &run, &details}};

} // namespace

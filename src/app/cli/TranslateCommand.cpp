/*
 * Translates a text from the arguments or standard input and prints the result. run checks the
 * language ids and the text first, then starts a TranslationClient and waits for it in a local
 * event loop. Outcome turns the client's two signals into flags and ends that loop, and a timer
 * ends it when neither signal comes in time. The exit code is then read from the flags, so Outcome
 * must be connected before the translation starts.
 */
#include "app/CommandLine.h"
#include "app/CommandSupport.h"
#include "model/Settings.h"
#include "translation/LocalService.h"
#include "translation/TranslationClient.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// The engine itself waits as long as the HTTP stack does; a command should not hang.
constexpr int kTimeLimitMs = 60'000;

// Unscoped, so the values convert to the int that run returns. 1 is left out because the help
// gives it to bad arguments.
enum ExitCode { Translated = 0, ConnectionFailed = 2, NoTranslation = 3 };

// How the client's translation ended; the loop ends with it.
struct Outcome : QObject {
    Outcome(TranslationClient& client, QEventLoop& loop) {
        // With this as the context object, the connections end together with the Outcome, and no
        // late signal can write into it.
        connect(&client, &TranslationClient::finished, this,
                [this, &loop](const std::optional<QString>& text) {
                    result = text;
                    finished = true;
                    loop.quit();
                });
        connect(&client, &TranslationClient::failed, this, [this, &loop] {
            failed = true;
            finished = true;
            loop.quit();
        });
    }

    // Set by both signals, so if it is still false after the loop, the time ran out.
    bool finished = false;
    bool failed = false;
    // Empty although finished is set and failed is not: the client ended without a translation.
    std::optional<QString> result;
};

bool isCatalogueId(const QString& id) {
    const auto& languages = Settings::languages();
    return std::any_of(languages.begin(), languages.end(), [&](const Language& language) {
        return id == QLatin1String(language.languageId);
    });
}

QString nameOf(const QString& id) {
    for (const Language& language : Settings::languages()) {
        if (id == QLatin1String(language.languageId))
            return QString::fromUtf8(language.displayName);
    }
    return id;
}

QString catalogueIds() {
    QStringList ids;
    for (const Language& language : Settings::languages())
        ids.append(QString::fromLatin1(language.languageId));
    ids.sort();
    return ids.join(u' ');
}

int run(const QStringList& arguments) {
    QString from;
    QString to;
    QStringList words;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // After "--" each argument is text, so "-- --from here" translates "--from here".
        if (optionsEnded) {
            words.append(argument);
        } else if (argument == QLatin1String("--")) {
            optionsEnded = true; // a text may start with "--"
        } else if (argument == QLatin1String("--from") || argument == QLatin1String("--to")) {
            // The next argument is taken as the id whatever it looks like: "--from --to" sets from
            // to "--to", which the catalogue check then refuses.
            if (i + 1 >= arguments.size())
                return CommandLine::fail(argument + QStringLiteral(" needs a language id"));
            (argument == QLatin1String("--from") ? from : to) = arguments[++i];
        } else if (argument.startsWith(QLatin1String("--"))) {
            return CommandLine::fail(QStringLiteral("unknown option ") + argument);
        } else {
            words.append(argument);
        }
    }
    if (from.isEmpty() || to.isEmpty())
        return CommandLine::fail(QStringLiteral("both --from ID and --to ID are needed"));
    for (const QString& id : {from, to}) {
        if (!isCatalogueId(id))
            return CommandLine::fail(QStringLiteral("unknown language id \"%1\"; valid ids: %2")
                                         .arg(id, catalogueIds()));
    }

    QString text = words.join(u' ');
    // Tests the words and not the joined text: an empty argument "" counts as a given text and
    // fails below, instead of making the command wait for standard input.
    if (words.isEmpty()) {
        QString error;
        const std::optional<QByteArray> input = CommandSupport::readStandardInput(&error);
        if (!input)
            return CommandLine::fail(error);
        text = QString::fromUtf8(*input);
        // Piped text usually ends with a line break that is not part of it: "hello\r\n" becomes
        // "hello". Line breaks inside the text stay.
        while (text.endsWith(u'\n') || text.endsWith(u'\r'))
            text.chop(1);
    }
    // Trimmed only for this test; the text is sent with its blanks.
    if (text.trimmed().isEmpty())
        return CommandLine::fail(QStringLiteral("no text to translate"));

    // Declared ahead of outcome, whose lambdas hold a reference to it. Locals are destroyed in
    // reverse order, so those connections are gone before the loop is.
    QEventLoop loop;
    TranslationClient client(from, to);
    // An installed program starts its local service when nothing answers at the built-in host.
    const std::unique_ptr<LocalService> localService(LocalService::makeForThisProgram(nullptr));
    // The client gets a plain pointer; the unique_ptr here stays the owner.
    client.setLocalService(localService.get());
    Outcome outcome(client, loop);
    client.startTranslatingText(text);
    // The timer leaves the flags alone, which is how a timeout is told from an answer.
    QTimer::singleShot(kTimeLimitMs, &loop, [&] { loop.quit(); });
    // The client may report before the loop runs. quit has no effect on a loop that is not
    // running, so exec would then sit until the timer fires.
    if (!outcome.finished)
        loop.exec();
    if (!outcome.finished)
        client.abort();

    // A timeout and a failed connection share one message and one exit code.
    if (!outcome.finished || outcome.failed) {
        std::fprintf(stderr, "tralucent: Internet connection unavailable\n");
        return ConnectionFailed;
    }
    if (!outcome.result) {
        std::fprintf(stderr, "tralucent: no translation from %s to %s: %s\n",
                     nameOf(from).toLocal8Bit().constData(), nameOf(to).toLocal8Bit().constData(),
                     client.answerExplanation().toLocal8Bit().constData());
        return NoTranslation;
    }
    // Written by length in one piece, with a line end added to the UTF-8 text.
    const QByteArray output = outcome.result->toUtf8() + '\n';
    std::fwrite(output.constData(), 1, static_cast<size_t>(output.size()), stdout);
    return Translated;
}

QString details() {
    return CommandLine::languageIdsHelp() +
           QStringLiteral(
               "\nExit codes:\n"
               "  0\n      the translation was printed\n"
               "  1\n      bad arguments: an unknown option or language id, no text, or standard "
               "input that cannot be read or holds more than 128 KiB\n"
               "  2\n      Internet connection unavailable: the service cannot be reached, was "
               "silent for 30 seconds, did not finish in 60 seconds or sent over 4 MB\n"
               "  3\n      no translation: the service answered without one (its words follow "
               "the two languages' names), or a sentence of the text is too long for one "
               "request\n\n");
}

const CommandRegistration registration{
    Command{"translate", "--from ID --to ID [--] [TEXT]",
            "translates the text (standard input when not given) through the translation service",
            Command::Needs::Core, &run, &details}};

} // namespace

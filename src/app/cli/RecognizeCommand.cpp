// `tralucent recognize`: what confirming the crop screen does, from the command line.

#include "app/CommandLine.h"
#include "app/CommandSupport.h"
#include "image/ImageUtils.h"
#include "model/Settings.h"
#include "ocr/OcrEngine.h"
#include "ocr/TextCleanup.h"
#include "ocr/TextFinder.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// Takes exactly four numbers, with fractions and surrounding blanks allowed: "10, 20,300.5,40" is
// a rectangle, while "10,20,300" and "10,20,0,40" give nothing. A negative X or Y passes, because
// whether the rectangle meets the photo is settled later in run.
std::optional<QRectF> parseRect(const QString& text) {
    const QStringList parts = text.split(u',');
    if (parts.size() != 4)
        return std::nullopt;
    double values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(values[i]))
            return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRectF(values[0], values[1], values[2], values[3]);
}

constexpr int noTextExit = 3;

// As the crop screen says it.
int noTextFound() {
    // Both ends without text come through here: the quick check before the engine starts, and a
    // reading that holds no text.
    std::fprintf(stderr, "tralucent: No text found in the selected area.\n");
    return noTextExit;
}

int run(const QStringList& arguments) {
    QString photoPath;
    QString code = QStringLiteral("eng");
    std::optional<QRectF> rect;
    QList<bool> turns;
    // A flag of its own, since code starts as "eng" and cannot show whether an option has set it.
    // It also refuses the same option given twice.
    bool codeGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Guards the arguments[++i] below from running past the end.
        const bool hasValue = i + 1 < arguments.size();
        if (argument == u"--ocr" || argument == u"--language") {
            if (!hasValue)
                return CommandLine::fail(argument + QStringLiteral(" needs a value"));
            if (codeGiven)
                return CommandLine::fail(QStringLiteral("give only one of --ocr and --language"));
            codeGiven = true;
            // argument refers to the list element and not to i, so it still names the option after
            // this step.
            const QString value = arguments[++i];
            if (argument == u"--ocr") {
                // Not checked here; the tests after the loop cover this value, the default and a
                // code found through --language alike.
                code = value;
            } else {
                const auto& languages = Settings::languages();
                const auto row =
                    std::find_if(languages.begin(), languages.end(), [&](const Language& language) {
                        return value == QLatin1String(language.languageId);
                    });
                if (row == languages.end())
                    return CommandLine::fail(
                        QStringLiteral("unknown language id \"%1\"").arg(value));
                code = Settings::ocrLanguageOf(*row);
                // A language can be in the catalogue without having an OCR code; a null string
                // marks that.
                if (code.isNull()) {
                    return CommandLine::fail(
                        QStringLiteral("%1 (%2) cannot be recognized from photos")
                            .arg(QString::fromUtf8(row->displayName), value));
                }
            }
        } else if (argument == u"--rect") {
            if (!hasValue)
                return CommandLine::fail(QStringLiteral("--rect needs X,Y,W,H"));
            // A later --rect replaces an earlier one. i now stands on the value, which the error
            // message below quotes.
            rect = parseRect(arguments[++i]);
            if (!rect) {
                return CommandLine::fail(
                    QStringLiteral("bad rectangle \"%1\": expected X,Y,W,H with W and H above 0")
                        .arg(arguments[i]));
            }
        } else if (argument == u"--rotate") {
            QString error;
            if (!CommandSupport::takeRotation(arguments, &i, &turns, &error))
                return CommandLine::fail(error);
        } else if (argument.startsWith(u"--") || !photoPath.isEmpty()) {
            return CommandLine::fail(QStringLiteral("unexpected argument \"%1\"").arg(argument));
        } else {
            photoPath = argument;
        }
    }
    if (photoPath.isEmpty())
        return CommandLine::fail(QStringLiteral("recognize needs a PHOTO"));
    // The code and its installed data are checked before the photo is read, so a missing language
    // shows without decoding a picture.
    if (!Settings::ocrLanguageCodes().contains(code)) {
        return CommandLine::fail(QStringLiteral("unknown OCR code \"%1\"; the codes are %2")
                                     .arg(code, Settings::ocrLanguageCodes().join(u", ")));
    }
    // The package name has dashes where the code has underscores: chi_sim gives
    // tesseract-ocr-chi-sim. replace works in place, so it is run on a copy and code stays as it
    // was.
    if (!Settings::hasOcrData(code)) {
        return CommandLine::fail(
            QStringLiteral("the OCR data of \"%1\" is not installed (Debian package %2)")
                .arg(code, QStringLiteral("tesseract-ocr-") + QString(code).replace(u'_', u'-')));
    }

    QString error;
    const std::shared_ptr<Image> photo = CommandSupport::readTurnedPhoto(photoPath, turns, &error);
    if (!photo)
        return CommandLine::fail(error);
    const QSize size = photo->size();
    // Without --rect the whole photo is read. The size is that of the turned photo, so the
    // rectangle counts in pixels after the turns.
    const QRectF selection = rect.value_or(QRectF(0, 0, size.width(), size.height()));
    // Only a photo of exactly 320 x 480 gets a minimum: the shorter side of the selection times
    // 2.33, with the fraction cut off. The whole photo gives 320 * 2.33 = 745.6, so 745, and a 100
    // x 50 rectangle gives 116. Any other size, 480 x 320 included, passes 0.
    const unsigned minimum =
        size == QSize(320, 480)
            ? static_cast<unsigned>(std::min(selection.width(), selection.height()) * 2.33)
            : 0;
    // Nothing shaped like letters in the part: reading it would only give noise, slowly.
    const bool cut = !ImageUtils::cutSize(*photo, selection).isEmpty();
    if (cut && !TextFinder::holdsText(*photo, selection))
        return noTextFound();
    // The command's own engine, ended before anything is printed.
    const OcrEngine::Reading reading = [&] {
        // The language has to be set before the reading. The lambda returns the reading by value,
        // so it outlives the engine.
        OcrEngine engine;
        engine.setLanguage(code);
        return engine.recognizeSelection(std::move(photo), selection, 1000, minimum,
                                         OcrEngine::AutoLevel);
    }();
    // Asked before the text is looked at, because a rectangle outside the photo is a wrong
    // argument and not a photo without text.
    if (!reading.cutOut) {
        return CommandLine::fail(QStringLiteral("the rectangle lies outside the %1 x %2 photo")
                                     .arg(size.width())
                                     .arg(size.height()));
    }
    const std::optional<QString>& text = reading.text;
    // The text is dereferenced below without another test, so foundText must turn down an empty
    // optional.
    if (!TextCleanup::foundText(text))
        return noTextFound();
    std::fputs(text->toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

QString details() {
    QString ids = QStringLiteral("Language ids (--language):\n");
    const QStringList codes = Settings::ocrLanguageCodes();
    for (const Language& language : Settings::languages()) {
        const QString code = Settings::ocrLanguageOf(language);
        // Lists only languages whose code run would accept; whether the data is installed is a
        // separate check there.
        if (codes.contains(code))
            ids += QStringLiteral("  %1\n      %2, OCR code %3\n")
                       .arg(QLatin1String(language.languageId),
                            QString::fromUtf8(language.displayName), code);
    }
    return CommandLine::ocrCodesHelp() + QStringLiteral("\n") + ids +
           QStringLiteral("\nExit codes:\n"
                          "  0\n      the text was printed\n"
                          "  1\n      bad arguments, an unreadable photo or a rectangle outside "
                          "it\n"
                          "  3\n      no text found in the selected area\n\n");
}

const CommandRegistration registration{
    Command{"recognize", "PHOTO [--ocr CODE | --language ID] [--rect X,Y,W,H] [--rotate cw|ccw]...",
            "Recognizes the text in a photo (or a rectangle of it, in displayed pixels after the "
            "turns) and prints it cleaned",
            Command::Needs::Core, &run, &details}};

} // namespace

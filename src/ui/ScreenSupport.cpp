/*
 * Gives the screens a flag picture for a language id, an alert for an answer without a
 * translation, and one shared copy action. The functions keep no state; the alert's message is
 * built from the two language names and the cause, then shown over the caller's window.
 */
#include "ui/ScreenSupport.h"

#include "image/Image.h"
#include "model/Settings.h"
#include "ui/kit/AlertView.h"
#include "ui/kit/Toast.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QWidget>

namespace ScreenSupport {

QPixmap flagForLanguageId(const QString& languageId) {
    const auto image = Settings::imageForLanguageId(languageId);
    return image ? QPixmap::fromImage(image->upright()) : QPixmap();
}

namespace {

QString causeOf(const QString& explanation) {
    return explanation.isEmpty()
               ? QStringLiteral("The translation service answered without a translation.")
               : explanation;
}

// The catalogue's name of a language; the id itself for one the catalogue lacks.
QString nameOf(const QString& languageId) {
    for (const Language& language : Settings::languages()) {
        if (languageId == QLatin1String(language.languageId))
            return QString::fromUtf8(language.displayName);
    }
    return languageId;
}

void showAlert(QWidget* view, const QString& message) {
    auto* alert =
        new AlertView(QStringLiteral("No translation"), message, QStringLiteral("OK"), {});
    // A null or hidden view passes a null window on, so the alert is not tied to a window that
    // nobody sees.
    alert->showInWindow(view && view->isVisible() ? view->window() : nullptr);
}

} // namespace

QString noTranslationMessage(const QString& explanation, const QString& sourceId,
                             const QString& targetId) {
    // One `arg` call fills all three places in a single pass, so a "%1" inside the service's
    // explanation stays as text.
    return QStringLiteral("From %1 to %2: %3")
        .arg(nameOf(sourceId), nameOf(targetId), causeOf(explanation));
}

void showNoTranslationAlert(QWidget* view, const QString& explanation, const QString& sourceId,
                            const QString& targetId) {
    showAlert(view, noTranslationMessage(explanation, sourceId, targetId));
}

void copyTranslation(QWidget* screen, QWidget* view, const QString& translation) {
    auto* box = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
    if (box && screen->isAncestorOf(box) && box->textCursor().hasSelection()) {
        box->copy();
        return;
    }
    // With nothing to copy, the clipboard keeps its content and no "Copied" appears.
    if (translation.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(translation);
    Toast::showOver(view, QStringLiteral("Copied"));
}

} // namespace ScreenSupport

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

void showNoTranslationAlert(QWidget* view, const QString& explanation) {
    const QString cause =
        explanation.isEmpty()
            ? QStringLiteral("The translation service answered without a translation.")
            : explanation;
    auto* alert = new AlertView(QStringLiteral("No translation"), cause, QStringLiteral("OK"), {});
    alert->showInWindow(view && view->isVisible() ? view->window() : nullptr);
}

void copyTranslation(QWidget* screen, QWidget* view, const QString& translation) {
    auto* box = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
    if (box && screen->isAncestorOf(box) && box->textCursor().hasSelection()) {
        box->copy();
        return;
    }
    if (translation.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(translation);
    Toast::showOver(view, QStringLiteral("Copied"));
}

} // namespace ScreenSupport

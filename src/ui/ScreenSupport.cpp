#include "ui/ScreenSupport.h"

#include "image/Image.h"
#include "model/Settings.h"
#include "ui/kit/AlertView.h"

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

} // namespace ScreenSupport

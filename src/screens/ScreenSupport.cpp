/*
 * Turns a language's flag image into an upright pixmap, or a null one without an image.
 */
#include "screens/ScreenSupport.h"

#include "model/Settings.h"
#include "platform/Image.h"

namespace ScreenSupport {

QPixmap flagForLanguageId(const QString& languageId) {
    const auto image = Settings::imageForLanguageId(languageId);
    return image ? QPixmap::fromImage(image->upright()) : QPixmap();
}

} // namespace ScreenSupport

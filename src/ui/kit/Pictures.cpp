/*
 * Finds pictures by name in the resources, preferring the doubled file on dense screens, and loads
 * them with the pixel ratio their file name implies.
 */
#include "ui/kit/Pictures.h"

#include "platform/Paths.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>

namespace Pictures {

QPixmap fromFile(const QString& path) {
    if (path.isEmpty())
        return {};
    // The format is named so that Qt does not load its image plugins to guess it.
    QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
    // The suffix alone decides the format, so a file whose content does not match it gives a null
    // picture.
    reader.setAutoDetectImageFormat(false);
    QPixmap picture = QPixmap::fromImage(reader.read());
    if (QFileInfo(path).completeBaseName().endsWith(QLatin1String("@2x")))
        picture.setDevicePixelRatio(2.0);
    return picture;
}

QPixmap pixmap(const QString& name, qreal devicePixelRatio) {
    if (devicePixelRatio <= 0)
        devicePixelRatio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Without a doubled file the plain one is used.
    if (devicePixelRatio > 1.0) {
        const QString doubled = Paths::pathForResource(name + QLatin1String("@2x"), "png");
        if (!doubled.isEmpty())
            return fromFile(doubled);
    }
    return fromFile(Paths::pathForResource(name, "png"));
}

QIcon icon(const QString& name) {
    QIcon result;
    const QPixmap picture = pixmap(name);
    // A missing picture leaves the icon null.
    if (!picture.isNull())
        result.addPixmap(picture);
    return result;
}

} // namespace Pictures

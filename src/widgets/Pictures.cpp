/*
 * Loads PNG resources as pixmaps and icons, taking the @2x file on dense screens and falling back
 * to the plain one.
 */
#include "widgets/Pictures.h"

#include "platform/Paths.h"

#include <QFileInfo>
#include <QGuiApplication>

namespace Pictures {

QPixmap fromFile(const QString& path) {
    if (path.isEmpty())
        return {};
    QPixmap picture(path);
    // With this ratio a 40 pixel wide @2x file is laid out 20 units wide.
    if (QFileInfo(path).completeBaseName().endsWith(QLatin1String("@2x")))
        picture.setDevicePixelRatio(2.0);
    return picture;
}

QPixmap pixmap(const QString& name, qreal devicePixelRatio) {
    if (devicePixelRatio <= 0)
        devicePixelRatio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    if (devicePixelRatio > 1.0) {
        const QString doubled = Paths::pathForResource(name + QLatin1String("@2x"), "png");
        if (!doubled.isEmpty())
            return fromFile(doubled);
    }
    return fromFile(Paths::pathForResource(name, "png"));
}

QIcon icon(const QString& name) {
    QIcon result;
    // Adds whichever sizes exist, so the icon stays null when neither does.
    for (const QString& file : {name, name + QLatin1String("@2x")}) {
        const QString path = Paths::pathForResource(file, "png");
        if (!path.isEmpty())
            result.addPixmap(fromFile(path));
    }
    return result;
}

} // namespace Pictures

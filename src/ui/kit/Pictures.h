#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The application's pictures from the resource folder, named without extension ("save"). A
// "name@2x.png" beside "name.png" is used on high-density screens.
namespace Pictures {

// The picture for the given device pixel ratio (1 or 2); a null pixmap when missing.
QPixmap pixmap(const QString& name, qreal devicePixelRatio = 0);

// Both resolutions as an icon.
QIcon icon(const QString& name);

// A picture file read as it is (flags), marked with its pixel ratio.
QPixmap fromFile(const QString& path);

} // namespace Pictures

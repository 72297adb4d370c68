#include "model/Thumbnail.h"

#include "platform/Image.h"

#include <cmath>

std::shared_ptr<Image> makeJobThumbnail(const Image& image, unsigned size) {
    const QImage upright = image.upright();
    const int width = upright.width();
    const int height = upright.height();
    const int limit = static_cast<int>(size);
    if (width <= 0 || height <= 0 || (width <= limit && height <= limit))
        return std::make_shared<Image>(upright.copy());
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    QSize scaled =
        aspect > 1.0f
            ? QSize(limit, static_cast<int>(std::round(static_cast<float>(limit) / aspect)))
            : QSize(static_cast<int>(std::round(static_cast<float>(limit) * aspect)), limit);
    scaled = scaled.expandedTo(QSize(1, 1));
    return std::make_shared<Image>(
        upright.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

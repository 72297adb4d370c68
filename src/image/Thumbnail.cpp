/*
 * Forwards to ImageUtils, so that callers of Thumbnail.h need only a forward-declared Image.
 */
#include "image/Thumbnail.h"

#include "image/ImageUtils.h"

std::shared_ptr<Image> makeJobThumbnail(const Image& image, unsigned size) {
    return ImageUtils::makeThumbnail(image, size);
}

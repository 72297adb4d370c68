/*
 * Makes a job's thumbnail by passing image and size to `ImageUtils`.
 */
#include "model/Thumbnail.h"

#include "ocr/ImageUtils.h"

std::shared_ptr<Image> makeJobThumbnail(const Image& image, unsigned size) {
    return ImageUtils::makeThumbnail(image, size);
}

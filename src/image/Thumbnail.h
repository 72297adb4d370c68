#pragma once

#include <memory>

class Image;

// A new upright picture whose longer side is at most `size`; pictures that are small enough are
// copied unscaled.
std::shared_ptr<Image> makeJobThumbnail(const Image& image, unsigned size);

#pragma once

#include <QString>

#include <memory>
#include <optional>

class Image;

// Receives what the crop screen read from the framed part of its photo.
class CropScreenDelegate {
public:
    virtual ~CropScreenDelegate() = default;
    // Called on the main thread once recognition has ended. `text` is none when nothing could be
    // read; `image` is the cut-out that was recognized.
    virtual void didRecognizeText(const std::optional<QString>& text, std::shared_ptr<Image> image,
                                  bool successfully) = 0;
};

#pragma once

#include <QString>

#include <memory>

class Image;

// Told when the user has verified the recognized text.
class CorrectionScreenDelegate {
public:
    virtual ~CorrectionScreenDelegate() = default;
    // The text as the user left it (possibly empty) and the picture the screen was made with.
    virtual void textCorrectionComplete(const QString& text, std::shared_ptr<Image> image) = 0;
};

/*
 * Supplies the application's real pickers, choosing the class by source type; only the camera is
 * probed for, while the picture library always counts as available.
 */
#include "ui/capture/ImagePickerController.h"

#include "ui/capture/CameraPicker.h"
#include "ui/capture/PhotoLibraryPicker.h"

namespace {

class SystemImagePickerSource : public ImagePickerSource {
public:
    bool isSourceTypeAvailable(ImagePickerController::SourceType sourceType) override {
        if (sourceType == ImagePickerController::SourceType::Camera)
            return CameraPicker::hasCamera();
        return true;
    }

    ImagePickerController* makePicker(ImagePickerController::SourceType sourceType) override {
        if (sourceType == ImagePickerController::SourceType::Camera)
            return new CameraPicker();
        return new PhotoLibraryPicker();
    }
};

} // namespace

ImagePickerSource& ImagePickerSource::system() {
    // Built on the first call and shared by all later ones; callers must not delete it.
    static SystemImagePickerSource source;
    return source;
}

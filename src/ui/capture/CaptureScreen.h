#pragma once

#include "ui/capture/ImagePickerController.h"
#include "ui/capture/PhotoReader.h"
#include "ui/kit/AlertView.h"
#include "ui/kit/Screen.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <memory>
#include <optional>

class Session;
class CameraView;
class PhotoReadingOverlay;
class QMimeData;
namespace Ui {
class CameraView;
}

// The root of the camera tab and of the albums tab. Opens the camera or the user's pictures,
// hands the photo to the crop screen, the recognized text to the correction screen and asks for
// the corrected text to be translated. A picture file dropped on the screen or pasted
// (Ctrl+V) takes the same road. Refuses photos for a source language the OCR engine cannot read.
// A photo file or the bytes of a pasted picture are read off the GUI thread behind a busy overlay
// whose Cancel drops the read.
class CaptureScreen : public Screen {
    Q_OBJECT
public:
    explicit CaptureScreen(Session& session, QWidget* parent = nullptr);
    ~CaptureScreen() override;

    bool albumsMode() const { return m_albumsMode; }
    void setAlbumsMode(bool albumsMode);

    // Set when the user comes to the tab: the picker is to open once the screen shows.
    bool popupCamera() const { return m_popupCamera; }
    void setPopupCamera(bool popupCamera) { m_popupCamera = popupCamera; }

    // Where pickers come from (the system's unless set); not owned.
    void setImagePickerSource(ImagePickerSource* source) { m_pickerSource = source; }
    ImagePickerSource& imagePickerSource() const;

    QPushButton* snapButton() const;
    // The notice of a computer without a camera; hidden when there is one.
    QLabel* noCameraLabel1() const;
    QLabel* noCameraLabel2() const;
    // Which OCR data photos in the source language are read with.
    QLabel* ocrDataLabel() const;
    // The picker while it is shown.
    ImagePickerController* picker() const { return m_picker; }
    // Reads picked, dropped and pasted photos.
    PhotoReader& photoReader() const { return *m_reader; }
    // The busy overlay while a photo is read.
    PhotoReadingOverlay* readingOverlay() const;

    // Checks the language and opens the picker.
    void snapPicture();
    // Opens the picker 0.1 s later if the flag asks for it and the computer has a camera.
    virtual void performInitialTasks();

    // The road without the picker: a picture file, a picture, or what a drop or the clipboard
    // holds. Each checks the language first; false when nothing was taken. A file or picture
    // bytes are read first: the crop screen comes when the read ends.
    bool takePhotoFromFile(const QString& path);
    bool takePhoto(std::shared_ptr<Image> image);
    bool takePhotoFromMimeData(const QMimeData* data);
    // Whether the data holds a picture or a picture file.
    static bool mimeDataHoldsPhoto(const QMimeData* data);

    // The crop screen's result: the correction screen comes with it.
    void showRecognizedText(const std::optional<QString>& text, std::shared_ptr<Image> image);

signals:
    // A new photo is being framed here: a flow on the other photo tab is to end.
    void photoFlowStarted();
    // The picker was closed without a photo.
    void pickerCancelled();
    // The corrected text (and its picture, possibly none) is to be translated.
    void translationRequested(const QString& text, std::shared_ptr<Image> image);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    Session& m_session;
    void updateTexts();
    void updateOcrDataNote();
    bool checkLanguage();
    void showAlert(const QString& title, const QString& message);
    void dismissPicker();
    void pushCropScreen(std::shared_ptr<Image> image);
    void usePickedImage(std::shared_ptr<Image> image);
    void usePickedFile(const QString& path);
    void readPhoto(const PhotoSource& source);
    void photoRead(std::shared_ptr<Image> image);
    void photoReadFailed(const QString& why);
    void removeReadingOverlay();
    void cancelPicker();
    void pasteFromClipboard();

    CameraView* m_view;
    std::unique_ptr<Ui::CameraView> m_ui;
    ImagePickerSource* m_pickerSource = nullptr;
    QPointer<ImagePickerController> m_picker;
    PhotoReader* m_reader;
    QPointer<PhotoReadingOverlay> m_readingOverlay;
    // The name of the file being read, for the alert should it not be a picture (none for bytes).
    QString m_readingName;
    bool m_albumsMode = false;
    bool m_popupCamera = false;
};

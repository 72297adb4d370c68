#pragma once

#include "ui/capture/ImagePickerController.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class QCamera;
class QImageCapture;
class QLabel;
class QMediaCaptureSession;
class QPushButton;
class QVideoSink;

// The camera's live picture filling the screen, with a note while there is none.
class ViewfinderView : public QWidget {
    Q_OBJECT
public:
    explicit ViewfinderView(QWidget* parent = nullptr);

    void setFrame(const QImage& frame);
    void setNote(const QString& note);
    const QImage& frame() const { return m_frame; }
    const QString& note() const { return m_note; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_frame;
    QString m_note;
};

// A screen inside the window over everything else: the viewfinder, a shutter and a cancel.
// Space or Return takes the picture, Escape cancels.
class CameraPickerView : public QWidget {
    Q_OBJECT
public:
    explicit CameraPickerView(QWidget* window);

    ViewfinderView* viewfinder() const { return m_viewfinder; }
    QPushButton* shutterButton() const { return m_shutter; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    void shutterPressed();
    void cancelPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ViewfinderView* m_viewfinder;
    QPushButton* m_shutter;
    QPushButton* m_cancel;
};

// The computer's first camera (Qt Multimedia) as a picker that returns one still picture.
class CameraPicker : public ImagePickerController {
    Q_OBJECT
public:
    CameraPicker();
    ~CameraPicker() override;

    void presentIn(QWidget* window) override;
    void dismiss() override;

    CameraPickerView* view() const { return m_view; }

    // "The device has a camera".
    static bool hasCamera();

private:
    void takePicture();
    void stopCamera();

    QPointer<CameraPickerView> m_view;
    QCamera* m_camera = nullptr;
    QImageCapture* m_capture = nullptr;
    QMediaCaptureSession* m_session = nullptr;
    QVideoSink* m_sink = nullptr;
    bool m_answered = false;
};

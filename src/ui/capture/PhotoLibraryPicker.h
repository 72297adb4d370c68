#pragma once

#include "ui/capture/ImagePickerController.h"

#include <QPointer>
#include <QStringList>

#include <QFileDialog>

// The user's pictures through Qt's own file dialog, titled "Choose Photo", opening in the
// Pictures folder and showing only the picture types we read.
class PhotoLibraryPicker : public ImagePickerController {
    Q_OBJECT
public:
    PhotoLibraryPicker();
    ~PhotoLibraryPicker() override;

    void presentIn(QWidget* window) override;
    void dismiss() override;

    // The dialog while it is shown.
    QFileDialog* dialog() const { return m_dialog; }

    // The folder the dialog opens in: Pictures, or home when there is none.
    static QString startDirectory();
    // "Images (*.jpg *.JPG ...)" for every type Qt can read here.
    static QStringList nameFilters();

private:
    QPointer<QFileDialog> m_dialog;
};

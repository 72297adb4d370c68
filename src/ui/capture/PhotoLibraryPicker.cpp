/*
 * Lets the user choose one existing picture file through a window-modal Qt file dialog. Presenting
 * returns at once, and the dialog's signals are passed straight on as the picker's own.
 * Dismissing, which the destructor also does, cuts those connections before the dialog goes.
 */
#include "ui/capture/PhotoLibraryPicker.h"

#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QStandardPaths>

PhotoLibraryPicker::PhotoLibraryPicker() : ImagePickerController(SourceType::PhotoLibrary) {}

PhotoLibraryPicker::~PhotoLibraryPicker() {
    dismiss();
}

QString PhotoLibraryPicker::startDirectory() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The pictures location can be empty or name a folder that doesn't exist, so the home folder
    // is the fallback.
    if (!pictures.isEmpty() && QDir(pictures).exists())
        return pictures;
    return QDir::homePath();
}

QStringList PhotoLibraryPicker::nameFilters() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString suffix = QString::fromLatin1(format);
        // The dialog matches names with case on this system: photos are often "IMG_1.JPG".
        for (const QString& form : {suffix.toLower(), suffix.toUpper()}) {
            const QString pattern = QStringLiteral("*.") + form;
            if (!patterns.contains(pattern))
                patterns.append(pattern);
        }
    }
    // One filter holds every pattern: jpg and png would give "Images (*.jpg *.JPG *.png *.PNG)".
    return {QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')))};
}

void PhotoLibraryPicker::presentIn(QWidget* window) {
    // Presenting again while a dialog is held does nothing.
    if (m_dialog)
        return;
    m_dialog = new QFileDialog(window, QStringLiteral("Choose Photo"), startDirectory());
    m_dialog->setObjectName("photoLibraryPicker");
    m_dialog->setOption(QFileDialog::DontUseNativeDialog);
    m_dialog->setAcceptMode(QFileDialog::AcceptOpen);
    m_dialog->setFileMode(QFileDialog::ExistingFile);
    m_dialog->setNameFilters(nameFilters());
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_dialog, &QFileDialog::fileSelected, this, &ImagePickerController::filePicked);
    connect(m_dialog, &QFileDialog::rejected, this, &ImagePickerController::cancelled);
    m_dialog->open();
}

void PhotoLibraryPicker::dismiss() {
    if (!m_dialog)
        return;
    QFileDialog* dialog = m_dialog;
    m_dialog = nullptr;
    // Disconnected before hiding, so closing from code isn't reported as a cancel. Deletion is
    // deferred because the call may come from a slot that one of the dialog's own signals is still
    // running.
    dialog->disconnect(this);
    dialog->hide();
    dialog->deleteLater();
}

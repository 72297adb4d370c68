#pragma once

#include <QString>
#include <QStringList>

// Renders every screen of the application with sample content into PNG files, offscreen, so that
// the look can be reviewed without a display. Needs a QApplication.
namespace Screenshots {

// Writes the pictures into `directory` (created when missing); returns the files written, or
// an empty list with `error` set.
QStringList render(const QString& directory, QString* error);

} // namespace Screenshots

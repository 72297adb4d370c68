#pragma once

#include <QString>

// Where the application keeps its state and finds its resources.
namespace Paths {

// The Documents folder: TRALUCENT_DOCUMENTS, else the application data location. Not created:
// reading never makes folders.
QString documentsDirectory();
// Creates the Documents folder when missing, before something is written into it.
bool makeDocumentsDirectory(QString* error = nullptr);

// The resource folder: TRALUCENT_RESOURCES, else the data folder installed beside the program's
// bin folder, else the build tree's resources for a program inside the build tree, else the
// configured installed data folder.
QString resourceDirectory();

// The path of a resource named without extension, e.g. ("help", "html"); empty when missing.
QString pathForResource(const QString& name, const QString& type);

} // namespace Paths

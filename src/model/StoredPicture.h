#pragma once

#include "image/Image.h"
#include "platform/RegularFile.h"

#include <QByteArray>
#include <QString>

// A picture file as the archive keeps them (a job's photo or thumbnail): a PNG image of no more
// pixels than a photo is read with, in a regular file that is not a link. Pictures brought in
// from elsewhere are held to this before anything of theirs is copied.
namespace StoredPicture {

// The largest such file: the most bytes a picture is read from.
constexpr qint64 largestFile = Image::maximumPixels * 4;

// Looks at the file at `path` without reading it whole and without following a link: Read with
// its size in `bytes` when it is such a picture, Missing when there is none, else Refused with
// `why`.
RegularFile::Result inspect(const QString& path, qint64* bytes, QString* why);

// Reads it whole under the same rules.
RegularFile::Result read(const QString& path, QByteArray* contents, QString* why);

} // namespace StoredPicture

#pragma once

// The real-looking photos of the kinds report: the shared real receipts (when present) and the
// drawn lifelike kinds, each read by our pipeline and by the engine in its own modes.

#include <QString>
#include <QStringList>

struct RealPhotosOptions {
    QString photos;        // the shared photos' folder, or empty to look for it
    QString sourceDir;     // the checkout, beside which ../shared/photos may lie
    QStringList kinds;     // lifelike kinds (and "receipts") to run; empty: all
    QStringList codes;     // languages of the lifelike kinds
    QString keep;          // a folder for the pictures and texts, or empty
    QString tessdataDir;   // the engine program's language data
    bool oursOnly = false; // skip the engine program's columns (quicker, while tuning)
};

// Prints one line per photo and the mean rates per set; returns the number of photos read.
int reportRealPhotos(const RealPhotosOptions& options);

#pragma once

// The shared real photos beside the checkout (../shared/photos: receipts/rNNN.jpg with its ground
// truth rNNN.txt and its case rNNN.json), and their scorer's character and word error rates.
// The photos may not be redistributed, so they never enter the repository; where they are absent
// the cases are empty.

#include <QRect>
#include <QString>

#include <vector>

namespace SharedPhotos {

struct Case {
    QString id;        // "r011"
    QString imagePath; // the photo
    QRect rect;        // the frame to recognise, in the photo's pixels
    QString ocrCode;   // "eng"
    bool caseInsensitive = false;
    QString truth; // the ground truth, line by line
};

// The folder of the shared photos: `given` when not empty, else $TRALUCENT_PHOTOS, else
// `sourceDir`/../shared/photos; empty when that folder holds no receipts/.
QString folder(const QString& given, const QString& sourceDir);

// The cases of `folder`/receipts in order of their ids; empty when there are none.
std::vector<Case> receipts(const QString& folder);
// The cases of the photos beside this checkout (or $TRALUCENT_PHOTOS); empty when absent.
std::vector<Case> receipts();

// The scorer's rates: both texts normalised (runs of white space collapsed, lines stripped,
// empty lines dropped, case folded when asked), then the edit distance in characters (a line
// break counting one) and in words (split on white space), each over the truth's length.
struct Rates {
    double cer = 0;
    double wer = 0;
};
Rates rates(const QString& truth, const QString& output, bool caseInsensitive);

} // namespace SharedPhotos

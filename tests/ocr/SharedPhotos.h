#pragma once

// The shared photo sets beside the checkout (../shared/photos, or TRALUCENT_SHARED_PHOTOS):
// real receipts with the region a person frames. Their licence forbids copying them into the
// repository, so they are read where they lie, and a machine without them skips what needs them.

#include <QRect>
#include <QString>

#include <vector>

namespace SharedPhotos {

struct Receipt {
    QString name;  // "r011"
    QString photo; // path of the JPEG
    QRect region;  // the receipt's text with a small margin, in the photo's pixels
};

// Where the sets are; empty when they are absent.
QString directory();

// The receipts, by name; none when the set is absent.
std::vector<Receipt> receipts();

} // namespace SharedPhotos

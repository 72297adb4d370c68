#pragma once

#include <QImage>
#include <QRandomGenerator>

#include <algorithm>

// Adds a camera sensor's grain, up to ±6 levels per pixel, the same on its three channels: a
// camera's picture is never smooth, and smooth ones compress and decode unrealistically fast.
// The same seed gives the same grain.
inline void addSensorGrain(QImage& picture, quint32 seed) {
    QRandomGenerator random(seed);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int n = int(random.bounded(13)) - 6;
            const QRgb p = row[x];
            row[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                          std::clamp(qBlue(p) + n, 0, 255));
        }
    }
}

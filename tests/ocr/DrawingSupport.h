#pragma once

// What the drawn test photos share: grain that is the same on every machine, and DejaVu fonts
// loaded by file so that no other font stands in.

#include <QFontDatabase>
#include <QString>

#include <cstdint>
#include <map>

namespace DrawingSupport {

// Roughly normal noise, mean 0 and deviation 1 (the sum of four uniform values).
class SensorNoise {
public:
    explicit SensorNoise(uint32_t seed) : m_state(seed ? seed * 2654435761u : 1) {}
    float next() {
        float sum = 0.0f;
        for (int i = 0; i < 4; ++i) {
            m_state ^= m_state << 13;
            m_state ^= m_state >> 17;
            m_state ^= m_state << 5;
            sum += static_cast<float>(m_state) / 4294967296.0f - 0.5f;
        }
        return sum * 1.732f;
    }

private:
    uint32_t m_state;
};

// The family of a DejaVu font file ("DejaVuSerif.ttf"), loaded once; "serif" when it is missing.
inline QString dejaVuFamily(const char* file) {
    static std::map<QString, QString> families;
    const QString path = QStringLiteral("/usr/share/fonts/truetype/dejavu/") + file;
    auto found = families.find(path);
    if (found != families.end())
        return found->second;
    const QStringList names =
        QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(path));
    return families[path] = names.isEmpty() ? QStringLiteral("serif") : names.first();
}

} // namespace DrawingSupport

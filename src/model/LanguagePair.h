#pragma once

#include <QString>

// The languages a text is translated from and to, by language id ("es", "en").
struct LanguagePair {
    QString source;
    QString target;
};

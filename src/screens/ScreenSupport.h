#pragma once

#include <QPixmap>
#include <QString>

// Small pieces the screens share.
namespace ScreenSupport {

// The flag of a language id as a picture; null when there is none.
QPixmap flagForLanguageId(const QString& languageId);

} // namespace ScreenSupport

#pragma once

#include <QPixmap>
#include <QString>

class QWidget;

// Small pieces the screens share.
namespace ScreenSupport {

// The flag of a language id as a picture; null when there is none.
QPixmap flagForLanguageId(const QString& languageId);

// Tells the person why an answer held no translation between the pair's languages, named ("From
// German to English: ..."), with the service's own explanation when it gave one. Shown over the
// window of `view` when it is visible.
void showNoTranslationAlert(QWidget* view, const QString& explanation, const QString& sourceId,
                            const QString& targetId);
// The explanation with the pair's languages named before it.
QString noTranslationMessage(const QString& explanation, const QString& sourceId,
                             const QString& targetId);

// Puts the translation on the clipboard and says so over `view`; but a text box of `screen` that
// has the focus and a selection copies its selection instead, as its own copy would.
void copyTranslation(QWidget* screen, QWidget* view, const QString& translation);

} // namespace ScreenSupport

#pragma once

#include <QString>

// Text from elsewhere (a service's words, its logs) made safe to print on a terminal: a control
// character could move the cursor, recolour or retitle the terminal, or hide what came before.
namespace PrintableText {

// `text` with every control character (C0, DEL, C1) written as "\xHH" or "\u00HH"; line breaks
// are kept when `keepLineBreaks`.
QString escaped(const QString& text, bool keepLineBreaks = false);

} // namespace PrintableText

#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A text too long for one request, cut into pieces that each fit: at sentence ends (and line
// ends), as many whole sentences to a piece as fit. Joining the pieces gives the text back.
namespace TextPieces {

// The text's sentences, each with the spaces and line ends after it; joined, they are the text.
QStringList sentences(const QString& text);

// Pieces for which `fits` holds; none when a single sentence does not fit.
std::optional<QStringList> split(const QString& text,
                                 const std::function<bool(const QString&)>& fits);

} // namespace TextPieces

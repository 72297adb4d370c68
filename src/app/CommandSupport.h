#pragma once

#include <QByteArray>
#include <QString>

// Small pieces that several commands share.
namespace CommandSupport {

// Writes the whole file atomically: on failure nothing is left behind and `error` says why.
bool writeFileAtomically(const QString& path, const QByteArray& contents, QString* error);

} // namespace CommandSupport

/*
 * Looks up each setting in the environment on every call, so nothing is cached, and falls back to
 * the text built into the program.
 */
#include "platform/BuildSettings.h"

#include "platform/BuildDefaults.h"

#include <QByteArray>

namespace {

// An unset variable and an empty one look alike here, so a built-in value cannot be overridden
// with nothing.
QString valueOf(const char* name, const char* builtIn) {
    const QByteArray fromEnvironment = qgetenv(name);
    return fromEnvironment.isEmpty() ? QString::fromUtf8(builtIn)
                                     : QString::fromUtf8(fromEnvironment);
}

} // namespace

namespace BuildSettings {

QString serviceHost() {
    return valueOf("TRALUCENT_SERVICE_HOST", TRALUCENT_DEFAULT_SERVICE_HOST);
}
QString referer() {
    return valueOf("TRALUCENT_REFERER", TRALUCENT_DEFAULT_REFERER);
}
QString supportAddress() {
    return valueOf("TRALUCENT_SUPPORT_ADDRESS", TRALUCENT_DEFAULT_SUPPORT_ADDRESS);
}
QString webSite() {
    return valueOf("TRALUCENT_WEB_SITE", TRALUCENT_DEFAULT_WEB_SITE);
}
QString storePage() {
    return valueOf("TRALUCENT_STORE_PAGE", TRALUCENT_DEFAULT_STORE_PAGE);
}

} // namespace BuildSettings

#pragma once

#include <QString>

// Values fixed when the application is built; an environment variable of the same name
// overrides each one at run time.
namespace BuildSettings {

// TRALUCENT_SERVICE_HOST: "host[:port]" or a Unix socket's path; empty for the person's own local
// service (ServiceAddress says where that is).
QString serviceHost();
QString referer();        // TRALUCENT_REFERER
QString supportAddress(); // TRALUCENT_SUPPORT_ADDRESS
QString webSite();        // TRALUCENT_WEB_SITE
QString storePage();      // TRALUCENT_STORE_PAGE

} // namespace BuildSettings

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Where the translation service is. A host is either "host[:port]" of a TCP service, used as
// given, or the absolute path of a Unix socket. By default it is the socket of the person's own
// local service, in their runtime folder, which no other user can reach or take first.
namespace ServiceAddress {

// TRALUCENT_SERVICE_HOST when set, else the build's host when it names one, else ownSocket().
QString current();
// Whether current() is the person's own local service's socket (not a host set by them).
bool isOwnService();
// The socket of the person's own local service, as the service script places it:
// TRALUCENT_TRANSLATION_RUNTIME, else $XDG_RUNTIME_DIR/tralucent-translation, else
// /tmp/tralucent-translation-UID; "service.sock" in that folder.
QString ownSocket();

bool isSocketPath(const QString& host);
// The start of a URL at `host`: "http://host", or for a socket "http+unix://" and the socket's
// path percent-encoded (the form HttpReadStream reads).
QByteArray urlBase(const QString& host);

// Why the socket at `path` is not to be trusted with a text, or none: it must be a socket of this
// user in a real folder of this user that no one else may enter.
std::optional<QString> refusalForSocket(const QString& path);

} // namespace ServiceAddress

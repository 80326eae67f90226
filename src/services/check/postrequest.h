#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace plexmont {

// "name=value" lines in the order they are sent, the command ("cmd=...") first. Values stand as
// they are; the form body encodes them.
using FieldList = QStringList;

struct RequestOptions {
    int timeoutMs = 10000; // for connecting and, separately, for the whole reply
    QString caFile;        // an extra certificate authority for the secure path; empty: none
    // Ports that sendVendorRequest puts after the host for each scheme; 0 leaves the scheme's
    // default (443, 80). A service on other ports, or a test's loopback servers, sets them.
    int securePort = 0;
    int plainPort = 0;
};

// A failed exchange: name resolution, refused or broken connection, time-out, failed handshake,
// and on the plain path an error status. what() is the client's message.
class RequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The form body of the fields: each line split at its first "=", name and value percent-encoded
// from UTF-8, the pairs joined by "&" in the order of the list.
QByteArray encodeFormBody(const FieldList& fields);

// Posts the fields as a form to a full address ("https://..." in any case, or "http://...") and
// returns the reply body as text. The secure path returns the body of any status; the plain path
// raises on 4xx and 5xx. Safe to call from any thread.
QString postRequest(const QString& address, const FieldList& fields, const RequestOptions& options);

struct VendorAnswer {
    QString text;        // empty when both attempts failed
    QString secureError; // message of the failed secure attempt, else empty
    QString plainError;  // message of the failed plain attempt, else empty
};

// One secure attempt at "https://<serviceHost>[:securePort]/<path>" and, only when it raises, one
// plain attempt at "http://<serviceHost>[:plainPort]/<path>". Never raises for a failed attempt.
// The program passes builtin::ServiceHost; tests pass "127.0.0.1" and their servers' ports.
VendorAnswer sendVendorRequest(const QString& serviceHost, const QString& path,
                               const FieldList& fields, const RequestOptions& options);

} // namespace plexmont

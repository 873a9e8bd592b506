#pragma once

#include "Errors.h"
#include "WebResponse.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonObject>
#include <QUrlQuery>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace precivox {

// Raised by a route's handler: the answer is {"error": message} with this status and
// these headers.
class HttpError : public Error {
public:
    using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

    HttpError(HttpStatus status, const std::string& message, Headers headers = {})
        : Error(message), status_(status), headers_(std::move(headers)) {}
    HttpStatus status() const { return status_; }
    const Headers& headers() const { return headers_; }

private:
    HttpStatus status_;
    Headers headers_;
};

// The segments a route's pattern captured ("{n}" of "/api/terminals/{n}/config"), in order,
// as they stood in the path (percent-encoded).
using PathCaptures = std::vector<std::pair<std::string, std::string>>;

// A request as a route's handler sees it, valid while the handler runs.
class WebRequest {
public:
    WebRequest(const QHttpServerRequest& request, PathCaptures captures)
        : request_(request), captures_(std::move(captures)) {}

    QHttpServerRequest::Method method() const { return request_.method(); }
    QUrlQuery query() const { return request_.query(); }
    // Empty when the request has no such header.
    QByteArray header(const QByteArray& name) const { return request_.value(name); }
    QByteArray body() const { return request_.body(); }
    QHostAddress remoteAddress() const { return request_.remoteAddress(); }
    // Whether it came over TLS (HTTPS).
    bool overTls() const { return request_.url().scheme() == QLatin1String("https"); }

    // The decoded value of the pattern's segment {name}. Raises std::logic_error when the
    // pattern has no such segment.
    QString parameter(std::string_view name) const;
    // Raises HttpError 400 when the body is not a JSON object.
    QJsonObject jsonObject() const;

private:
    const QHttpServerRequest& request_;
    PathCaptures captures_;
};

} // namespace precivox

#pragma once

#include <QByteArray>
#include <QHttpServerResponder>
#include <QString>
#include <utility>
#include <vector>

class QJsonDocument;

namespace precivox {

using HttpStatus = QHttpServerResponder::StatusCode;

// An answer as a route's handler gives it. The listener adds what every answer carries
// (Content-Length, X-Content-Type-Options: nosniff) and, for HTML pages, the
// Content-Security-Policy.
class WebResponse {
public:
    static WebResponse text(const QByteArray& text, HttpStatus status = HttpStatus::Ok);
    static WebResponse json(const QJsonDocument& document, HttpStatus status = HttpStatus::Ok);
    static WebResponse page(const QByteArray& html, HttpStatus status = HttpStatus::Ok);
    // {"error": message}, as the console's errors are.
    static WebResponse error(HttpStatus status, const QString& message);
    static WebResponse content(const QByteArray& contentType, const QByteArray& body,
                               HttpStatus status = HttpStatus::Ok);
    // No body: 202, 204, a 303 with its Location.
    static WebResponse empty(HttpStatus status);

    // Raises std::invalid_argument for a name or value that could break the header apart.
    WebResponse& header(const QByteArray& name, const QByteArray& value);

    HttpStatus status() const { return status_; }
    const QByteArray& contentType() const { return contentType_; }
    const QByteArray& body() const { return body_; }
    const std::vector<std::pair<QByteArray, QByteArray>>& headers() const { return headers_; }
    bool isPage() const;

private:
    WebResponse(HttpStatus status, QByteArray contentType, QByteArray body);

    HttpStatus status_;
    QByteArray contentType_;
    QByteArray body_;
    std::vector<std::pair<QByteArray, QByteArray>> headers_;
};

} // namespace precivox

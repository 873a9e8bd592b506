/*
 * Builds handler answers, each factory pairing a status with its content type and body. header
 * appends extra headers after checking them, and isPage tells the listener which answers are HTML.
 */
#include "WebResponse.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace precivox {

WebResponse::WebResponse(HttpStatus status, QByteArray contentType, QByteArray body)
    : status_(status), contentType_(std::move(contentType)), body_(std::move(body)) {}

WebResponse WebResponse::text(const QByteArray& text, HttpStatus status) {
    return {status, "text/plain; charset=utf-8", text};
}

WebResponse WebResponse::json(const QJsonDocument& document, HttpStatus status) {
    return {status, "application/json", document.toJson(QJsonDocument::Compact)};
}

WebResponse WebResponse::page(const QByteArray& html, HttpStatus status) {
    return {status, "text/html; charset=utf-8", html};
}

WebResponse WebResponse::error(HttpStatus status, const QString& message) {
    return json(QJsonDocument(QJsonObject{{"error", message}}), status);
}

WebResponse WebResponse::content(const QByteArray& contentType, const QByteArray& body,
                                 HttpStatus status) {
    return {status, contentType, body};
}

WebResponse WebResponse::empty(HttpStatus status) {
    // Content type and body are both left empty.
    return {status, {}, {}};
}

WebResponse& WebResponse::header(const QByteArray& name, const QByteArray& value) {
    // CR, LF or NUL would end the header line early and start another one.
    auto breaksTheHeader = [](const QByteArray& text) {
        return text.contains('\r') || text.contains('\n') || text.contains('\0');
    };
    // A name must also be non-empty and colon-free, so that "name: value" parses back into the
    // same two parts.
    if (name.isEmpty() || name.contains(':') || breaksTheHeader(name) || breaksTheHeader(value))
        throw std::invalid_argument("header " + name.toStdString() + " is not one line");
    headers_.emplace_back(name, value);
    return *this;
}

bool WebResponse::isPage() const {
    // Trimming and lowercasing let " Text/HTML; charset=utf-8" count as a page too.
    return contentType_.trimmed().toLower().startsWith("text/html");
}

} // namespace precivox

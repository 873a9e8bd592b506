/*
 * Gives route handlers the decoded path captures and the body as a JSON object. Each failure
 * raises an exception rather than returning a default.
 */
#include "WebRequest.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>
#include <stdexcept>

namespace precivox {

QString WebRequest::parameter(std::string_view name) const {
    // Finds the first capture with this name, then percent-decodes its raw text.
    for (const auto& [captureName, value] : captures_) {
        if (captureName == name)
            return QUrl::fromPercentEncoding(QByteArray::fromStdString(value));
    }
    throw std::logic_error("the route has no segment {" + std::string(name) + "}");
}

QJsonObject WebRequest::jsonObject() const {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request_.body(), &error);
    // A body that parses as JSON but is an array or scalar is refused as well.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw HttpError(HttpStatus::BadRequest, "the body is not a JSON object");
    return document.object();
}

} // namespace precivox

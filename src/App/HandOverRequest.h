#pragma once

#include "Utilities/Expected.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// What a second launch asks of the running copy: come forward and, optionally, open a
// "vellumcraft:" link. Sent as one length-framed message: four bytes of length (big endian), then
// that many bytes of JSON, {"activate":true} or {"activate":true,"url":"vellumcraft://run/<id>"};
// acknowledged with "ok" and a line feed.
struct HandOverRequest {
    struct Error {
        QString message;
        QString description() const { return message; }
    };

    // The longest link passed on, in bytes of UTF-8; a launch refuses a longer one itself.
    static constexpr qsizetype maximumLinkSize = 16 * 1024;
    // The longest message taken: a link at its limit, with every character escaped.
    static constexpr qsizetype maximumMessageSize = 6 * maximumLinkSize + 256;
    static constexpr qsizetype headerSize = 4;

    std::optional<QString> url;

    bool operator==(const HandOverRequest &) const = default;

    // Whether the link is within maximumLinkSize.
    bool fitsLimit() const;
    // The message to send: header and JSON.
    QByteArray encode() const;
    // The JSON's length from a message's header; none when it is empty or over the limit.
    static std::optional<qsizetype> messageLength(QByteArrayView header);
    // The JSON of one message. A URL that is not a "vellumcraft:" link, or one over the limit,
    // fails the request.
    static Expected<HandOverRequest, Error> decode(QByteArrayView json);

    static QByteArray acknowledgement() { return QByteArrayLiteral("ok\n"); }
};

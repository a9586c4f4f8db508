#pragma once

#include "Utilities/Expected.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// What a second launch asks of the running copy: come forward and, optionally, open a
// "vellumcraft:" link. Sent as one line of JSON over the running copy's local socket,
// {"activate":true} or {"activate":true,"url":"vellumcraft://run/<id>"}, and acknowledged with
// the line "ok".
struct HandOverRequest {
    struct Error {
        QString message;
        QString description() const { return message; }
    };

    // A line longer than this is refused unread.
    static constexpr qsizetype maximumLineSize = 16 * 1024;

    std::optional<QString> url;

    bool operator==(const HandOverRequest &) const = default;

    // The line to send, line feed included.
    QByteArray encode() const;
    // One line without its line feed. A URL that is not a "vellumcraft:" link fails the request.
    static Expected<HandOverRequest, Error> decode(QByteArrayView line);

    static QByteArray acknowledgement() { return QByteArrayLiteral("ok\n"); }
};

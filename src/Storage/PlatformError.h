#pragma once

#include <QString>

#include <optional>

// An error named by a domain and a number, with an optional user-facing text: the shape in which
// repositories report a missing required row or a refused deletion. Without a text of its own the
// description is the generic "The operation couldn't be completed. (<domain> error <code>.)".
struct PlatformError {
    QString domain;
    int code = 0;
    std::optional<QString> localizedDescription;

    QString description() const;

    bool operator==(const PlatformError &) const = default;
};

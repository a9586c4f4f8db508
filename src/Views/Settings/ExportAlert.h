#pragma once

#include <QString>
#include <QUuid>

// One outcome the settings screen reports in its alert. Every alert made has an id of its own, so
// two outcomes with the same words are still two alerts and both are shown.
struct ExportAlert {
    QUuid id;
    QString title;
    QString message;
    // A failure shows the warning icon; anything else the information icon.
    bool failure = false;

    static ExportAlert make(QString title, QString message, bool failure = false)
    {
        return {QUuid::createUuid(), std::move(title), std::move(message), failure};
    }

    bool operator==(const ExportAlert &) const = default;
};

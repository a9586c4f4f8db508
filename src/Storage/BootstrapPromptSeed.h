#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// One entry of the prompt seed catalogue that ships with the application.
struct BootstrapPromptSeed {
    QString name;
    QString description;
    QString promptText;
    std::optional<QString> outputFilePath;
    QString iconEmoji;
    QString colorToken; // a raw PromptColorToken; an unknown one gives blue
    bool isPinned = false;
    bool requiresInput = false;

    // A JSON array of seed objects. Every key but outputFilePath (which may be missing or null) is
    // required with its JSON type; one bad entry rejects the whole catalogue. Other keys are ignored.
    static std::optional<QList<BootstrapPromptSeed>> decodeCatalogue(const QByteArray &json);
};

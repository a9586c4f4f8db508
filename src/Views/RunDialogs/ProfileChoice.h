#pragma once

#include "Models/AIProfile.h"

#include <QList>
#include <QString>

#include <optional>

// The "Choose AI Profile" question without its widgets: its texts, one list item per profile in
// the order given (the first selected), and the mapping of the selected item back to a profile.
class ProfileChoice {
public:
    struct Item {
        // The profile's choice label ("(default) " first for the default profile).
        QString title;
        // The profile's id as text; the pick is mapped back by it.
        QString idText;

        bool operator==(const Item &) const = default;
    };

    static constexpr int listWidth = 360;
    static constexpr int listHeight = 26;

    ProfileChoice(QList<AIProfile> profiles, QString promptName);

    static QString messageText() { return QStringLiteral("Choose AI Profile"); }
    QString informativeText() const;
    static QString runButtonTitle() { return QStringLiteral("Run"); }
    static QString cancelButtonTitle() { return QStringLiteral("Cancel"); }

    const QList<Item> &items() const { return m_items; }
    // The item selected when the question opens: the first, or -1 without items.
    int initialIndex() const { return m_items.isEmpty() ? -1 : 0; }

    // Nothing unless the answer was Run; then the first profile whose id text is the selected
    // item's, or nothing when no item was selected or none matches.
    std::optional<AIProfile> answer(bool run, const std::optional<QString> &selectedIdText) const;

private:
    QList<AIProfile> m_profiles;
    QString m_promptName;
    QList<Item> m_items;
};

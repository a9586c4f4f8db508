#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One accepted workflow token of a prompt text: what it asks for, the token as written, and its
// ordinal among every token-shaped match of the text (so command indexes may have gaps).
struct PromptWorkflowCommand {
    // Either one prompt to run, or several to run one after another. Codes are normalised and valid.
    class Kind {
    public:
        enum class Case { prompt, chain };

        static Kind prompt(const QString &code) { return Kind(Case::prompt, {code}); }
        static Kind chain(const QStringList &codes) { return Kind(Case::chain, codes); }

        Case kindCase() const { return m_case; }
        bool isPrompt() const { return m_case == Case::prompt; }
        bool isChain() const { return m_case == Case::chain; }
        // The code of a prompt command; empty for a chain.
        QString code() const { return isPrompt() ? m_codes.value(0) : QString(); }
        // The codes in the order they run: one for a prompt command, all of them for a chain.
        const QStringList &codes() const { return m_codes; }

        bool operator==(const Kind &) const = default;

    private:
        Kind(Case which, const QStringList &codes) : m_case(which), m_codes(codes) {}

        Case m_case;
        QStringList m_codes;
    };

    Kind kind = Kind::prompt(QString());
    QString rawToken;
    qint64 index = 0;

    bool operator==(const PromptWorkflowCommand &) const = default;
};

// Qt values and a number, none pointing into itself: a growing list may move commands as bytes.
Q_DECLARE_TYPEINFO(PromptWorkflowCommand::Kind, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(PromptWorkflowCommand, Q_RELOCATABLE_TYPE);

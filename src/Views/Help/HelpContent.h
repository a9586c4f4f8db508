#pragma once

#include "Views/Help/HelpTopic.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

// The help screen's words, as data: every page is a header and a few titled sections, each holding
// one block. Pages read nothing and keep nothing; the widgets in this folder draw them.

// One line of a term table. Every row gets a fresh id; the table's last row is known by it.
struct HelpReferenceRow {
    QUuid id;
    QString term;
    QString detail;

    static HelpReferenceRow make(const QString &term, const QString &detail);
};

struct HelpSectionContent {
    enum class Block { termTable, bulletList, tokenExample };

    QString title;
    Block block = Block::bulletList;
    QList<HelpReferenceRow> rows; // termTable
    QStringList bullets;          // bulletList
    QString example;              // tokenExample: one text, possibly of several lines
    QString note;                 // tokenExample
};

struct HelpPageContent {
    QString title;
    QString subtitle;
    // The sections drawn from data alone. The overview, Guided Demos and Safety & Legal pages add
    // their own blocks (the launcher, the diagrams, the demo cards, the notice and the links).
    QList<HelpSectionContent> sections;
};

namespace HelpPages {

HelpPageContent overview();
HelpPageContent guidedDemos();
HelpPageContent prompts();
HelpPageContent profiles();
HelpPageContent variables();
HelpPageContent snippets();
HelpPageContent artifacts();
HelpPageContent chaining();
HelpPageContent triggers();
HelpPageContent history();
HelpPageContent safetyAndLegal();
HelpPageContent forTopic(HelpTopic topic);

// The Variables page's automatic variables: built on first use and kept for the process, so the
// rows keep their ids from one visit of the page to the next.
const QList<HelpReferenceRow> &automaticVariableRows();

// The overview's first section: the launcher of the getting-started demo.
inline const QString guidedDemosSectionTitle = QStringLiteral("Guided Demos");
inline const QString launcherTitle = QStringLiteral("Getting Started");
inline const QString launcherDetail =
    QStringLiteral("Create a profile, save a prompt, run it, and review the result.");

// The Safety & Legal page's notice and link row.
inline const QString automationSafetyTitle = QStringLiteral("Automation Safety");
inline const QString safetyNoticeTitle = QStringLiteral("Use Automations Responsibly");
extern const QString safetyNoticeBody;
inline const QString privacyPolicyTitle = QStringLiteral("Privacy Policy");
inline const QString termsTitle = QStringLiteral("Terms & Conditions");

} // namespace HelpPages

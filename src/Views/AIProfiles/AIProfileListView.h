#pragma once

#include "Views/Controls/NewRowList.h"

#include <QWidget>

class AIProfileViewModel;
class ListScreenHeader;
class QLabel;

// The first row of the profile list: "New AI Profile" with its caption; activating it creates a
// profile.
class NewAIProfileGhostRow : public QWidget {
    Q_OBJECT

public:
    explicit NewAIProfileGhostRow(QWidget *parent = nullptr);
};

// The AI profiles screen's list column: title with its explanation, the search row, then the list
// (the new-profile row first, one row per shown profile, and a line when the search matches none).
// The selection and the search text live in the model.
class AIProfileListView : public QWidget {
    Q_OBJECT

public:
    static QString infoText()
    {
        return QStringLiteral(
            "AI profiles save the tool, model, and settings Vellumcraft uses to run prompts.");
    }
    static QString noMatchText() { return QStringLiteral("No AI profiles match your search."); }
    static QString rowHint() { return QStringLiteral("Opens the AI profile editor"); }

    // `profiles` must outlive the view.
    AIProfileListView(AIProfileViewModel &profiles, bool navigationSidebarMinified,
                      QWidget *parent = nullptr);

    ListScreenHeader *header() const { return m_header; }
    QListWidget *listWidget() const { return m_list; }
    // The no-match line while it shows, else null.
    QLabel *noMatchLabel() const { return m_noMatch; }
    // The profile row widgets in list order (the new-profile row excluded).
    QList<QWidget *> profileRows() const;
    NewAIProfileGhostRow *newProfileRow() const { return m_newRow; }

private:
    void refreshRows();
    void refreshSearchField();
    void applySelection();
    void listSelectionChanged();

    AIProfileViewModel &m_profiles;
    ListScreenHeader *m_header = nullptr;
    NewRowList *m_list = nullptr;
    QLabel *m_noMatch = nullptr;
    NewAIProfileGhostRow *m_newRow = nullptr;
    bool m_rebuilding = false;
};

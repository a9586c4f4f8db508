#pragma once

#include "Views/Controls/LibraryListColumn.h"

#include <QWidget>

class AIProfileListModel;
class AIProfileViewModel;
class DestructiveConfirmationPresenter;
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
// (the new-profile row first, one row per shown profile, and a line when the search matches none),
// and the delete confirmation, from the list or the editor beside it. The selection and the search
// text live in the model.
class AIProfileListView : public QWidget {
    Q_OBJECT

public:
    static QString infoText()
    {
        return QStringLiteral(
            "AI profiles save the tool, model, and settings Vellumcraft uses to run prompts.");
    }
    static QString noMatchText();
    static QString rowHint();

    // `profiles` must outlive the view.
    AIProfileListView(AIProfileViewModel &profiles, bool navigationSidebarMinified,
                      QWidget *parent = nullptr);

    ListScreenHeader *header() const { return m_column->header(); }
    QListView *listView() const { return m_column->list(); }
    AIProfileListModel &listModel() const { return *m_model; }
    // The no-match line while it shows, else null.
    QLabel *noMatchLabel() const { return m_column->noMatchLabel(); }
    // The widgets that draw the profile rows, in list order (the new-profile row excluded).
    QList<QWidget *> profileRows() const { return m_column->itemRows(); }
    NewAIProfileGhostRow *newProfileRow() const;
    DestructiveConfirmationPresenter *confirmationPresenter() const { return m_presenter; }

private:
    AIProfileViewModel &m_profiles;
    AIProfileListModel *m_model = nullptr;
    LibraryListColumn *m_column = nullptr;
    DestructiveConfirmationPresenter *m_presenter = nullptr;
};

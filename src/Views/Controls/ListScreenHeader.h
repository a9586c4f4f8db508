#pragma once

#include "Views/Controls/SearchField.h"

#include <QWidget>

#include <functional>

class QBoxLayout;

// The top of a screen's list column: the title with its explanation (moved clear of the minified
// navigation's buttons), the search field below it, and the divider under both. The host shows its
// model's query with showQuery and hears the user's edits and clears through onQueryEdited.
class ListScreenHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr int minifiedLeadingSpace = 52;

    // `searched` names what the field searches, in lower case: "Search <searched>...".
    ListScreenHeader(const QString &title, const QString &info, const QString &searched,
                     const SearchField::Look &look, bool navigationSidebarMinified,
                     QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search->lineEdit(); }
    QAbstractButton *clearButton() const { return m_search->clearButton(); }
    int titleLeadingSpace() const;
    // Puts `widget` at the far end of the title row.
    void addTrailing(QWidget *widget);
    void showQuery(const QString &query) { m_search->showQuery(query); }

    std::function<void(const QString &)> onQueryEdited;

private:
    QBoxLayout *m_titleRow = nullptr;
    SearchField *m_search = nullptr;
};

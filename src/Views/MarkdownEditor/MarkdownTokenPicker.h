#pragma once

#include "Views/MarkdownEditor/MarkdownCompletion.h"

#include <QFrame>

#include <functional>

class MarkdownCompletionListModel;
class QLabel;
class QLineEdit;
class QListView;

// A searchable list of tokens below a toolbar button: a heading, a search field that has the
// keyboard when it opens, the entries and "No matches" when none passes the search. A click on an
// entry picks it at once. From the keyboard, Down goes from the search field into the list, the
// arrows move there without picking, and Return or Space picks. It closes on a click elsewhere.
class MarkdownTokenPicker : public QFrame {
    Q_OBJECT

public:
    static constexpr QSize pickerSize{320, 320};

    explicit MarkdownTokenPicker(QWidget *parent = nullptr);

    // Receives the picked entry.
    void setOnSelect(std::function<void(const MarkdownCompletionItem &)> action)
    {
        m_onSelect = std::move(action);
    }

    // Prepares one opening: the heading, the search field's placeholder, an empty search and the
    // full list, nothing chosen.
    void configure(const QString &heading, const QString &placeholder,
                   const QList<MarkdownCompletionItem> &entries);
    void applyFilter();
    // Opens below `anchor`, centred on it, with the keyboard in the search field.
    void showBelow(QWidget *anchor);

    const QList<MarkdownCompletionItem> &allItems() const { return m_allItems; }
    const QList<MarkdownCompletionItem> &filteredItems() const;
    QLabel *titleLabel() const { return m_titleLabel; }
    QLineEdit *searchField() const { return m_searchField; }
    QListView *listView() const { return m_list; }
    QLabel *emptyLabel() const { return m_emptyLabel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void pick(int row);

    std::function<void(const MarkdownCompletionItem &)> m_onSelect;
    QList<MarkdownCompletionItem> m_allItems;
    MarkdownCompletionListModel *m_model = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLineEdit *m_searchField = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_emptyLabel = nullptr;
};

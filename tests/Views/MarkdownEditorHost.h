#pragma once

// A window holding the markdown editor, as the editor's widget tests drive it.
#include "Views/MarkdownEditor/MarkdownRichTextEditor.h"
#include "Views/MarkdownEditor/MarkdownTextView.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QStringList>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

namespace MarkdownEditorTesting {

inline QString shown(const QTextDocument &document)
{
    QString text = document.toRawText();
    text.replace(QChar(0x2029), QLatin1Char('\n'));
    return text;
}

// A window holding the editor, shown and active with the focus in the text, so that shortcuts,
// focus and key propagation behave as on a desktop. Keys the editor leaves alone reach the window.
class Host : public QWidget {
public:
    MarkdownRichTextEditor *editor = new MarkdownRichTextEditor(this);
    QList<QKeyCombination> unhandledKeys;

    Host()
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(editor);
        resize(520, 420);
    }

    bool showWithFocus()
    {
        show();
        activateWindow();
        if (!QTest::qWaitForWindowActive(this))
            return false;
        editor->textView()->setFocus(Qt::MouseFocusReason);
        return editor->textView()->hasFocus();
    }

    MarkdownTextView *text() const { return editor->textView(); }
    QString shownText() const { return shown(*text()->document()); }

    void load(const QString &markdown, int caret = -1)
    {
        editor->setMarkdown(markdown);
        QTextCursor cursor = text()->textCursor();
        cursor.setPosition(caret < 0 ? text()->document()->characterCount() - 1 : caret);
        text()->setTextCursor(cursor);
    }

    void select(int start, int end)
    {
        QTextCursor cursor = text()->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        text()->setTextCursor(cursor);
    }

    QAbstractButton *button(const QString &toolTip) const
    {
        for (QAbstractButton *candidate : editor->findChildren<QAbstractButton *>())
            if (candidate->toolTip() == toolTip)
                return candidate;
        return nullptr;
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // QTest presses the modifier keys on their own first; those say nothing here.
        static const QList<int> modifierKeys{Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta};
        if (!modifierKeys.contains(event->key()))
            unhandledKeys.append(event->keyCombination());
    }
};

// The markdown at each report of an edit, read as a host reading the value at once would read it.
class Reports : public QStringList {
public:
    explicit Reports(MarkdownRichTextEditor *editor)
    {
        QObject::connect(editor, &MarkdownRichTextEditor::markdownEdited, &m_receiver,
                         [this, editor] { append(editor->markdown()); });
    }

private:
    QObject m_receiver;
};

// The shown form with a caret ("|") or a selection ("[", "]") read into positions.
inline std::pair<int, int> marks(const QString &marked)
{
    if (const qsizetype caret = marked.indexOf(QLatin1Char('|')); caret >= 0)
        return {int(caret), int(caret)};
    return {int(marked.indexOf(QLatin1Char('['))), int(marked.indexOf(QLatin1Char(']'))) - 1};
}

} // namespace MarkdownEditorTesting

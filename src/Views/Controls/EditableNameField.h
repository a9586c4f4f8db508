#pragma once

#include <QWidget>

#include <optional>

class NameDisplay;
class NameEditor;
class QAbstractButton;

// The large inline-editable name of the editors: bold text beside a round pencil button. A click
// on either edits in place with the focus in the field; losing the focus shows the text again.
// Escape puts back the text the edit started from (told through textEdited) and leaves the focus
// on the name. Every keystroke goes to the caller through textEdited; nothing is validated or
// trimmed here.
class EditableNameField : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal fontPixelSize = 22;

    // `maxLines` limits both modes to that many lines (at least 1); none means no limit.
    EditableNameField(const QString &placeholder, std::optional<int> maxLines = std::nullopt,
                      QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // From the caller's string; does not signal.
    void setText(const QString &text);
    QString placeholder() const { return m_placeholder; }
    // What the field is called for assistive technology: the field and its editor take it, the
    // name shown in display mode reads "<label>: <name>".
    void setAccessibleLabel(const QString &label);
    QString accessibleLabel() const { return m_accessibleLabel; }
    std::optional<int> maxLines() const { return m_maxLines; }

    bool isEditing() const { return m_editing; }
    enum class SelectAll { no, yes };
    // Shows the field and, one event-loop turn later, moves the focus into it (its text selected
    // with SelectAll::yes, so that typing replaces it).
    void startEditing(SelectAll select = SelectAll::no);

    QAbstractButton *pencilButton() const;
    QAbstractButton *nameButton() const;
    QWidget *editor() const;
    // The lines the name takes in display mode at the current width, the last one elided when the
    // limit cuts the text.
    QStringList displayedLines() const;

Q_SIGNALS:
    void textEdited(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setEditing(bool editing);
    void cancelEditing();
    // Takes exactly the height its lines need at the current width, so layouts neither squeeze
    // nor stretch it.
    void fitHeight();

    QString m_accessibleLabel;
    QString m_placeholder;
    std::optional<int> m_maxLines;
    QString m_text;
    QString m_textBeforeEditing;
    bool m_editing = false;
    NameDisplay *m_display = nullptr;
    NameEditor *m_editor = nullptr;
    QAbstractButton *m_pencil = nullptr;

    friend class NameEditor;
};

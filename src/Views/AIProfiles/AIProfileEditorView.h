#pragma once

#include "Models/AIBackend.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <optional>

class AIProfileEditorModel;
class EditableNameField;
class Motion;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QVariantAnimation;

// The editor of one AI profile: header (name, Make Default, delete), the "Profile" section with the
// provider menu and the model picker, the "API" section for the HTTP backend, and the Advanced
// disclosure (run limits, the backend's own settings, the system prompt). Every control reads and
// writes the model's edit buffer; the widgets keep no state of their own.
class AIProfileEditorView : public QScrollArea {
    Q_OBJECT

public:
    // Takes the model; `motion` may be null.
    AIProfileEditorView(AIProfileEditorModel *model, Motion *motion, QWidget *parent = nullptr);

    AIProfileEditorModel *model() const { return m_model; }

    // Parts, for tests and the guided demo. Controls are found by their accessible names too.
    EditableNameField *nameField() const { return m_name; }
    QPushButton *makeDefaultButton() const { return m_makeDefault; }
    QAbstractButton *deleteButton() const { return m_delete; }
    QPushButton *providerButton() const { return m_providerButton; }
    QAbstractButton *advancedButton() const { return m_advancedButton; }
    QWidget *advancedContent() const { return m_advancedContent; }
    QLabel *failureLabel() const { return m_failure; }
    // The control of the row labelled `label` in the sections shown now, or null.
    QWidget *control(const QString &label) const;
    // The row (label and control) labelled `label`, or null.
    QWidget *row(const QString &label) const;
    // The labels of the visible rows and lines, top to bottom; warnings and captions as their text.
    QStringList visibleLines() const;
    // Opens the provider menu (also from the keyboard: Space or Return on the provider button).
    void openProviderMenu();

private:
    void build();
    void refresh();
    void refreshProviderLabel();
    void rebuildBackendSections();
    void refreshBackendSections();
    void setAdvancedShown(bool animated);
    QWidget *fieldRow(const QString &label, QWidget *control, QWidget *parent);
    QWidget *warningLine(const QString &message, QWidget *parent);
    QWidget *captionLine(const QString &text, QWidget *parent);
    QLineEdit *textField(const QString &label, const QString &placeholder, QWidget *parent);

    AIProfileEditorModel *m_model;
    QPointer<Motion> m_motion;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    EditableNameField *m_name = nullptr;
    QPushButton *m_makeDefault = nullptr;
    QAbstractButton *m_delete = nullptr;
    QLabel *m_failure = nullptr;
    QWidget *m_profileSection = nullptr;
    QPushButton *m_providerButton = nullptr;
    std::optional<std::pair<bool, AIBackend>> m_providerShown;
    QWidget *m_modelRow = nullptr;
    QComboBox *m_modelPicker = nullptr;
    QWidget *m_modelIDRow = nullptr;
    QLineEdit *m_modelID = nullptr;
    QWidget *m_apiSection = nullptr;
    QComboBox *m_baseURL = nullptr;
    QWidget *m_customURLRow = nullptr;
    QLineEdit *m_customURL = nullptr;
    QLineEdit *m_apiKeyEnv = nullptr;
    QLineEdit *m_apiKey = nullptr;
    QLabel *m_apiKeyOverlay = nullptr;
    QWidget *m_advancedBlock = nullptr;
    QAbstractButton *m_advancedButton = nullptr;
    QWidget *m_advancedContent = nullptr;
    QVariantAnimation *m_advancedAnimation = nullptr;
    QWidget *m_backendSections = nullptr;
    std::optional<AIBackend> m_sectionsBackend;
    QPlainTextEdit *m_systemPrompt = nullptr;
    // Rows by label (the backend sections' rows are rebuilt with them).
    QHash<QString, QPointer<QWidget>> m_rows;
    QHash<QString, QPointer<QWidget>> m_controls;
    // The backend sections' refreshers, rebuilt with them.
    QList<std::function<void()>> m_sectionRefreshers;
};

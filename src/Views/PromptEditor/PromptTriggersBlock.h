#pragma once

#include "Models/Trigger.h"
#include "Views/Controls/ReturnKeyButton.h"

#include <QAbstractButton>
#include <QWidget>

class PromptTriggersModel;
class QVBoxLayout;
class ThemedLabel;

// One trigger that runs the prompt: its state symbol, name, "Enabled"/"Disabled" with its folder,
// and an arrow; the whole row opens the trigger.
class PromptTriggerRow : public ReturnKeyButton<QAbstractButton> {
    Q_OBJECT

public:
    explicit PromptTriggerRow(const Trigger &trigger, QWidget *parent = nullptr);

    const Trigger &trigger() const { return m_trigger; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Trigger m_trigger;
};

// "Triggers using this prompt" with their count, and one row per trigger, newest first. Hidden
// while no trigger uses the prompt; not drawn as a card.
class PromptTriggersBlock : public QWidget {
    Q_OBJECT

public:
    explicit PromptTriggersBlock(PromptTriggersModel &model, QWidget *parent = nullptr);

    QList<PromptTriggerRow *> rows() const;
    QString countText() const;

private:
    void rebuild();

    PromptTriggersModel &m_model;
    QWidget *m_count;
    QVBoxLayout *m_rows;
};

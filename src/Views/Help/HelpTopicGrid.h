#pragma once

#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Help/HelpTopic.h"

#include <QAbstractButton>
#include <QWidget>

class CardGridLayout;

// One topic button: the title on one line in callout, semibold and white on the accent colour
// when selected, else on a faint secondary fill with a faint border; radius 7.
class HelpTopicChip : public ReturnKeyButton<QAbstractButton> {
    Q_OBJECT

public:
    HelpTopicChip(HelpTopic topic, QWidget *parent = nullptr);

    HelpTopic topic() const { return m_topic; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    HelpTopic m_topic;
    bool m_selected = false;
};

// The grid of the eleven topic chips: columns of 116 (or the widest title's chip) to 180 as the
// width allows, 6 apart, centred.
// One container for assistive technology, "Help topic", whose value is the selected title. Tab
// enters it at one chip; the arrow keys move among the chips and Space or Enter shows a topic.
class HelpTopicGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumColumnWidth = 116;
    static constexpr int maximumColumnWidth = 180;
    static constexpr int spacing = 6;

    explicit HelpTopicGrid(QWidget *parent = nullptr);

    void setSelectedTopic(HelpTopic topic);
    HelpTopicChip *chip(HelpTopic topic) const;
    QList<HelpTopicChip *> chips() const { return m_chips; }
    int columnCount() const;

Q_SIGNALS:
    void topicClicked(HelpTopic topic);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The one chip Tab stops at.
    void makeTabStop(HelpTopicChip *chip);

    CardGridLayout *m_layout;
    QList<HelpTopicChip *> m_chips;
};

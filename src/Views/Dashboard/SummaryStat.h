#pragma once

#include "Views/Dashboard/DashboardStats.h"

#include <QWidget>

class ElidedLabel;

// A figure over its label, centred, taking the full width: the value in 22 bold in the stat's
// colour, the label in 13 medium secondary text, 3 apart; neither has a line limit.
class SummaryStat : public QWidget {
    Q_OBJECT

public:
    explicit SummaryStat(QWidget *parent = nullptr);

    void setStat(const QString &value, const QString &label, NamedColor color);
    QString value() const;
    QString label() const;
    NamedColor color() const { return m_color; }

private:
    ElidedLabel *m_value = nullptr;
    ElidedLabel *m_label = nullptr;
    NamedColor m_color = NamedColor::indigo;
};

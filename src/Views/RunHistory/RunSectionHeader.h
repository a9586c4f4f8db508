#pragma once

#include <QWidget>

// A card's title over its subtitle (always two lines, also for an empty subtitle), pushing what
// follows it to the trailing edge.
class RunSectionHeader : public QWidget {
    Q_OBJECT

public:
    RunSectionHeader(const QString &title, const QString &subtitle, QWidget *parent = nullptr);
};

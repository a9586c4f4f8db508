#pragma once

#include <QWidget>

// The frame of a code in its token ("{{PROMPT:…}}", "{{SNIPPET:…}}"): a rounded rectangle
// (radius 6) of the secondary colour at 0.08, painted each time from the scheme.
class CodeFrame final : public QWidget {
public:
    explicit CodeFrame(QWidget *parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *event) override;
};

#pragma once

#include "Views/Controls/ReturnKeyButton.h"

#include <QAbstractButton>

// A small button of the command bar: a symbol and a title in the bar's accent colour, on its
// button fill (or bare, as a link), drawn faint while disabled; the help text is its tooltip. An
// "&" in the title marks its Alt mnemonic.
class CommandBarActionButton : public ReturnKeyButton<QAbstractButton> {
    Q_OBJECT

public:
    enum class Look { filled, link };

    CommandBarActionButton(const QString &title, const QString &symbolName, Look look = Look::filled,
                           QWidget *parent = nullptr);

    QString symbolName() const { return m_symbolName; }
    void setHelp(const QString &help);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString shownTitle() const;

    QString m_symbolName;
    Look m_look;
};

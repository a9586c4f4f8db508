#pragma once

#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Help/HelpContent.h"
#include "Views/Style/Theme.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

// The blocks every help page is built from. Texts are plain (braces, "<" and "&" show as typed)
// and wrap, except where a block says otherwise; colours are asked from the theme while painting.

// A plain-text label in a text style and semantic colour.
QLabel *helpText(const QString &text, TextStyle style, ThemeColor color = ThemeColor::label,
                 std::optional<QFont::Weight> weight = std::nullopt, bool wrap = true,
                 QWidget *parent = nullptr);

// The framed card a section's content sits in: padding 14, spacing 12, window background, radius 8
// and a separator-coloured border. The overview's cards use 24 and 18.
class HelpCard : public QWidget {
    Q_OBJECT

public:
    explicit HelpCard(QWidget *parent = nullptr, int padding = 14, int spacing = 12);

    QVBoxLayout *contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
};

// The title and subtitle every page begins with.
class HelpPageHeader : public QWidget {
    Q_OBJECT

public:
    HelpPageHeader(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    QString title() const { return m_title; }

private:
    QString m_title;
};

// A titled section whose content sits in a HelpCard.
class HelpSection : public QWidget {
    Q_OBJECT

public:
    explicit HelpSection(const QString &title, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    HelpCard *card() const { return m_card; }

private:
    QString m_title;
    HelpCard *m_card;
};

// One "-" row per item, in order.
class HelpBulletList : public QWidget {
    Q_OBJECT

public:
    explicit HelpBulletList(const QStringList &items, QWidget *parent = nullptr);
};

// Terms in a column at least 170 wide, and wide enough for the table's widest word, beside their
// details, a divider between rows and none after the last. A term of several words wraps between
// them; a token ("{{VAR:output-file-extension}}") never breaks inside.
class HelpTermTable : public QWidget {
    Q_OBJECT

public:
    static constexpr int termColumnWidth = 170;
    static constexpr int termSpacing = 14;

    explicit HelpTermTable(const QList<HelpReferenceRow> &rows, QWidget *parent = nullptr);

    // The line of each row, in order.
    QList<QWidget *> lines() const { return m_lines; }

private:
    QList<QWidget *> m_lines;
};

// A token example: monospaced, selectable with the mouse and the keyboard, on a faint rounded
// fill. Its note is a sibling in the card (addHelpTokenExample).
class HelpTokenExample : public QWidget {
    Q_OBJECT

public:
    explicit HelpTokenExample(const QString &example, QWidget *parent = nullptr);

    QLabel *label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label;
};
void addHelpTokenExample(HelpCard &card, const QString &example, const QString &note);

// The section for one block of page data.
HelpSection *helpSection(const HelpSectionContent &content, QWidget *parent = nullptr);

// A text button: filled in the accent colour with white text when prominent, else bordered on the
// control background. A text with "&x" gives it a mnemonic.
class HelpActionButton : public ReturnKeyButton<QPushButton> {
    Q_OBJECT

public:
    explicit HelpActionButton(const QString &text, QWidget *parent = nullptr);

    bool isProminent() const { return m_prominent; }
    void setProminent(bool prominent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_prominent = true;
};

// A link that opens a web page: accent-coloured text, reached with Tab, with a mnemonic.
class HelpLinkButton : public ReturnKeyButton<QAbstractButton> {
    Q_OBJECT

public:
    explicit HelpLinkButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

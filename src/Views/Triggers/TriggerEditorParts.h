#pragma once

#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Style/Theme.h"

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The small pieces the trigger editor is built from, so every section and row looks the same.
// They paint from Theme while painting and restyle nothing on a palette change.
namespace TriggerEditorParts {

// A section's card: 16 px of padding on a rounded (8 px) fill, outlined at 18 % of the secondary
// colour. `inner` draws the lighter box that holds the folder row.
class Card : public QWidget {
    Q_OBJECT

public:
    explicit Card(QWidget *parent = nullptr, bool inner = false);
    QVBoxLayout *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_content = nullptr;
    bool m_inner = false;
};

// The round accent badge with a section's number, 26 px.
class NumberBadge : public QWidget {
    Q_OBJECT

public:
    static constexpr int side = 26;
    NumberBadge(int number, QWidget *parent = nullptr);
    int number() const { return m_number; }
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_number;
};

// Title in headline size above a secondary subtitle in `subtitleStyle`; both wrap.
QVBoxLayout *titleStack(const QString &title, const QString &subtitle, TextStyle subtitleStyle,
                        QWidget *parent);
// The badge, the title stack with the subtitle in subheadline size, and flexible space, top-aligned.
QHBoxLayout *numberedSectionHeader(int number, const QString &title, const QString &subtitle,
                                   QWidget *parent);
// A switch named by `title` for assistive technology, then the texts (caption subtitle).
QHBoxLayout *switchRow(QAbstractButton *toggle, const QString &title, const QString &subtitle,
                       QWidget *parent);
// The symbol and title in a 150 px label column, then `content` in the rest of the row.
static constexpr int labelColumnWidth = 150;
QHBoxLayout *labeledSettingRow(const QString &title, const QString &symbol, QWidget *content,
                               QWidget *parent);

// The red "trash" capsule of the header's delete button and the prompt rows' remove buttons.
class TrashButton final : public ReturnKeyButton<QPushButton> {
    Q_OBJECT

public:
    explicit TrashButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The header's 104 × 28 enable / pause button: "bolt.fill" "Enabled" in the accent colour, or
// "bolt.slash" "Paused" in the secondary colour.
class EnableButton final : public ReturnKeyButton<QPushButton> {
    Q_OBJECT

public:
    explicit EnableButton(QWidget *parent = nullptr);
    void setEnabledState(bool enabled);
    bool enabledState() const { return m_enabledState; }
    QString symbolName() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_enabledState = true;
};

// The header's status chip: a dot and "Enabled" in green, or "Paused" in the secondary colour.
class StatusChip final : public QWidget {
    Q_OBJECT

public:
    explicit StatusChip(QWidget *parent = nullptr);
    void setEnabledState(bool enabled);
    QString text() const;
    ThemeColor colorRole() const { return m_enabledState ? ThemeColor::green : ThemeColor::secondaryLabel; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_enabledState = true;
};

// A selection chip: text and symbol, a border of 1.5 px under increased contrast (1 px otherwise),
// and a check-mark badge at the top-trailing corner only while selected with
// differentiate-without-colour on. An event chip is filled with the accent colour when selected
// (white text and badge); a file-type chip is tinted (accent at 8 %, accent text, border and badge)
// and draws its symbol in its category's colour in both states. Space, Return and Enter toggle it;
// its accessible value is "Selected" while selected.
class SelectionChip final : public ReturnKeyButton<QAbstractButton> {
    Q_OBJECT

public:
    enum class Look { event, fileType };

    SelectionChip(const QString &text, const QString &symbol, Theme *theme, QWidget *parent = nullptr,
                  Look look = Look::event, ThemeColor symbolTint = ThemeColor::accent);
    void setSelectedState(bool selected);
    bool selectedState() const { return m_selected; }
    // What it draws now, for tests.
    bool showsBadge() const;
    qreal borderWidth() const;
    QColor borderColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The symbol, text and badge of a file-type chip, inside the box paintEvent drew.
    void paintFileTypeContent(QPainter &painter);

    QString m_symbol;
    QPointer<Theme> m_theme;
    Look m_look;
    ThemeColor m_symbolTint;
    bool m_selected = false;
};

// A rounded (8 px) box in `fill` at `fillOpacity`, outlined in `border` at `borderOpacity`.
class RoundedBox final : public QWidget {
    Q_OBJECT

public:
    RoundedBox(ThemeColor fill, qreal fillOpacity, ThemeColor border, qreal borderOpacity, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemeColor m_fill;
    qreal m_fillOpacity;
    ThemeColor m_border;
    qreal m_borderOpacity;
};

} // namespace TriggerEditorParts

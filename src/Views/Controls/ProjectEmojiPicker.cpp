/*
 * Shows a project's emoji on a tinted tile and takes a new one through a tiny line edit inside the
 * button. A click empties and focuses that field and opens the grid; a grid pick is inserted into
 * the field, so picks and typing both reach `receivePick` through `textEdited`. That method stores
 * and announces the reduced text, then leaves `finishPick` to run from the event loop.
 * `m_openedByKeyboard` carries the way of opening across these steps and decides where the focus
 * ends up.
 */
#include "Views/Controls/ProjectEmojiPicker.h"

#include "Utilities/UnicodeText.h"
#include "Views/Controls/EmojiGridPopup.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/PromptAppearance.h"
#include "Views/Style/Theme.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <cmath>

QString ProjectEmojiPicker::shownText(const QString &text, const QString &fallback)
{
    // Trimming comes first, so that a trailing space is not taken for the last character: "ab "
    // gives "b". Blank text has no last character and gives the fallback.
    return UnicodeText::lastCharacter(UnicodeText::trimmed(text)).value_or(fallback);
}

ProjectEmojiPicker::ProjectEmojiPicker(const QString &emoji, PromptColorToken colorToken, qreal size,
                                       QWidget *parent)
    : ReturnKeyButton(parent), m_emoji(emoji), m_colorToken(colorToken), m_size(size)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("Change project emoji"));
    Accessibility::setLabel(this, QStringLiteral("Project emoji"));

    // Almost invisible, as the input target of the grid and of typing.
    m_captureField = new QLineEdit(this);
    m_captureField->setObjectName(QStringLiteral("emojiCaptureField"));
    m_captureField->setFrame(false);
    // `ClickFocus` keeps the field out of the Tab order, where the button itself is the stop.
    m_captureField->setFocusPolicy(Qt::ClickFocus);
    m_captureField->setToolTip(QStringLiteral("Click to change emoji"));
    m_captureField->setGeometry(0, 0, 1, 1);
    m_captureField->setFont(Theme::font(1, QFont::Normal));
    QPalette transparent = m_captureField->palette();
    for (const auto role : {QPalette::Text, QPalette::Base, QPalette::Highlight, QPalette::HighlightedText})
        transparent.setColor(role, Qt::transparent);
    m_captureField->setPalette(transparent);
    Accessibility::setHidden(m_captureField);
    // `textEdited` stays silent for `setText` and `clear`, so the corrections made in
    // `receivePick` and `finishPick` do not start another pick.
    connect(m_captureField, &QLineEdit::textEdited, this, &ProjectEmojiPicker::receivePick);

    connect(this, &QAbstractButton::clicked, this, &ProjectEmojiPicker::openGrid);
    refreshAccessibility();
}

void ProjectEmojiPicker::setEmoji(const QString &emoji)
{
    if (emoji == m_emoji)
        return;
    m_emoji = emoji;
    refreshAccessibility();
    update();
}

void ProjectEmojiPicker::setColorToken(PromptColorToken token)
{
    m_colorToken = token;
    update();
}

void ProjectEmojiPicker::refreshAccessibility()
{
    // The raw text: only an empty one reads as the default folder.
    Accessibility::setValue(this, m_emoji.isEmpty() ? QStringLiteral("Default folder") : m_emoji);
}

QSize ProjectEmojiPicker::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void ProjectEmojiPicker::mousePressEvent(QMouseEvent *event)
{
    // Noted before the base class handles the press, as is the keyboard case below, so the flag is
    // already right when a click follows.
    m_openedByKeyboard = false;
    QAbstractButton::mousePressEvent(event);
}

void ProjectEmojiPicker::keyPressEvent(QKeyEvent *event)
{
    m_openedByKeyboard = true;
    ReturnKeyButton::keyPressEvent(event);
}

void ProjectEmojiPicker::openGrid()
{
    // Starts each pick from an empty field. This also happens when the grid is already open, in
    // which case only the focus moves back to the field.
    m_captureField->clear();
    m_captureField->setFocus(Qt::OtherFocusReason);
    if (m_grid)
        return;
    auto *grid = new EmojiGridPopup(this);
    grid->setAttribute(Qt::WA_DeleteOnClose);
    m_grid = grid;
    // The grid puts its pick into the capture field, as typing would.
    connect(grid, &EmojiGridPopup::picked, this, [this, grid](const QString &emoji) {
        // The grid is closed but deleted later, so `emoji` can still be read on the next line.
        // `insert` counts as an edit, unlike `setText`, and so triggers `receivePick`.
        grid->close();
        m_captureField->insert(emoji);
    });
    grid->adjustSize();
    QPoint origin = mapToGlobal(QPoint(width() / 2 - grid->width() / 2, height() + 4));
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // On a screen spanning 0 to 1279, a grid 300 wide that would start at 1100 is moved back
        // to 979.
        origin.setX(qBound(area.left(), origin.x(), qMax(area.left(), area.right() - grid->width())));
    }
    grid->move(origin);
    grid->show();
}

void ProjectEmojiPicker::receivePick(const QString &fieldText)
{
    // The field may hold more than one character after typing or pasting; "xy" is stored as "y".
    // Input of spaces alone stores the fallback emoji.
    const QString shown = shownText(fieldText);
    if (m_captureField->text() != shown)
        m_captureField->setText(shown);
    m_emoji = shown;
    refreshAccessibility();
    update();
    // Sent even when the same emoji is picked again, whereas `setEmoji` ignores an equal value.
    Q_EMIT emojiPicked(shown);
    // After the input event is handled: empty the field and leave it.
    QTimer::singleShot(0, this, &ProjectEmojiPicker::finishPick);
}

void ProjectEmojiPicker::finishPick()
{
    m_captureField->clear();
    m_captureField->clearFocus();
    // Only a keyboard user gets the focus back on the button, to go on from there; after a mouse
    // click it is just dropped from the field.
    if (m_openedByKeyboard)
        setFocus(Qt::OtherFocusReason);
}

void ProjectEmojiPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    QColor background = color(m_colorToken);
    background.setAlphaF(0.16f);
    QColor border = Theme::colorFor(this, ThemeColor::separator);
    border.setAlphaF(0.24f);
    qreal borderWidth = 1;
    if (hasFocus()) {
        border = Theme::colorFor(this, ThemeColor::accent);
        borderWidth = qMax<qreal>(borderWidth, 1);
    }
    painter.fillPath(continuousRoundedRect(tile, cornerRadius()), background);
    // A stroke is centred on its path, so moving the path in by half the width keeps the border
    // inside the tile. For a tile of 40 the radius goes from 11.2 to 10.7, which keeps the corners
    // parallel.
    const qreal inset = borderWidth / 2;
    painter.strokePath(
        continuousRoundedRect(tile.adjusted(inset, inset, -inset, -inset), cornerRadius() - inset),
        QPen(border, borderWidth));
    painter.setFont(emojiFont(fontSize()));
    painter.setPen(Theme::colorFor(this, ThemeColor::label));
    // Draws the reduced form, since `m_emoji` may hold untrimmed or longer text given through
    // `setEmoji`.
    painter.drawText(tile, Qt::AlignCenter, shownText());
}

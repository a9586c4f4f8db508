/*
 * Shows a popup grid of emoji buttons, eight to a row, and reports a click on one through
 * picked(). Cells are stored in reading order, so a position in m_cells gives both row and column,
 * and the arrow keys are plain arithmetic on it. A cell turns arrow keys down, which sends them up
 * to the popup, where keyPressEvent() moves the focus.
 */
#include "Views/Controls/EmojiGridPopup.h"

#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/PromptAppearance.h"
#include "Views/Style/Theme.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>

namespace {

class EmojiCell final : public ReturnKeyButton<QAbstractButton> {
public:
    EmojiCell(const QString &emoji, QWidget *parent) : ReturnKeyButton(parent)
    {
        setText(emoji);
        setFocusPolicy(Qt::StrongFocus);
        // Repaints the cell when the mouse enters or leaves; the highlight in paintEvent() depends
        // on it.
        setAttribute(Qt::WA_Hover);
        Accessibility::setLabel(this, emoji);
    }

    QSize sizeHint() const override { return {34, 34}; }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // The grid moves focus in two dimensions.
        if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down || event->key() == Qt::Key_Left ||
            event->key() == Qt::Key_Right) {
            // An ignored key event goes on to the parent. QAbstractButton would otherwise handle
            // the arrows itself.
            event->ignore();
            return;
        }
        ReturnKeyButton::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus()) {
            QColor highlight = Theme::colorFor(this, ThemeColor::accent);
            // Focus wins over hover, so the keyboard's cell stands out from one merely under the
            // mouse.
            highlight.setAlphaF(hasFocus() ? 0.22f : 0.12f);
            painter.fillPath(continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7), highlight);
        }
        painter.setFont(emojiFont(21));
        painter.setPen(Theme::colorFor(this, ThemeColor::label));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

EmojiGridPopup::EmojiGridPopup(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    // The press outside that closes the popup is not passed on, so it cannot also click the
    // control below it.
    setAttribute(Qt::WA_NoMouseReplay);
    setFrameShape(QFrame::StyledPanel);
    setObjectName(QStringLiteral("emojiGrid"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setSpacing(2);
    const QStringList &all = emoji();
    for (int i = 0; i < all.size(); ++i) {
        auto *cell = new EmojiCell(all.at(i), this);
        connect(cell, &QAbstractButton::clicked, this, [this, text = all.at(i)] { Q_EMIT picked(text); });
        // Example: index 10 lands in row 1, column 2.
        grid->addWidget(cell, i / columns, i % columns);
        m_cells.append(cell);
    }
}

const QStringList &EmojiGridPopup::emoji()
{
    // Built once, on first use. Splitting at spaces keeps an emoji made of several code points
    // whole, so each row of the literal has to end with a space.
    static const QStringList list = QString::fromUtf8("📁 📂 🗂️ 📝 📚 📖 📓 📒 "
                                                      "✨ 💡 🚀 🎯 🎉 ⭐ 🔥 ⚡ "
                                                      "🧠 🤖 💬 🗣️ 📣 ✉️ 📮 🔔 "
                                                      "🔍 🔧 🛠️ ⚙️ 🧪 🧩 🔬 📐 "
                                                      "📊 📈 💼 🗓️ ⏰ ✅ 📌 🏷️ "
                                                      "🎨 🖌️ 📷 🎬 🎵 🎧 🖥️ 💻 "
                                                      "🌍 🌱 🌞 🌙 ☕ 🍀 🐝 🦊 "
                                                      "❤️ 💙 💚 💛 🧡 💜 🖤 🤍")
                                        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return list;
}

void EmojiGridPopup::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // Gives the arrow keys a cell to start from each time the popup opens.
    if (!m_cells.isEmpty())
        m_cells.first()->setFocus(Qt::PopupFocusReason);
}

void EmojiGridPopup::keyPressEvent(QKeyEvent *event)
{
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        step = -1;
        break;
    case Qt::Key_Right:
        step = 1;
        break;
    case Qt::Key_Up:
        step = -columns;
        break;
    case Qt::Key_Down:
        step = columns;
        break;
    default:
        QFrame::keyPressEvent(event);
        return;
    }
    const auto current = m_cells.indexOf(qobject_cast<QAbstractButton *>(focusWidget()));
    // With no cell focused, indexOf() gives -1 and any arrow goes to the first cell.
    const auto next = current < 0 ? 0 : current + step;
    // A step off the grid is dropped: Up from 3 would be -5. Right from 7 gives 8, the start of
    // the next row.
    if (next >= 0 && next < m_cells.size())
        m_cells.at(next)->setFocus(Qt::TabFocusReason);
}

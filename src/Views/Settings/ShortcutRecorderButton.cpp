#include "Views/Settings/ShortcutRecorderButton.h"

#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <QKeyEvent>

ShortcutRecorderButton::ShortcutRecorderButton(GlobalHotKey *hotKeys, std::function<void()> beep,
                                               QWidget *parent)
    : ReturnKeyButton(parent), m_recorder(hotKeys, std::move(beep))
{
    QFont font = Theme::monospacedFont(12);
    font.setWeight(QFont::Medium);
    setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    // As wide as its text needs (sizeHint), never stretched by a wider caption under it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAutoDefault(false);
    setObjectName(QStringLiteral("ShortcutRecorder"));

    connect(this, &QPushButton::clicked, this, [this] {
        m_recorder.beginRecording();
        if (m_recorder.isRecording())
            setFocus(Qt::OtherFocusReason);
    });
    connect(&m_recorder, &ShortcutRecorder::displayChanged, this, &ShortcutRecorderButton::refreshDisplay);
    connect(&m_recorder, &ShortcutRecorder::recorded, this, &ShortcutRecorderButton::recorded);
    refreshDisplay();
}

void ShortcutRecorderButton::setActionTitle(const QString &title)
{
    m_actionTitle = title;
    refreshDisplay();
}

void ShortcutRecorderButton::setNotice(const QString &notice)
{
    if (notice == m_notice)
        return;
    m_notice = notice;
    refreshDisplay();
}

QSize ShortcutRecorderButton::sizeHint() const
{
    // Wide enough for the text shown with room on both sides, never below the frame the row gives it.
    const QSize base = QPushButton::sizeHint();
    const int textWidth =
        fontMetrics().horizontalAdvance(text().replace(QStringLiteral("&&"), QStringLiteral("&")));
    return {std::max({base.width(), textWidth + 24, minimumFrame.width()}),
            std::max(base.height(), minimumFrame.height())};
}

namespace {

bool leavesRecording(const QKeyEvent &key)
{
    const Qt::KeyboardModifiers held = key.modifiers() & ~Qt::KeypadModifier;
    switch (key.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return (held & ~Qt::ShiftModifier) == Qt::NoModifier;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return held == Qt::NoModifier;
    default:
        return false;
    }
}

} // namespace

bool ShortcutRecorderButton::event(QEvent *event)
{
    if (m_recorder.isRecording()) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // The window's shortcuts and mnemonics stand aside; the press comes here.
            event->accept();
            return true;
        case QEvent::KeyPress: {
            // Taken here, before QWidget turns Tab and Backtab into a focus move; but plain Tab,
            // Backtab and the arrows leave, as from any other control (no global shortcut is
            // made of them), and leaving ends the recording.
            auto *key = static_cast<QKeyEvent *>(event);
            if (leavesRecording(*key)) {
                m_recorder.cancel();
                return ReturnKeyButton::event(event);
            }
            m_recorder.handleKey(key->key(), key->modifiers(), key->nativeVirtualKey());
            return true;
        }
        case QEvent::KeyRelease:
            return true;
        default:
            break;
        }
    }
    return ReturnKeyButton::event(event);
}

void ShortcutRecorderButton::focusOutEvent(QFocusEvent *event)
{
    m_recorder.cancel();
    ReturnKeyButton::focusOutEvent(event);
}

void ShortcutRecorderButton::refreshDisplay()
{
    const ShortcutRecorderDisplay display = m_recorder.display();
    // A recorded "&" is a key, not a mnemonic.
    setText(QString(display.title).replace(u'&', QStringLiteral("&&")));
    setToolTip(display.toolTip);
    // A button's value does not reach a reader over AT-SPI: the shortcut shown is part of the name.
    const QString what = m_actionTitle.isEmpty()
                             ? display.accessibleLabel
                             : QStringLiteral("%1 for %2").arg(display.accessibleLabel, m_actionTitle);
    Accessibility::setLabel(this, what + QStringLiteral(": ") + display.accessibleValue);
    Accessibility::setValue(this, display.accessibleValue);
    Accessibility::setHint(this, m_notice.isEmpty()
                                     ? display.accessibleHelp
                                     : m_notice + QStringLiteral(". ") + display.accessibleHelp);
    updateGeometry();
}

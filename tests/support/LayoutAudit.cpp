/*
 * Walks the widget tree under a root and compares the geometry that layout gave each widget with
 * the room its text needs or its siblings take. The text checks share textOf() to read a widget's
 * text, and all three checks use describe() to name widgets in their findings. Nothing is painted
 * or changed, so the result holds for the sizes at the time of the call and the layout must be
 * done before it.
 */
#include "support/LayoutAudit.h"

#include "Views/Controls/ElidedLabel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRegion>
#include <QTextDocument>

namespace {

// Builds names such as QLabel#title "Save as". The object name and the text are left out when
// empty, and the text stops after 60 characters.
QString describe(const QWidget &widget, const QString &text)
{
    QString name = QString::fromLatin1(widget.metaObject()->className());
    if (!widget.objectName().isEmpty())
        name += u'#' + widget.objectName();
    if (!text.isEmpty())
        name += QStringLiteral(" \"") + text.left(60) + u'"';
    return name;
}

// Empty for any other kind of widget, which makes clippedTexts() pass over it.
QString textOf(const QWidget &widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(&widget))
        return label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(&widget))
        return button->text();
    if (const auto *elided = qobject_cast<const ElidedLabel *>(&widget))
        return elided->text();
    return {};
}

// The width of `widget` its ancestors leave to be seen, up to `root`.
int visibleWidth(const QWidget &widget, const QWidget &root)
{
    // Everything is kept in the widget's own coordinates. For a widget 50 wide at x 80 in a parent
    // 100 wide, the offset is 80, the parent's rectangle spans -80 to 19, and 20 pixels stay
    // visible. The root's rectangle is the last one applied.
    QRect shown = widget.rect();
    QPoint offset;
    const QWidget *child = &widget;
    for (const QWidget *parent = widget.parentWidget(); parent && child != &root;
         child = parent, parent = parent->parentWidget()) {
        offset += child->pos();
        shown &= parent->rect().translated(-offset);
    }
    // Also 0 when the widget is cut away only vertically, since an empty intersection has no
    // width.
    return shown.width();
}

// Whether the text of a label is laid out on one line, as a plain text cut at its width would be.
bool oneLine(const QLabel &label)
{
    // A pixmap, rich text or a line break makes the size hint something other than the width of
    // one line, so such labels are not measured by it.
    return !label.wordWrap() && !label.text().contains(u'\n') && label.pixmap().isNull() &&
           !(label.textFormat() == Qt::RichText ||
             (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text())));
}

} // namespace

namespace LayoutAudit {

QStringList clippedTexts(const QWidget &root)
{
    QStringList findings;
    for (const QWidget *widget : root.findChildren<QWidget *>()) {
        // isVisibleTo() asks whether the widget would show if the root did, so the root itself
        // need not be on screen. Child windows have their own place on the screen and are not
        // bounded by the root.
        if (!widget->isVisibleTo(&root) || widget->isWindow() || widget->width() <= 0)
            continue;
        const QString text = textOf(*widget);
        if (text.trimmed().isEmpty())
            continue;
        const int shown = visibleWidth(*widget, root);
        if (shown <= 0)
            continue; // scrolled out of view as a whole
        if (const auto *elided = qobject_cast<const ElidedLabel *>(widget)) {
            // It cuts with an ellipsis; cut, it owes the whole text as a tooltip.
            if (elided->isTruncated(widget->width()) && elided->toolTip().isEmpty() &&
                (!widget->parentWidget() || widget->parentWidget()->toolTip().isEmpty()))
                findings.append(describe(*widget, text) +
                                QStringLiteral(" is cut without its text as a tooltip"));
            // The label elides for its own width. When an ancestor cuts it further, the ellipsis
            // itself can be hidden, so this is a finding even if the label has a tooltip.
            if (shown < widget->width())
                findings.append(describe(*widget, text) + QStringLiteral(" is cut at its ancestor's edge (") +
                                QString::number(shown) + QStringLiteral(" of ") +
                                QString::number(widget->width()) + QStringLiteral(" px)"));
            // Wrapped, it owes the height of its lines; fewer lines than it paints are cut off.
            if (widget->hasHeightForWidth() && widget->heightForWidth(widget->width()) > widget->height())
                findings.append(describe(*widget, text) + QStringLiteral(" needs ") +
                                QString::number(widget->heightForWidth(widget->width())) +
                                QStringLiteral(" px of height, has ") + QString::number(widget->height()));
            continue;
        }
        // Text that wraps owes the height of its lines at its width.
        if (widget->hasHeightForWidth()) {
            // A height in pixels, not a number of lines.
            const int lines = widget->heightForWidth(widget->width());
            if (lines > widget->height())
                findings.append(describe(*widget, text) + QStringLiteral(" needs ") + QString::number(lines) +
                                QStringLiteral(" px of height, has ") + QString::number(widget->height()));
            continue;
        }
        // Null for a button, which goes on to the width check below.
        const auto *label = qobject_cast<const QLabel *>(widget);
        if (label && !oneLine(*label))
            continue;
        // With a hint of 120, a width of 150 and 90 pixels left visible, the finding says it needs
        // 120 px and has 90.
        const int needed = widget->sizeHint().width();
        const int room = std::min(widget->width(), shown);
        if (needed > room)
            findings.append(describe(*widget, text) + QStringLiteral(" needs ") + QString::number(needed) +
                            QStringLiteral(" px, has ") + QString::number(room));
    }
    return findings;
}

QStringList cutTexts(const QWidget &root)
{
    QList<const ElidedLabel *> labels;
    // findChildren() does not return the root, so it is added here, without the checks for
    // visibility and width that its descendants get.
    if (const auto *self = qobject_cast<const ElidedLabel *>(&root))
        labels.append(self);
    for (const ElidedLabel *label : root.findChildren<ElidedLabel *>())
        if (label->isVisibleTo(&root) && label->width() > 0)
            labels.append(label);
    QStringList findings;
    for (const ElidedLabel *label : labels)
        if (label->isTruncated(label->width()))
            findings.append(describe(*label, label->text()) + QStringLiteral(" is cut at ") +
                            QString::number(label->width()) + QStringLiteral(" px"));
    return findings;
}

QStringList overlappingSiblings(const QWidget &root)
{
    QStringList findings;
    // Every widget takes a turn as parent and only its direct children are compared. Widgets with
    // different parents are therefore not checked against each other.
    QList<const QWidget *> parents{&root};
    for (const QWidget *widget : root.findChildren<QWidget *>())
        parents.append(widget);
    for (const QWidget *parent : parents) {
        if (!parent->isVisibleTo(&root) && parent != &root)
            continue;
        QList<const QWidget *> shown;
        for (const QObject *object : parent->children()) {
            const auto *child = qobject_cast<const QWidget *>(object);
            // The focus ring is a layer that paints over its parent by design: it takes no room.
            if (child && child->isVisibleTo(&root) && !child->isWindow() && !child->geometry().isEmpty() &&
                child->objectName() != QLatin1String("focusRing"))
                shown.append(child);
        }
        // Starting j after i gives each pair once: three children are compared as 0-1, 0-2 and
        // 1-2. Rectangles that only touch do not intersect: one at x 0 with width 10 ends at pixel
        // 9, and its neighbour may start at 10.
        for (qsizetype i = 0; i < shown.size(); ++i)
            for (qsizetype j = i + 1; j < shown.size(); ++j)
                if (shown[i]->geometry().intersects(shown[j]->geometry()))
                    findings.append(describe(*shown[i], textOf(*shown[i])) + QStringLiteral(" overlaps ") +
                                    describe(*shown[j], textOf(*shown[j])));
    }
    return findings;
}

} // namespace LayoutAudit

#include "Views/Presenters/MessageBoxText.h"

#include <QLabel>
#include <QMessageBox>

void MessageBoxText::set(QMessageBox &box, const QString &text, const QString &informativeText)
{
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setInformativeText(informativeText);
    // QMessageBox's own labels, found by their long-standing names (one it dropped may not be gone
    // yet); both open links unless told not to.
    for (const char *name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        for (QLabel *label : box.findChildren<QLabel *>(QLatin1String(name))) {
            label->setTextFormat(Qt::PlainText);
            label->setOpenExternalLinks(false);
        }
    }
}

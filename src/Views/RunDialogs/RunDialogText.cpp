#include "Views/RunDialogs/RunDialogText.h"

#include "Views/Style/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace RunDialogText {

void addHeading(QVBoxLayout *layout, const QString &message, const QString &informative)
{
    auto *title = new QLabel(message);
    title->setObjectName(QStringLiteral("messageText"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(Theme::font(TextStyle::headline));
    layout->addWidget(title);

    // Names in the text are the user's own: plain text, wrapped within the dialog's width.
    auto *detail = new QLabel(informative);
    detail->setObjectName(QStringLiteral("informativeText"));
    detail->setTextFormat(Qt::PlainText);
    detail->setWordWrap(true);
    detail->setMaximumWidth(420);
    detail->setFont(Theme::font(TextStyle::body));
    layout->addWidget(detail);
}

} // namespace RunDialogText

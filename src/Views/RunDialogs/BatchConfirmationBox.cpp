#include "Views/RunDialogs/BatchConfirmationBox.h"

#include "Services/Execution/RunPrompter.h"
#include "Views/Presenters/MessageBoxText.h"
#include "Views/Style/Accessibility.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include <algorithm>

namespace {

constexpr int minimumWidth = 420;
// A frame's close, maximise and minimise buttons and its margins.
constexpr int titleBarButtonsWidth = 160;

} // namespace

namespace BatchConfirmationBox {

QMessageBox *create(qint64 count, QWidget *parent)
{
    auto *box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("batchConfirmation"));
    box->setIcon(QMessageBox::Warning);
    MessageBoxText::set(*box, RunPrompter::batchConfirmationMessage(count),
                        RunPrompter::batchConfirmationInformativeText());
    box->setWindowTitle(RunPrompter::batchConfirmationMessage(count));
    Accessibility::setLabel(box, RunPrompter::batchConfirmationMessage(count));
    Accessibility::setHint(box, RunPrompter::batchConfirmationInformativeText());
    auto *proceed = box->addButton(RunPrompter::batchConfirmationContinueButton(), QMessageBox::AcceptRole);
    proceed->setObjectName(QStringLiteral("continueButton"));
    auto *cancel = box->addButton(RunPrompter::batchConfirmationCancelButton(), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    box->setDefaultButton(proceed);
    box->setEscapeButton(cancel);
    // The box sizes itself to its texts alone, and a window manager cuts the title (the message
    // itself) short in a frame that narrow: wide enough for the title beside the frame's buttons.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
        const int width = std::max(minimumWidth, box->fontMetrics().horizontalAdvance(box->windowTitle()) +
                                                     titleBarButtonsWidth);
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(),
                      0, 1, grid->columnCount());
    }
    return box;
}

QPushButton *continueButton(const QMessageBox &box)
{
    return box.findChild<QPushButton *>(QStringLiteral("continueButton"));
}

} // namespace BatchConfirmationBox

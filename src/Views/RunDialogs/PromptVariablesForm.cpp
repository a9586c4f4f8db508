/*
 * Computes where each label and field goes, when Run is allowed and what the answer is, all
 * without touching a widget. Names and texts are matched by position, so callers must pass texts
 * in the order of the names.
 */
#include "Views/RunDialogs/PromptVariablesForm.h"

#include "Services/Execution/ExecutionService.h"
#include "Utilities/UnicodeText.h"

#include <algorithm>

PromptVariablesForm::PromptVariablesForm(QStringList names, QString promptName)
    : m_names(std::move(names)), m_promptName(std::move(promptName))
{
}

QString PromptVariablesForm::informativeText() const
{
    return QStringLiteral("Set values for \"") + m_promptName + QStringLiteral("\" before it runs.");
}

int PromptVariablesForm::contentHeight() const
{
    const int count = int(m_names.size());
    // Spacing lies only between blocks: three names give 132 * 3 + 16 * 2 = 428. Zero is handled
    // apart because the formula would give -16.
    return count == 0 ? 0 : blockHeight * count + blockSpacing * (count - 1);
}

int PromptVariablesForm::visibleHeight() const
{
    return std::min(contentHeight(), maximumVisibleHeight);
}

QRect PromptVariablesForm::labelGeometry(int index) const
{
    return QRect(0, index * (blockHeight + blockSpacing), width, labelHeight);
}

QRect PromptVariablesForm::fieldGeometry(int index) const
{
    // For index 1 the block starts at 148 and the field at 148 + 18 + 6 = 172.
    return QRect(0, index * (blockHeight + blockSpacing) + labelHeight + labelToField, width, fieldHeight);
}

bool PromptVariablesForm::allowsRun(const QStringList &texts)
{
    return std::none_of(texts.begin(), texts.end(),
                        [](const QString &text) { return UnicodeText::trimmed(text).isEmpty(); });
}

std::optional<PromptVariablesForm::Values> PromptVariablesForm::answer(bool run, const QStringList &texts,
                                                                       bool openRunHistory,
                                                                       SettingsStore &defaults) const
{
    if (!run)
        return std::nullopt;
    ExecutionService::setOpenRunHistoryAfterRun(defaults, openRunHistory);
    Values values;
    // Missing texts become empty strings and surplus ones are ignored. If a name occurs twice, the
    // later text replaces the earlier one.
    for (qsizetype i = 0; i < m_names.size(); ++i)
        values.insert(m_names[i], i < texts.size() ? texts[i] : QString());
    return values;
}

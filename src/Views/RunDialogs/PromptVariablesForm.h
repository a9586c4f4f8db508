#pragma once

#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

class SettingsStore;

// The "Define Prompt Variables" question without its widgets: its texts, the place of every label
// and field, the rule that enables Run, and what an answer gives back. One block per variable, in
// the order given: a label, then a plain-text field below it.
class PromptVariablesForm {
public:
    using Values = QMap<QString, QString>;

    static constexpr int width = 420;
    static constexpr int labelHeight = 18;
    static constexpr int labelToField = 6;
    static constexpr int fieldHeight = 108;
    static constexpr int blockHeight = labelHeight + labelToField + fieldHeight;
    static constexpr int blockSpacing = 16;
    // The scroll area never grows beyond this; taller content scrolls.
    static constexpr int maximumVisibleHeight = 430;
    // Between the scroll area and the checkbox.
    static constexpr int checkboxSpacing = 12;
    static constexpr int fieldInset = 8;
    static constexpr int fieldFontPixelSize = 14;
    static constexpr int labelFontPixelSize = 11;

    PromptVariablesForm(QStringList names, QString promptName);

    const QStringList &names() const { return m_names; }
    const QString &promptName() const { return m_promptName; }

    static QString messageText() { return QStringLiteral("Define Prompt Variables"); }
    QString informativeText() const;
    static QString runButtonTitle() { return QStringLiteral("Run"); }
    static QString cancelButtonTitle() { return QStringLiteral("Cancel"); }
    static QString checkboxTitle() { return QStringLiteral("Open run history after running"); }
    static QString checkboxToolTip()
    {
        return QStringLiteral("When enabled, opens this run in Run History as soon as it starts.");
    }
    static QString placeholder(const QString &name) { return QStringLiteral("Add ") + name; }

    // Height of all blocks with the spacing between them.
    int contentHeight() const;
    // Height of the scroll area: the content's, at most maximumVisibleHeight.
    int visibleHeight() const;
    bool showsScrollBar() const { return contentHeight() > maximumVisibleHeight; }
    // In the content's coordinates, top left at 0, 0.
    QRect labelGeometry(int index) const;
    QRect fieldGeometry(int index) const;

    // Run is enabled while every text holds more than white space and line breaks (also when
    // there are none).
    static bool allowsRun(const QStringList &texts);

    // What the question gives: nothing when it was not answered with Run; otherwise the texts by
    // name exactly as typed, and the checkbox state is stored as the run-history preference. The
    // preference is written only here, so a cancelled question leaves it as it was.
    std::optional<Values> answer(bool run, const QStringList &texts, bool openRunHistory,
                                 SettingsStore &defaults) const;

private:
    QStringList m_names;
    QString m_promptName;
};

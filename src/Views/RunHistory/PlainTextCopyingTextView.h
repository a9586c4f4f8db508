#pragma once

#include "Views/RunHistory/CopyableTextContent.h"
#include "Views/Style/Theme.h"

#include <QTextEdit>

#include <functional>

// A read-only, selectable text view that puts only plain text on the clipboard (never the colours
// or fonts it shows) and reports the height of its laid-out text one event-loop turn after each
// change of its text or width, so a host can size it without feeding back into layout.
class PlainTextCopyingTextView : public QTextEdit {
    Q_OBJECT

public:
    explicit PlainTextCopyingTextView(QWidget *parent = nullptr);

    // The text with its colour runs (none: all in `role`).
    void setContent(const QString &text, const QList<CopyableTextContent::ColorRange> &colorRuns,
                    ThemeColor role = ThemeColor::label);
    void setOnHeightChange(std::function<void(double)> onHeightChange);

    // The laid-out text's height in pixels, rounded up.
    double measuredContentHeight() const;
    // The selection as plain text (paragraph separators as line feeds); none without a selection.
    std::optional<QString> selectedPlainText() const;
    // The colour of the character at `position` as shown now.
    QColor colorAt(int position) const;

protected:
    QMimeData *createMimeDataFromSelection() const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyColors();
    void scheduleHeightReport();

    QList<CopyableTextContent::ColorRange> m_colorRuns;
    ThemeColor m_role = ThemeColor::label;
    std::function<void(double)> m_onHeightChange;
    bool m_reportScheduled = false;
};

#pragma once

#include "Views/RunHistory/CopyableTextContent.h"
#include "Views/Style/Theme.h"

#include <QPlainTextEdit>

#include <functional>
#include <limits>
#include <memory>

// A read-only, selectable text view that puts only plain text on the clipboard (never the colours
// or fonts it shows) and reports the height of its laid-out text one event-loop turn after each
// change of its text or width, so a host can size it without feeding back into layout. The height
// is measured only up to the host's limit. The editor lays out only the paragraphs it shows, so a
// text of megabytes costs what its visible part costs; a line too long to lay out in one turn is
// shown as several paragraphs (see CopyableTextContent::shownLineBreaks), and its selection still
// copies as the one line it is.
class PlainTextCopyingTextView : public QPlainTextEdit {
    Q_OBJECT

public:
    // A document made for the view off its thread; deleted on the view's thread when dropped.
    using PreparedDocument = std::unique_ptr<QTextDocument, void (*)(QTextDocument *)>;

    explicit PlainTextCopyingTextView(QWidget *parent = nullptr);

    // The text with its colour runs (none: all in `role`).
    void setContent(const QString &text, const QList<CopyableTextContent::ColorRange> &colorRuns,
                    ThemeColor role = ThemeColor::label);
    // A document made by preparedDocument, shown in place of the current one (which it replaces
    // without a pass over its text on this thread).
    void setPreparedContent(PreparedDocument document,
                            const QList<CopyableTextContent::ColorRange> &colorRuns,
                            ThemeColor role = ThemeColor::label);
    // The document a view with `font` shows for `text`, made on any thread and handed to
    // `viewThread`; what setPreparedContent takes. Dropped unused, it is deleted on that thread.
    static PreparedDocument preparedDocument(const QString &text, const QFont &font, QThread *viewThread);

    // Reports the height with `limit` as the largest height that matters to the host.
    void setOnHeightChange(std::function<void(double)> onHeightChange,
                           double limit = std::numeric_limits<double>::infinity());

    // The laid-out text's height in pixels, rounded up; only the lines up to the limit are laid
    // out for it, so a longer text reports a height at or past the limit.
    double measuredContentHeight() const;
    // The characters of the text the selection spans, exactly as the text holds them (its "\r\n"
    // too, which the editor shows as one paragraph break); none without a selection.
    std::optional<QString> selectedPlainText() const;
    // The colour of the character at `position` of the text as shown now.
    QColor colorAt(int position) const;

protected:
    QMimeData *createMimeDataFromSelection() const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyColors();
    void estimateLineCounts();
    void scheduleHeightReport();
    void followLayout();

    QList<CopyableTextContent::ColorRange> m_colorRuns;
    ThemeColor m_role = ThemeColor::label;
    std::function<void(double)> m_onHeightChange;
    double m_heightLimit = std::numeric_limits<double>::infinity();
    bool m_reportScheduled = false;
};

#pragma once

#include "Utilities/PoolReturn.h"
#include "Views/RunHistory/CopyableTextContent.h"
#include "Views/RunHistory/PlainTextCopyingTextView.h"
#include "Views/RunHistory/RoundedSurface.h"

#include <QFont>
#include <QWidget>

#include <optional>

class AccessibilityAnnouncer;
class CopyFeedbackButton;
class Motion;
class QAbstractButton;
class QThreadPool;

// A titled, read-only text pane: an optional header (the title and a copy button) over a rounded
// box of selectable text whose height follows the text up to a limit. The content is prepared
// once per text (JSON found and pretty-printed, long previews cut); the copy button copies the
// full text (or its pretty JSON form) whatever the preview shows. A long text shows its first part
// and a "Show all" button under it; the whole is prepared and its document made on a pool, and
// the first part stays until it is ready.
class CopyableTextBlock : public QWidget {
    Q_OBJECT

public:
    struct Options {
        QString title;
        QFont font;
        std::optional<double> maxHeight;
        std::optional<int> maxRows;
        bool showHeader = true;
        RoundedSurface::Tint background;
        RoundedSurface::Tint border;
        CopyableTextContent::RenderMode renderMode = CopyableTextContent::RenderMode::plain;
        bool allowsPreviewTruncation = false;
        // Where "Show all" prepares the whole text; without one, it is prepared in place.
        QThreadPool *pool = nullptr;
    };

    static constexpr const char *rawResponseTitle = "Raw Response";

    CopyableTextBlock(const Options &options, const QString &text, AccessibilityAnnouncer &announcer,
                      const Motion *motion = nullptr, QWidget *parent = nullptr);
    // With content already prepared from a text under the same options.
    CopyableTextBlock(const Options &options, const CopyableTextContent::PreparedTextContent &content,
                      AccessibilityAnnouncer &announcer, const Motion *motion = nullptr,
                      QWidget *parent = nullptr);

    // A new text: prepared again; the measured height starts over.
    void setText(const QString &text);
    const CopyableTextContent::PreparedTextContent &content() const { return m_content; }
    double measuredTextHeight() const { return m_measuredTextHeight; }
    double visibleTextHeight() const;

    PlainTextCopyingTextView *textView() const { return m_textView; }
    CopyFeedbackButton *copyButton() const { return m_copyButton; }
    // Shown while the text's first part is.
    QAbstractButton *showAllButton() const { return m_showAllButton; }
    // The whole text in place of its first part, once it is prepared; a new text meanwhile wins.
    void showAll();

private:
    struct WholeText {
        CopyableTextContent::PreparedTextContent content;
        PlainTextCopyingTextView::PreparedDocument document;
    };

    void setContent(const CopyableTextContent::PreparedTextContent &content);
    void showWhole(WholeText whole);
    void contentShown();
    void setMeasuredTextHeight(double height);
    void applyHeight();

    Options m_options;
    CopyableTextContent::PreparedTextContent m_content;
    double m_measuredTextHeight = 0;
    double m_lineHeight = 0;
    PlainTextCopyingTextView *m_textView = nullptr;
    CopyFeedbackButton *m_copyButton = nullptr;
    QAbstractButton *m_showAllButton = nullptr;
    // Counts the texts shown: a whole text prepared for an earlier one is dropped.
    quint64 m_contentVersion = 0;
    bool m_preparingWhole = false;
    // Last: gone first, so that no prepared text or copy arrives during destruction.
    PoolReturn m_preparation{this};
    PoolReturn m_copyPreparation{this};
};

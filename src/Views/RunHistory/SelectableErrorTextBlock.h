#pragma once

#include "Utilities/PoolReturn.h"

#include <QFont>
#include <QWidget>

class PlainTextCopyingTextView;
class QThreadPool;

// A run's error: "Error" over the selectable text in red, in a box between one and eight lines
// high (estimated at 92 characters a line until the text reports its height); longer text scrolls.
// A long text (a tool's whole stderr) shows its first part at once while its document is made on
// `pool`, as a long output's is, then the whole in its place.
class SelectableErrorTextBlock : public QWidget {
    Q_OBJECT

public:
    SelectableErrorTextBlock(const QString &text, const QFont &font, QThreadPool &pool,
                             QWidget *parent = nullptr);
    // Whether the whole text is shown (not only its first part while the rest is prepared).
    bool showsWholeText() const { return !m_preparing; }

    double measuredTextHeight() const { return m_measuredTextHeight; }
    double errorBlockHeight() const;
    PlainTextCopyingTextView *textView() const { return m_textView; }

private:
    QString m_text;
    double m_lineHeight;
    double m_measuredTextHeight = 0;
    PlainTextCopyingTextView *m_textView = nullptr;
    bool m_preparing = false;
    // Last: gone first, so that no document arrives during destruction.
    PoolReturn m_preparation{this};
};

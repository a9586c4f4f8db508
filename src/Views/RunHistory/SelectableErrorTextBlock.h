#pragma once

#include <QFont>
#include <QWidget>

class PlainTextCopyingTextView;

// A run's error: "Error" over the selectable text in red, in a box between one and eight lines
// high (estimated at 92 characters a line until the text reports its height); longer text scrolls.
class SelectableErrorTextBlock : public QWidget {
    Q_OBJECT

public:
    SelectableErrorTextBlock(const QString &text, const QFont &font, QWidget *parent = nullptr);

    double measuredTextHeight() const { return m_measuredTextHeight; }
    double errorBlockHeight() const;
    PlainTextCopyingTextView *textView() const { return m_textView; }

private:
    QString m_text;
    double m_lineHeight;
    double m_measuredTextHeight = 0;
    PlainTextCopyingTextView *m_textView = nullptr;
};

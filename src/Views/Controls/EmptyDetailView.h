#pragma once

#include <QWidget>

class QLabel;
class SymbolView;

// The detail column with nothing to show: a symbol, a title and a message, centred. The texts are
// shown as given.
class EmptyDetailView : public QWidget {
    Q_OBJECT

public:
    static constexpr int messageMaximumWidth = 360;

    EmptyDetailView(const QString &icon, const QString &title, const QString &message,
                    QWidget *parent = nullptr);

    QString icon() const;
    QString title() const;
    QString message() const;
    QLabel *messageLabel() const { return m_message; }

private:
    SymbolView *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
};

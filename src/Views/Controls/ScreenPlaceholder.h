#pragma once

#include <QWidget>

class QLabel;

// Stands for a screen that is not built yet: its symbol, its name and, for a detail screen, the
// item it would show. Its objectName is the screen's class name.
class ScreenPlaceholder : public QWidget {
    Q_OBJECT

public:
    ScreenPlaceholder(const QString &screenClass, const QString &title, const QString &symbolName,
                      QWidget *parent = nullptr);

    QString title() const;
    QString detail() const;
    void setDetail(const QString &detail);

private:
    QLabel *m_title = nullptr;
    QLabel *m_detail = nullptr;
};

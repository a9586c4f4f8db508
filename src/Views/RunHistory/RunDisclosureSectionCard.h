#pragma once

#include "Views/Style/Theme.h"

#include <QAbstractButton>
#include <QPointer>

#include <chrono>
#include <functional>

class Motion;
#include <QVariantAnimation>
class QVBoxLayout;
class SymbolView;

// A card whose header (an icon badge, a title and subtitle, a chevron) opens and closes it. The
// content is built by the caller's closure only while the card is open; opening and closing
// animate the content's height over 0.16 s, at once with reduce motion. The open state belongs to
// the caller, who hears of each flip.
class RunDisclosureSectionCard : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds animationDuration{160};

    using Content = std::function<QWidget *(QWidget *parent)>;

    RunDisclosureSectionCard(const QString &systemImage, ThemeColor tint, bool expanded,
                             std::function<void(bool)> setExpanded, const QString &title,
                             const QString &subtitle, Content content, const Motion *motion,
                             QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    QAbstractButton *headerButton() const { return m_header; }
    // The built content, or null while closed.
    QWidget *content() const { return m_content; }
    QVariantAnimation *runningAnimation() const { return m_animation; }
    QString chevronSymbol() const;

    void toggleExpanded();

private:
    void refreshHeader();
    void buildContent();

    QString m_title;
    bool m_expanded;
    std::function<void(bool)> m_setExpanded;
    Content m_makeContent;
    const Motion *m_motion;
    QAbstractButton *m_header = nullptr;
    SymbolView *m_chevron = nullptr;
    QWidget *m_contentFrame = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QPointer<QWidget> m_content;
    QPointer<QVariantAnimation> m_animation;
};

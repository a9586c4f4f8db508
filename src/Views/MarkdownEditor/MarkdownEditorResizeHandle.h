#pragma once

#include <QWidget>

#include <functional>
#include <optional>

// The strip under the editor's text that the pointer drags to make the text taller or shorter.
// Each move reports its vertical step in window coordinates (down is positive), so the steps of
// one drag add up to the pointer's whole movement. It never takes the focus.
class MarkdownEditorResizeHandle : public QWidget {
    Q_OBJECT

public:
    static constexpr int stripHeight = 14;
    static constexpr int gripLength = 36;

    explicit MarkdownEditorResizeHandle(QWidget *parent = nullptr);

    void setOnDrag(std::function<void(qreal)> action) { m_onDrag = std::move(action); }
    bool isDragging() const { return m_lastDragLocationY.has_value(); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void(qreal)> m_onDrag;
    std::optional<qreal> m_lastDragLocationY;
};

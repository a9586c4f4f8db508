#include "PaintedTexts.h"

#include "Views/Style/ContrastRatio.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTest>
#include <QWidget>

namespace {

// Draws nothing; keeps each text item's string.
class TextRecordingEngine final : public QPaintEngine {
public:
    TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawRects(const QRectF *, int) override {}
    void drawLines(const QLineF *, int) override {}
    void drawEllipse(const QRectF &) override {}
    void drawPoints(const QPointF *, int) override {}
    void drawTextItem(const QPointF &origin, const QTextItem &item) override
    {
        QColor color = Qt::black;
        QTransform transform;
        if (const QPainter *active = painter()) {
            color = active->pen().color();
            color.setAlphaF(float(color.alphaF() * active->opacity()));
            transform = active->deviceTransform();
        }
        const QRectF line(origin.x(), origin.y() - item.ascent(), item.width(),
                          item.ascent() + item.descent());
        texts.append({item.text(), color, transform.mapRect(line)});
    }
    Type type() const override { return QPaintEngine::User; }

    QList<PaintedText> texts;
};

// A device of the widget's size and resolution, so text is laid out as on screen.
class TextRecordingDevice final : public QPaintDevice {
public:
    explicit TextRecordingDevice(const QWidget &widget) : m_widget(widget) {}

    QPaintEngine *paintEngine() const override { return &m_engine; }
    QList<PaintedText> texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_widget.width();
        case PdmHeight:
            return m_widget.height();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        case PdmDpiX:
            return m_widget.logicalDpiX();
        case PdmDpiY:
            return m_widget.logicalDpiY();
        case PdmPhysicalDpiX:
            return m_widget.physicalDpiX();
        case PdmPhysicalDpiY:
            return m_widget.physicalDpiY();
        case PdmWidthMM:
            return m_widget.widthMM();
        case PdmHeightMM:
            return m_widget.heightMM();
        case PdmNumColors:
            return m_widget.colorCount();
        case PdmDepth:
            return m_widget.depth();
        }
        return 0;
    }

private:
    const QWidget &m_widget;
    mutable TextRecordingEngine m_engine;
};

} // namespace

QList<PaintedText> paintedTextItems(QWidget &widget)
{
    TextRecordingDevice device(widget);
    widget.render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return device.texts();
}

QStringList paintedTexts(QWidget &widget)
{
    QStringList texts;
    for (const PaintedText &item : paintedTextItems(widget))
        texts.append(item.text);
    return texts;
}

QColor groundColor(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    }
    return QColor(ground);
}

QStringList lowContrastTexts(QWidget &widget, double minimum)
{
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = image.devicePixelRatio();
    QStringList findings;
    for (const PaintedText &item : paintedTextItems(widget)) {
        if (item.text.trimmed().isEmpty())
            continue;
        const QRect area =
            QRectF(item.box.topLeft() * ratio, item.box.size() * ratio).toRect() & image.rect();
        if (area.isEmpty())
            continue; // outside the widget: never seen
        const QColor back = groundColor(image, area);
        const QColor shown = over(item.color, back);
        const double contrast = contrastRatio(shown, back);
        if (contrast < minimum)
            findings.append(QStringLiteral("\"%1\" in %2 on %3: %4")
                                .arg(item.text.left(60), shown.name(), back.name())
                                .arg(contrast, 0, 'f', 2));
    }
    return findings;
}

QStringList faintPixelTexts(QWidget &widget, const QStringList &texts, double minimum)
{
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = image.devicePixelRatio();
    QStringList findings;
    for (const PaintedText &item : paintedTextItems(widget)) {
        if (!texts.contains(item.text))
            continue;
        const QRect area =
            QRectF(item.box.topLeft() * ratio, item.box.size() * ratio).toRect() & image.rect();
        if (area.isEmpty())
            continue;
        const QColor back = groundColor(image, area);
        QColor strongest = back;
        double contrast = 1;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (const double apart = contrastRatio(pixel, back); apart > contrast) {
                    contrast = apart;
                    strongest = pixel;
                }
            }
        }
        if (contrast < minimum)
            findings.append(QStringLiteral("\"%1\" at most %2 on %3: %4")
                                .arg(item.text.left(60), strongest.name(), back.name())
                                .arg(contrast, 0, 'f', 2));
    }
    return findings;
}

QStringList lowContrastRows(QAbstractItemView &view, int firstRow, double minimum)
{
    QStringList findings;
    const auto note = [&](const QString &state) {
        for (const QString &finding : lowContrastTexts(view, minimum))
            findings.append(state + QStringLiteral(": ") + finding);
    };
    // The selection as in the window the user works in: active, with the keyboard in the list.
    QApplication::setActiveWindow(view.window());
    view.setFocus();
    QAbstractItemModel *model = view.model();
    const int rows = model ? model->rowCount() : 0;
    for (int row = firstRow; row < rows; ++row) {
        const QModelIndex index = model->index(row, 0);
        view.setCurrentIndex(index);
        view.scrollTo(index);
        QCoreApplication::processEvents();
        note(QStringLiteral("row %1 selected").arg(row));
        // Under the pointer while another row is selected.
        const int other = row + 1 < rows ? row + 1 : firstRow;
        if (other == row)
            continue;
        QTest::mouseMove(view.viewport(), view.visualRect(model->index(other, 0)).center());
        QCoreApplication::processEvents();
        note(QStringLiteral("row %1 hovered").arg(other));
    }
    return findings;
}

/*
 * Finds out what a widget really paints by rendering it into a device whose engine draws nothing
 * and records each text with its colour and box. paintedTextItems() is the base of the other
 * checks and gives boxes in the widget's pixels, whatever the ratio. The scale and row checks
 * compare those boxes with each other or with the view's geometry. The contrast checks lay them
 * over a real grab of the widget to learn the colours behind the text.
 */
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

#include <cmath>
#include <optional>

namespace {

// Draws nothing; keeps each text item's string.
class TextRecordingEngine final : public QPaintEngine {
public:
    // Claims every feature, so that QPainter hands the text over as it is instead of emulating
    // something the engine lacks.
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
    // Painter opacity is folded into the alpha: a pen at 0.5 under an opacity of 0.5 is recorded
    // as 0.25. The origin lies on the baseline, so with y 20, ascent 12 and descent 4 the box
    // starts at 8 and is 16 high.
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
        // For rotated text this is the upright rectangle around the turned box.
        texts.append({item.text(), color, transform.mapRect(line)});
    }
    Type type() const override { return QPaintEngine::User; }

    QList<PaintedText> texts;
};

// A device of the widget's size and resolution, so text is laid out as on screen, at `ratio`
// device pixels to a pixel as a screen scaled to that many times 100 % has.
class TextRecordingDevice final : public QPaintDevice {
public:
    // Keeps a reference to the widget, which must outlive the device.
    explicit TextRecordingDevice(const QWidget &widget, qreal ratio = 1) : m_widget(widget), m_ratio(ratio) {}

    QPaintEngine *paintEngine() const override { return &m_engine; }
    QList<PaintedText> texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            // Rounded up so that no part of a pixel is lost: 101 pixels at 1.25 are 126.25,
            // reported as 127.
            return int(std::ceil(m_widget.width() * m_ratio));
        case PdmHeight:
            return int(std::ceil(m_widget.height() * m_ratio));
        case PdmDevicePixelRatio:
            // This metric holds whole numbers only, so 1.25 becomes 1 here. The scaled metric
            // below carries the fraction.
            return int(m_ratio);
        case PdmDevicePixelRatioScaled:
            return int(m_ratio * devicePixelRatioFScale());
        case PdmDpiX:
            // The resolution stays the widget's own at any ratio. Scaling it as well would enlarge
            // the fonts twice.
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
    const qreal m_ratio;
    mutable TextRecordingEngine m_engine;
};

} // namespace

QList<PaintedText> paintedTextItems(QWidget &widget)
{
    return paintedTextItems(widget, 1);
}

QList<PaintedText> paintedTextItems(QWidget &widget, qreal ratio)
{
    TextRecordingDevice device(widget, ratio);
    // Without DrawWindowBackground, since only the texts matter.
    widget.render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    // At a ratio of 1.5 a text recorded at x 30 is returned at x 20, so results of different
    // ratios can be compared directly.
    QList<PaintedText> texts = device.texts();
    // Recorded in the device's pixels.
    for (PaintedText &item : texts)
        item.box = QRectF(item.box.topLeft() / ratio, item.box.size() / ratio);
    return texts;
}

// Renders at 100 % and at the given ratio and pairs each text of the first with the nearest equal
// text of the second. The tolerance is a distance in widget pixels, and a text exactly that far
// away passes. Texts drawn only at the other ratio are not reported.
QStringList textsMovedByScale(QWidget &widget, qreal ratio, qreal tolerance)
{
    const QList<PaintedText> plain = paintedTextItems(widget, 1);
    QList<PaintedText> scaled = paintedTextItems(widget, ratio);
    QStringList findings;
    const auto describe = [](const QRectF &box) {
        return QStringLiteral("(%1, %2)").arg(box.x(), 0, 'f', 1).arg(box.y(), 0, 'f', 1);
    };
    for (const PaintedText &item : plain) {
        if (item.text.trimmed().isEmpty())
            continue;
        // The same text drawn nearest to its place at 100 %.
        qsizetype nearest = -1;
        qreal distance = 0;
        for (qsizetype i = 0; i < scaled.size(); ++i) {
            if (scaled.at(i).text != item.text)
                continue;
            const QPointF apart = scaled.at(i).box.topLeft() - item.box.topLeft();
            const qreal length = std::hypot(apart.x(), apart.y());
            // A negative index means no equal text was met yet, so the first one is taken at any
            // distance.
            if (nearest < 0 || length < distance) {
                nearest = i;
                distance = length;
            }
        }
        if (nearest < 0) {
            findings.append(QStringLiteral("\"%1\" at %2 not drawn at %3 %")
                                .arg(item.text.left(60), describe(item.box))
                                .arg(ratio * 100));
            continue;
        }
        if (distance > tolerance)
            findings.append(QStringLiteral("\"%1\" at %2, at %3 % at %4")
                                .arg(item.text.left(60), describe(item.box))
                                .arg(ratio * 100)
                                .arg(describe(scaled.at(nearest).box)));
        // Taken out so that it cannot answer for a second text. If "OK" is drawn twice at 100 %
        // but once when scaled, the second "OK" is reported as not drawn.
        scaled.removeAt(nearest);
    }
    return findings;
}

// Gathers the rows shown whole, then looks for each one's name among the painted texts and asks
// the view which row a click on it would hit. Without a name function, the display data of the
// name column is used.
QStringList misplacedRows(QAbstractItemView &view, qreal ratio,
                          const std::function<QString(const QModelIndex &)> &nameOf, int nameColumn)
{
    QStringList findings;
    QAbstractItemModel *model = view.model();
    if (!model)
        return {QStringLiteral("no model")};
    QWidget *viewport = view.viewport();
    // Painted boxes are relative to the view, but visualRect() and indexAt() work in the viewport.
    // This offset, which a header or frame makes non-zero, is taken off each box below.
    const QPoint origin = viewport->mapTo(&view, QPoint(0, 0));
    // The name's cell across the view's width: the rows of a table scroll sideways.
    const auto rowRect = [&](int row) {
        const QRect cell = view.visualRect(model->index(row, nameColumn));
        return QRect(0, cell.top(), viewport->width(), cell.height());
    };
    const auto matches = [](const QString &painted, const QString &name) {
        // A painted "Quart…" matches the name "Quarterly", because the text before the ellipsis is
        // its beginning. A lone ellipsis matches nothing.
        if (painted == name)
            return true;
        // Cut to the row's width.
        return painted.endsWith(QChar(0x2026)) && painted.size() > 1 && name.startsWith(painted.chopped(1));
    };
    // The rows shown whole, with their names.
    struct Shown {
        int row;
        QRect rect;
        QString name;
    };
    QList<Shown> shown;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, nameColumn);
        const QRect rect = rowRect(row);
        // A row cut by the viewport's edge is left out, as its name may rightly be drawn partly
        // out of sight.
        if (rect.isEmpty() || !viewport->rect().contains(rect))
            continue;
        const QString name = nameOf ? nameOf(index) : index.data().toString();
        if (!name.trimmed().isEmpty())
            shown.append({row, rect, name});
    }
    // Reported as a finding, so that a check that looked at no row does not pass as a success.
    if (shown.isEmpty())
        return {QStringLiteral("no row shown")};
    const QList<PaintedText> painted = paintedTextItems(view, ratio);
    for (const Shown &row : shown) {
        // Its name drawn inside the row (a name two rows share is looked for in each).
        std::optional<QRectF> drawn;
        QStringList elsewhere;
        for (const PaintedText &item : painted) {
            if (!matches(item.text, row.name))
                continue;
            const QRectF box = item.box.translated(-origin);
            // The centre decides which row a text belongs to, so a name that sticks out a little
            // is still found and is reported below for reaching out. The first match in the row is
            // used; others are kept to tell where else the name was drawn.
            if (QRectF(row.rect).contains(box.center()) && !drawn)
                drawn = box;
            else
                elsewhere.append(QStringLiteral("(%1, %2)").arg(box.x(), 0, 'f', 1).arg(box.y(), 0, 'f', 1));
        }
        if (!drawn) {
            findings.append(QStringLiteral("at %1 %: row %2 \"%3\" (y %4 to %5) drawn at [%6]")
                                .arg(ratio * 100)
                                .arg(row.row)
                                .arg(row.name.left(60))
                                .arg(row.rect.top())
                                .arg(row.rect.bottom())
                                .arg(elsewhere.join(QStringLiteral(", "))));
            continue;
        }
        if (!QRectF(row.rect).contains(*drawn))
            findings.append(QStringLiteral("at %1 %: row %2 \"%3\" reaches out of its row")
                                .arg(ratio * 100)
                                .arg(row.row)
                                .arg(row.name.left(60)));
        // Where the user clicks on the name drawn.
        const QModelIndex hit = view.indexAt(drawn->center().toPoint());
        // A point that hits no item gives an invalid index with row -1, which is a finding too.
        if (hit.row() != row.row)
            findings.append(QStringLiteral("at %1 %: the drawn \"%2\" hits row %3, not %4")
                                .arg(ratio * 100)
                                .arg(row.name.left(60))
                                .arg(hit.row())
                                .arg(row.row));
    }
    return findings;
}

// In painting order, with blank and repeated texts kept.
QStringList paintedTexts(QWidget &widget)
{
    QStringList texts;
    for (const PaintedText &item : paintedTextItems(widget))
        texts.append(item.text);
    return texts;
}

// The colour most pixels of the area have, taken as the ground because the strokes of a text
// usually cover less than the space around them. The area must lie inside the image. An empty one
// gives black, so the callers skip it first.
QColor groundColor(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    // bottom() and right() of a QRect are its last pixels, hence the comparison with <=.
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

// Measures the pen's colour against the ground, not the pixels of the glyphs, so smoothed edges do
// not lower the result.
QStringList lowContrastTexts(QWidget &widget, double minimum)
{
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The grab has the screen's pixels, the boxes the widget's. At a ratio of 2, a box at (10, 5)
    // of 30 by 12 covers the area at (20, 10) of 60 by 24.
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
        // The pen may be translucent, so its colour is combined with the ground before it is
        // measured.
        const QColor shown = over(item.color, back);
        const double contrast = contrastRatio(shown, back);
        // The unrounded value is compared: 4.496 fails a minimum of 4.5 although the finding
        // prints 4.50.
        if (contrast < minimum)
            findings.append(QStringLiteral("\"%1\" in %2 on %3: %4")
                                .arg(item.text.left(60), shown.name(), back.name())
                                .arg(contrast, 0, 'f', 2));
    }
    return findings;
}

// Looks at the pixels themselves, so it also notices strokes so thin that smoothing never lets
// them reach the pen's colour. Only texts equal to an entry of the list are measured, and an entry
// that is not painted gives no finding.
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
        // The ratio of two equal colours, the lowest there is. An area of one colour stays at 1
        // and names the ground as its strongest colour.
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

// Checks the texts of the whole view once for each row selected and once for the row after it
// hovered, since a style may colour both states differently. The view keeps the focus, selection
// and scroll position of the last step.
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
    // Without a model there are no rows, and the result is empty.
    const int rows = model ? model->rowCount() : 0;
    for (int row = firstRow; row < rows; ++row) {
        const QModelIndex index = model->index(row, 0);
        view.setCurrentIndex(index);
        view.scrollTo(index);
        // Lets the view handle the scrolling and state changes before it is grabbed.
        QCoreApplication::processEvents();
        note(QStringLiteral("row %1 selected").arg(row));
        // Under the pointer while another row is selected.
        const int other = row + 1 < rows ? row + 1 : firstRow;
        // The last row is paired with firstRow: with rows 0 to 4 and firstRow 0, row 0 is hovered
        // while 4 is selected. When only one row is checked it would pair with itself, so the
        // hover step is left out.
        if (other == row)
            continue;
        QTest::mouseMove(view.viewport(), view.visualRect(model->index(other, 0)).center());
        QCoreApplication::processEvents();
        note(QStringLiteral("row %1 hovered").arg(other));
    }
    return findings;
}

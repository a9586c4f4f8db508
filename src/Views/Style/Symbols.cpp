#include "Views/Style/Symbols.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <cmath>

namespace {

const QStringList &symbolNames()
{
    static const QStringList names{
        QStringLiteral("rectangle.grid.2x2"),
        QStringLiteral("tray.full"),
        QStringLiteral("bolt"),
        QStringLiteral("bolt.fill"),
        QStringLiteral("bolt.slash"),
        QStringLiteral("curlybraces"),
        QStringLiteral("gearshape"),
        QStringLiteral("cpu"),
        QStringLiteral("list.bullet.rectangle"),
        QStringLiteral("questionmark.circle"),
        // The prompt list: search, help, pins and the new-prompt row.
        QStringLiteral("magnifyingglass"),
        QStringLiteral("xmark.circle.fill"),
        QStringLiteral("info.circle"),
        QStringLiteral("pin.fill"),
        QStringLiteral("plus"),
        QStringLiteral("sidebar.leading"),
        QStringLiteral("text.alignleft"),
        QStringLiteral("pencil"),
        QStringLiteral("doc.on.doc"),
        QStringLiteral("checkmark"),
        QStringLiteral("checkmark.circle.fill"),
        QStringLiteral("clock"),
        QStringLiteral("clock.arrow.circlepath"),
        // The markdown editor's toolbar.
        QStringLiteral("arrow.uturn.backward"),
        QStringLiteral("arrow.uturn.forward"),
        QStringLiteral("bold"),
        QStringLiteral("italic"),
        QStringLiteral("textformat.size"),
        QStringLiteral("list.bullet"),
        QStringLiteral("list.number"),
        QStringLiteral("text.quote"),
        QStringLiteral("link"),
        QStringLiteral("play.fill"),
        QStringLiteral("stopwatch.fill"),
        QStringLiteral("number"),
        QStringLiteral("folder"),
        QStringLiteral("sparkles"),
        QStringLiteral("doc.text"),
        QStringLiteral("chevron.left.forwardslash.chevron.right"),
        QStringLiteral("chevron.down"),
        // The run detail page: statuses, origins, buttons, cards and artifact kinds.
        QStringLiteral("clock.fill"),
        QStringLiteral("arrow.triangle.2.circlepath"),
        QStringLiteral("xmark"),
        QStringLiteral("timer"),
        QStringLiteral("forward.fill"),
        QStringLiteral("stop.fill"),
        QStringLiteral("hand.point.up.left"),
        QStringLiteral("folder.badge.gearshape"),
        QStringLiteral("stopwatch"),
        QStringLiteral("arrow.up.forward.square"),
        QStringLiteral("arrow.clockwise"),
        QStringLiteral("terminal"),
        QStringLiteral("chevron.up"),
        QStringLiteral("photo"),
        QStringLiteral("doc"),
        // The prompt editor's header.
        QStringLiteral("pin"),
        QStringLiteral("trash"),
        // Runs from the prompt editor: the recent runs' tile and their rows (Stop shares stop.fill).
        QStringLiteral("chart.line.uptrend.xyaxis"),
        QStringLiteral("chevron.right"),
        // The project sheet's artifact folder.
        QStringLiteral("folder.badge.plus"),
        QStringLiteral("xmark.circle"),
        // The prompt editor's settings cards.
        QStringLiteral("nosign"),
        QStringLiteral("doc.badge.plus"),
        QStringLiteral("doc.append"),
        QStringLiteral("cube"),
        // The AI profiles screen: the default seal, the provider menu and warnings.
        QStringLiteral("checkmark.seal"),
        QStringLiteral("checkmark.seal.fill"),
        QStringLiteral("chevron.up.chevron.down"),
        QStringLiteral("exclamationmark.triangle.fill"),
        QStringLiteral("paperclip"),
        QStringLiteral("tray.and.arrow.down"),
        QStringLiteral("arrow.down.doc"),
        QStringLiteral("arrow.right.circle"),
        // The snippet list: braces for a snippet, filled for a built-in one.
        QStringLiteral("curlybraces.square"),
        QStringLiteral("curlybraces.square.fill"),
        // The triggers screen: event chips, the header's labels and the prompts' warning.
        QStringLiteral("plus.circle"),
        QStringLiteral("square.and.pencil"),
        QStringLiteral("chart.bar.fill"),
        QStringLiteral("exclamationmark.triangle"),
        // The triggers screen: file-type chips and the advanced settings' header and rows.
        QStringLiteral("square.grid.2x2"),
        QStringLiteral("doc.richtext"),
        QStringLiteral("tablecells"),
        QStringLiteral("rectangle.on.rectangle"),
        QStringLiteral("music.note"),
        QStringLiteral("play.rectangle"),
        QStringLiteral("archivebox"),
        QStringLiteral("slider.horizontal.3"),
        QStringLiteral("arrow.up.left.and.arrow.down.right"),
        QStringLiteral("line.3.horizontal.decrease.circle"),
        // The command bar's paste-and-run button.
        QStringLiteral("clipboard"),
        // The settings window: the sample sounds and the transfer rows.
        QStringLiteral("play.circle.fill"),
        QStringLiteral("shippingbox"),
        QStringLiteral("square.and.arrow.down"),
        // The help screen: demo cards, the overview's diagram and workflows.
        QStringLiteral("sidebar.right"),
        QStringLiteral("cpu.fill"),
        QStringLiteral("doc.fill"),
        QStringLiteral("doc.text.fill"),
        QStringLiteral("clipboard.fill"),
        QStringLiteral("envelope.fill"),
        QStringLiteral("arrow.down.to.line.compact"),
        QStringLiteral("point.3.connected.trianglepath.dotted"),
        QStringLiteral("lightbulb"),
        QStringLiteral("lightbulb.fill"),
        QStringLiteral("arrow.right"),
        // The Shortcuts settings page's restore buttons.
        QStringLiteral("arrow.counterclockwise"),
        // The prompt sidebar's rows: the options menu, paste and run, and the running mark.
        QStringLiteral("ellipsis"),
        QStringLiteral("doc.on.clipboard"),
        // The prompt sidebar's empty list.
        QStringLiteral("text.magnifyingglass"),
    };
    return names;
}

qreal strokeFactor(SymbolWeight weight)
{
    switch (weight) {
    case SymbolWeight::regular:
        return 1.0;
    case SymbolWeight::medium:
        return 1.12;
    case SymbolWeight::semibold:
        return 1.26;
    case SymbolWeight::bold:
        return 1.42;
    }
    return 1.0;
}

// The drawing's source with its strokes widened for the weight, read once per name and weight.
QByteArray weightedSource(const QString &name, SymbolWeight weight)
{
    static QHash<QString, QByteArray> cache;
    const QString key = name + QLatin1Char('#') + QString::number(int(weight));
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return it.value();

    QFile file(QStringLiteral(":/symbols/%1.svg").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString source = QString::fromUtf8(file.readAll());
    static const QRegularExpression stroke(QStringLiteral("stroke-width=\"([0-9.]+)\""));
    QString weighted;
    weighted.reserve(source.size());
    qsizetype copied = 0;
    for (auto it = stroke.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        weighted += QStringView(source).mid(copied, match.capturedStart() - copied);
        const double width = match.captured(1).toDouble() * strokeFactor(weight);
        weighted += QStringLiteral("stroke-width=\"%1\"").arg(width, 0, 'f', 3);
        copied = match.capturedEnd();
    }
    weighted += QStringView(source).mid(copied);
    const QByteArray bytes = weighted.toUtf8();
    cache.insert(key, bytes);
    return bytes;
}

} // namespace

namespace Symbols {

bool contains(const QString &name)
{
    return symbolNames().contains(name);
}

QStringList names()
{
    return symbolNames();
}

qreal boxSize(qreal pointSize)
{
    return std::round(pointSize * 1.2);
}

QPixmap pixmap(const QString &name, qreal size, const QColor &color, SymbolWeight weight,
               qreal devicePixelRatio)
{
    if (!contains(name) || size <= 0)
        return {};
    const int pixels = qMax(1, int(std::ceil(size * devicePixelRatio)));
    const QString key = QStringLiteral("vc-symbol:%1:%2:%3:%4")
                            .arg(name)
                            .arg(pixels)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(int(weight));
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        cached.setDevicePixelRatio(devicePixelRatio);
        return cached;
    }
    QSvgRenderer renderer(weightedSource(name, weight));
    if (!renderer.isValid())
        return {};
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
        // The drawing is black on transparent; keep its coverage and take the tint's colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, result);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color,
           SymbolWeight weight)
{
    const qreal side = qMin(rect.width(), rect.height());
    if (side <= 0)
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap image = pixmap(name, side, color, weight, ratio);
    if (image.isNull())
        return;
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.drawPixmap(target, image, QRectF(image.rect()));
}

void tag(QObject *object, const QString &name)
{
    if (object)
        object->setProperty(nameProperty, name);
}

} // namespace Symbols

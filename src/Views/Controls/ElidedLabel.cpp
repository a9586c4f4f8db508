/*
 * Draws one text cut with "…" or wrapped over several lines, and answers the layout's questions
 * about its size. The constructor and setText() take the same path: m_text is stored, m_wrapped
 * and then m_line are derived from it, and describe() sets the accessible name and tooltip from
 * those. The order matters, because line() returns m_wrapped in wrapped mode and the tooltip check
 * measures both. Painting, height and truncation of wrapped text all go through fittedFont(), so
 * they agree on the font at a given width. One-line text is drawn in the widget's own font and cut
 * again by shownText() at each paint.
 */
#include "Views/Controls/ElidedLabel.h"

#include "Utilities/ShownText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

// `elided` (`text` cut at its end with "…") moved back to the end of its last whole word, when the
// cut falls inside a word and an earlier word ends; never with a space before the "…".
QString atWordEnd(const QString &text, const QString &elided)
{
    const QChar ellipsis(0x2026);
    if (elided == text || !elided.endsWith(ellipsis))
        return elided;
    // Example: "Release notes" elided to "Release not…" keeps "Release not"; the next character of
    // the text is "e", so the cut is inside a word and the result goes back to "Release…".
    QStringView kept = QStringView(elided).chopped(1);
    if (kept.size() < text.size() && !text.at(kept.size()).isSpace() && !kept.endsWith(u' ')) {
        const qsizetype space = kept.lastIndexOf(u' ');
        // A single word has no space (-1) and stays cut inside; a space at 0 would leave nothing
        // before the "…".
        if (space > 0)
            kept = kept.left(space);
    }
    while (!kept.isEmpty() && kept.back().isSpace())
        kept.chop(1);
    return kept.toString() + ellipsis;
}

// Only as much of a long text is measured for the size it asks as a line can show.
constexpr qsizetype measuredCharacters = 500;
constexpr qsizetype givenMeasuredCharacters = 200;
constexpr int givenWidestHint = 600;

// Words are kept whole while the font can still shrink; only text that does not fit at the
// smallest size breaks inside a word.
QTextOption wrapping(QTextOption::WrapMode mode = QTextOption::WrapAtWordBoundaryOrAnywhere)
{
    QTextOption option;
    option.setWrapMode(mode);
    return option;
}

QFont scaled(QFont font, qreal pixelSize)
{
    // A pixel size must be above zero, so the result is held at 1 or more; 12.6 becomes 12 and 0.4
    // becomes 1.
    font.setPixelSize(qMax(1, int(std::floor(pixelSize))));
    return font;
}

// firstLine() stops at the first of these, so which one follows in a pair such as "\r\n" makes no
// difference.
bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029' || c == u'\u0085' || c == u'\v' ||
           c == u'\f';
}

} // namespace

// The sizing here also makes the constructor ignore the hinted width, so a long row text cannot
// widen its row.
ElidedLabel::Options ElidedLabel::rowText()
{
    Options options;
    options.lines = Lines::firstLine;
    options.sizing = Sizing::line;
    options.namesItself = false;
    options.passesClicks = true;
    return options;
}

ElidedLabel::Options ElidedLabel::detailText(Qt::TextElideMode elide)
{
    Options options;
    options.elide = elide;
    options.sizing = Sizing::given;
    options.toolTip = ToolTip::whenCut;
    options.keptCharacters = 2000;
    return options;
}

// A `minimumScale` below 1 is what turns on the search in fittedFont(); with 1 the text keeps its
// font and is only wrapped and cut.
ElidedLabel::Options ElidedLabel::fitted(int maximumLines, qreal minimumScale)
{
    Options options;
    options.lines = Lines::wrapped;
    options.maximumLines = maximumLines;
    options.minimumScale = minimumScale;
    options.namesItself = false;
    return options;
}

ElidedLabel::ElidedLabel(const QString &text, const QFont &font, ThemeColor role, const Options &options,
                         QWidget *parent)
    : QWidget(parent), m_text(text), m_role(role), m_options(options)
{
    setFont(font);
    // These labels take whatever width the layout has left, whatever sizeHint() says. Wrapped text
    // and text sized by its content keep their hint as the preferred width.
    const bool given = options.lines != Lines::wrapped && options.sizing != Sizing::text;
    setSizePolicy(given ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (options.passesClicks)
        setAttribute(Qt::WA_TransparentForMouseEvents);
    m_wrapped = wrappedText();
    m_line = line();
    describe();
}

ElidedLabel::ElidedLabel(const QString &text, const QFont &font, ThemeColor role, QWidget *parent)
    : ElidedLabel(text, font, role, Options(), parent)
{
}

void ElidedLabel::setText(const QString &text)
{
    // An unchanged text skips the new layout pass and repaint that the calls below ask for.
    if (text == m_text)
        return;
    m_text = text;
    m_wrapped = wrappedText();
    m_line = line();
    describe();
    // The hints depend on the text, so the layout has to ask again; update() alone would repaint
    // at the old size.
    updateGeometry();
    update();
}

void ElidedLabel::setRole(ThemeColor role)
{
    m_role = role;
    update();
}

void ElidedLabel::setColor(const std::optional<QColor> &color)
{
    m_color = color;
    update();
}

QColor ElidedLabel::currentColor() const
{
    return m_color.value_or(Theme::textColorFor(this, m_role));
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QString ElidedLabel::firstLine(const QString &text)
{
    // The search for a break reads at most firstLineCharacters, so its cost is bounded for a text
    // of any length.
    const QStringView kept = QStringView(text).left(firstLineCharacters);
    qsizetype end = 0;
    while (end < kept.size() && !isLineBreak(kept.at(end).unicode()))
        ++end;
    QString line = kept.left(end).toString();
    // This holds both when a break stopped the loop and when the text is longer than the limit:
    // "Fix\nlogin" gives "Fix…", and 1,200 characters without a break give the first 1,000 and
    // "…".
    if (end < text.size())
        line += QChar(0x2026);
    return line;
}

QString ElidedLabel::shownToolTip() const
{
    // A `keptCharacters` above ShownText::messageLength raises the length passed on, so a detail's
    // tooltip may hold all that the label keeps.
    return ShownText::toolTip(kept(m_text), qMax(m_options.keptCharacters, ShownText::messageLength));
}

QString ElidedLabel::kept(const QString &text) const
{
    return m_options.keptCharacters > 0 ? text.left(m_options.keptCharacters) : text;
}

// Every name on every screen is painted here: a direction control in it is shown, never obeyed, so
// that no screen can forget it (a name comes from a package, a file, anyone).
QString ElidedLabel::wrappedText() const
{
    return m_options.lines == Lines::wrapped ? ShownText::withoutReordering(m_text) : QString();
}

QString ElidedLabel::line() const
{
    switch (m_options.lines) {
    case Lines::firstLine:
        return ShownText::withoutReordering(firstLine(m_text));
    case Lines::wrapped:
        return m_wrapped;
    case Lines::joined:
        break;
    }
    // Only one line is ever drawn; a line break would otherwise be drawn as a box.
    QString joined = kept(m_text);
    joined.replace(u'\n', u' ');
    return ShownText::withoutReordering(joined);
}

// Needs m_wrapped and m_line to be up to date, since the whenCut tooltip compares and measures
// them.
void ElidedLabel::describe()
{
    if (m_options.namesItself)
        setAccessibleName(kept(m_text));
    refreshToolTip();
}

void ElidedLabel::refreshToolTip()
{
    switch (m_options.toolTip) {
    case ToolTip::none:
        break;
    case ToolTip::always:
        setToolTip(shownToolTip());
        break;
    case ToolTip::whenCut: {
        // Wrapped text is shown whole until its last line is cut.
        const bool cut = m_options.lines == Lines::wrapped ? isTruncated(width()) : shownText() != m_text;
        // For one line, any difference from the given text counts as cut, not only a lack of
        // width: "a\nb" is drawn as "a b" and so gets its tooltip. An empty string takes an
        // earlier tooltip away.
        setToolTip(cut ? shownToolTip() : QString());
        break;
    }
    }
}

QString ElidedLabel::shownText() const
{
    if (m_options.lines == Lines::wrapped)
        return m_wrapped;
    const QString elided = fontMetrics().elidedText(m_line, m_options.elide, width());
    return m_options.wordEnds && m_options.elide == Qt::ElideRight ? atWordEnd(m_line, elided) : elided;
}

// Results are cached in mutable members, since const methods such as heightForWidth() and
// isTruncated() come through here. The options are set once in the constructor, so they need no
// place in the key.
QFont ElidedLabel::fittedFont(qreal width) const
{
    const QFont base = font();
    if (m_options.minimumScale >= 1)
        return base;
    // The font can also change through the parent's, so the key is the font itself.
    if (m_fittedText != m_text || m_fittedBase != base) {
        // Fonts fitted to another text or base font are useless now, at whatever width they were
        // found.
        m_fitted.clear();
        m_fittedText = m_text;
        m_fittedBase = base;
    }
    for (const FittedFont &known : std::as_const(m_fitted)) {
        if (known.width == width)
            return known.font;
    }
    const QFont fitted = searchFittedFont(base, width);
    // A fifth width drops the one added first; finding a width again does not move it back in the
    // list.
    constexpr qsizetype keptWidths = 4;
    if (m_fitted.size() >= keptWidths)
        m_fitted.removeFirst();
    m_fitted.append({width, fitted});
    return fitted;
}

QFont ElidedLabel::searchFittedFont(const QFont &base, qreal width) const
{
    // pixelSize() is -1 for a font set in points; its height then stands in as the size to step
    // down from.
    const qreal size = base.pixelSize() > 0 ? base.pixelSize() : QFontMetricsF(base).height();
    const auto fits = [&](const QFont &candidate) {
        // A single line is measured by its whole advance; several lines have to be laid out to
        // know whether they fit.
        if (m_options.lines != Lines::wrapped || m_options.maximumLines == 1)
            return QFontMetricsF(candidate).horizontalAdvance(m_line) <= width;
        return fitsWholeWords(candidate, width);
    };
    if (fits(base))
        return base;
    // Example: size 15 with a scale of 0.7 gives 10.5, so 14, 13, 12 and 11 are tried in turn. If
    // none fits, the last line returns 10 without a test, and the text is cut when painted.
    const qreal smallest = size * m_options.minimumScale;
    for (qreal candidate = size - 1; candidate >= smallest; candidate -= 1) {
        const QFont smaller = scaled(base, candidate);
        if (fits(smaller))
            return smaller;
    }
    return scaled(base, smallest);
}

bool ElidedLabel::isTruncated(qreal width) const
{
    const QFont font = fittedFont(width);
    if (m_options.lines != Lines::wrapped || m_options.maximumLines == 1)
        return QFontMetricsF(font).horizontalAdvance(m_line) > width;
    // A word wider than its line is cut on it.
    if (m_options.wordEnds)
        return !fitsWholeWords(font, width);
    // Without `wordEnds` an overlong word breaks over lines, so only the line limit can cut the
    // text; with a limit of 0 nothing does.
    return m_options.maximumLines > 0 && lineCount(font, width) > m_options.maximumLines;
}

QTextOption::WrapMode ElidedLabel::lineWrapping() const
{
    // A word wider than its line stays on one line, cut there, rather than split over two.
    return m_options.wordEnds ? QTextOption::WordWrap : QTextOption::WrapAtWordBoundaryOrAnywhere;
}

// Uses the same wrapping and line width as paintWrapped(), so the height asked for matches the
// lines painted.
int ElidedLabel::lineCount(const QFont &font, qreal width) const
{
    // Empty text still counts as one line, which keeps the label from collapsing to no height.
    if (m_wrapped.isEmpty())
        return 1;
    QTextLayout layout(m_wrapped, font);
    layout.setTextOption(wrapping(lineWrapping()));
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A label not yet laid out can have a width of 0; each line gets at least one pixel.
        line.setLineWidth(qMax(1.0, width));
        ++lines;
    }
    layout.endLayout();
    return qMax(1, lines);
}

bool ElidedLabel::fitsWholeWords(const QFont &font, qreal width) const
{
    QTextLayout layout(m_wrapped, font);
    // Always breaks between words only, whatever lineWrapping() says, so that a word too wide for
    // the line sticks out and can be noticed below.
    layout.setTextOption(wrapping(QTextOption::WordWrap));
    layout.beginLayout();
    int lines = 0;
    bool fits = true;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(qMax(1.0, width));
        // The 0.01 keeps a rounding difference from counting as an overflow and shrinking the font
        // by a step.
        fits = fits && line.naturalTextWidth() <= width + 0.01;
        ++lines;
    }
    layout.endLayout();
    return fits && (m_options.maximumLines <= 0 || lines <= m_options.maximumLines);
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const QFontMetricsF exact(font());
    // The width is that of the text unwrapped, the height that of one line; the real height comes
    // from heightForWidth().
    if (m_options.lines == Lines::wrapped)
        return {int(std::ceil(exact.horizontalAdvance(m_wrapped))), int(std::ceil(exact.height()))};
    switch (m_options.sizing) {
    case Sizing::text:
        return {metrics.horizontalAdvance(m_line.left(measuredCharacters)) + 1, metrics.height()};
    case Sizing::line:
        // Rounded up: a width one pixel short of the text's real advance would cut it.
        return {int(std::ceil(exact.horizontalAdvance(m_line))) + 1, int(std::ceil(exact.height()))};
    case Sizing::given:
        break;
    }
    // Bounded twice: at most 200 characters are measured, and a path 1,400 pixels wide still asks
    // for 600.
    return {std::min(metrics.horizontalAdvance(m_line.left(givenMeasuredCharacters)), givenWidestHint),
            metrics.height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    if (m_options.lines == Lines::wrapped)
        return {0, int(std::ceil(QFontMetricsF(font()).height()))};
    if (m_options.sizing == Sizing::given)
        return {fontMetrics().horizontalAdvance(QStringLiteral("M\u2026M")), fontMetrics().height()};
    // A minimum width of 0 lets a layout squeeze the label; the text is then cut rather than the
    // row widened.
    return {0, fontMetrics().height()};
}

int ElidedLabel::heightForWidth(int width) const
{
    if (m_options.lines != Lines::wrapped)
        return sizeHint().height();
    // The font comes first, since a smaller one can need fewer lines.
    const QFont fitted = fittedFont(width);
    int lines = lineCount(fitted, width);
    if (m_options.maximumLines > 0)
        lines = qMin(lines, m_options.maximumLines);
    // A shrunk single line keeps the height of its full size, so nothing below it moves.
    if (m_options.maximumLines == 1)
        return int(std::ceil(QFontMetricsF(font()).height()));
    // Example: three lines with a limit of two and a spacing of 18.4 give 36.8, rounded up to 37.
    return int(std::ceil(QFontMetricsF(fitted).lineSpacing() * lines));
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width can cut the text or show it whole again, so the tooltip is decided anew.
    if (m_options.toolTip == ToolTip::whenCut)
        refreshToolTip();
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(currentColor());
    if (m_options.lines == Lines::wrapped) {
        paintWrapped(painter);
        return;
    }
    painter.drawText(rect(), m_alignment | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

void ElidedLabel::paintWrapped(QPainter &painter)
{
    const qreal width = this->width();
    const QFont font = fittedFont(width);
    painter.setFont(font);
    const QFontMetricsF metrics(font);

    QTextLayout layout(m_wrapped, font);
    layout.setTextOption(wrapping(lineWrapping()));
    layout.beginLayout();
    // The lines are handles into `layout`, which has to outlive them.
    QList<QTextLine> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(qMax(1.0, width));
        lines.append(line);
    }
    layout.endLayout();

    const int maximum = m_options.maximumLines;
    const int shown = maximum > 0 ? qMin(int(lines.size()), maximum) : int(lines.size());
    const qreal lineHeight = metrics.lineSpacing();
    // heightForWidth() keeps a single line at full-size height, so a shrunk one is centred in it:
    // a height of 24 and a font of 16 start at 4.
    const qreal top = maximum == 1 ? (height() - metrics.height()) / 2 : 0;
    for (int i = 0; i < shown; ++i) {
        const QTextLine &line = lines.at(i);
        QString text = m_wrapped.mid(line.textStart(), line.textLength());
        // The last shown line gets all the remaining text instead of its own part; otherwise it
        // would fit its width and no "…" would show that more follows.
        if (i == shown - 1 && shown < lines.size())
            text = m_wrapped.mid(line.textStart());
        // Line ends keep their break; the trailing space would count against the width.
        text = text.trimmed();
        // Lines before the last go through here too, because with `wordEnds` a single word can be
        // wider than its line.
        const QString elided = metrics.elidedText(text, Qt::ElideRight, width);
        text = m_options.wordEnds ? atWordEnd(text, elided) : elided;
        const qreal textWidth = metrics.horizontalAdvance(text);
        qreal x = 0;
        if (m_alignment & Qt::AlignHCenter)
            x = (width - textWidth) / 2;
        else if (m_alignment & Qt::AlignRight)
            x = width - textWidth;
        // Drawing at a point places the baseline there, hence the ascent added to the line's top.
        painter.drawText(QPointF(x, top + i * lineHeight + metrics.ascent()), text);
    }
}

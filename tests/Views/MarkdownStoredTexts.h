/*
 * Pairs markdown sources with the text the editor displays for them, as plain data a test can loop
 * over. Several sources share one shown form, so the source cannot be rebuilt from the display:
 * "1.  x" and "1.\tx" both show "1.\tx", yet each must come back with its own spacing.
 */
#pragma once

// Stored texts that the markdown editor must write back byte for byte when nothing was edited,
// each with the text it shows (block breaks as "\n").
#include <QList>
#include <QString>

namespace MarkdownStoredTexts {

struct StoredText {
    const char *name;
    // Line terminators are part of the value: CR LF, lone CR, U+2028, U+2029 and U+0085 all show
    // as "\n" but have to survive in the source.
    QString markdown;
    QString shown;
};

// Builds a new list on each call, so a caller may change its copy freely.
inline QList<StoredText> all()
{
    // Markers go only in pairs. In "a * b ` c ** d" the single star pairs with the first of the
    // two, leaving "a  b ` c * d", while "a ` b * c" stays whole. Code fences give no protection:
    // "* x *" inside one shows as " x ". Indented list lines keep their blank after the marker,
    // where unindented ones show a tab.
    return {
        {"mixed", "# Plan\n- read **all** files\n3. check `x`\n4. write *notes*\n",
         "Plan\n-\tread all files\n3.\tcheck x\n4.\twrite notes\n"},
        {"list from 9", "9. ninth\n10. tenth", "9.\tninth\n10.\ttenth"},
        {"list from 0", "0. zero\n1. one", "0.\tzero\n1.\tone"},
        {"leading zeros", "007. a\n008. b", "007.\ta\n008.\tb"},
        {"split by a blank line", "1. a\n\n2. b", "1.\ta\n\n2.\tb"},
        {"split by a bullet", "1. a\n- b\n2. c", "1.\ta\n-\tb\n2.\tc"},
        {"two blanks after the number", "1.  x", "1.\tx"},
        {"tab after the number", "1.\tx", "1.\tx"},
        {"tab and blank after the number", "3.\t x", "3.\tx"},
        {"two blanks after the dash", "-  x", "-\t x"},
        {"nested lists", "- a\n  - b\n  1. c\n    2. d", "-\ta\n  - b\n  1. c\n    2. d"},
        {"heading with bold", "# **Plan** now", "Plan now"},
        {"heading with italic and code", "## *it* and `code`", "it and code"},
        {"empty headings", "# \n## ", "\n"},
        {"two blanks after #", "#  A", " A"},
        {"one trailing line break", "a\n", "a\n"},
        {"three trailing line breaks", "a\n\n\n", "a\n\n\n"},
        {"only line breaks", "\n\n", "\n\n"},
        {"hard breaks", "one  \ntwo\\\nthree", "one  \ntwo\\\nthree"},
        {"table", "| a | b |\n|---|---|\n| 1 | 2 |", "| a | b |\n|---|---|\n| 1 | 2 |"},
        {"code fence", "```\n* x *\n# y\n1. z\n```", "```\n x \ny\n1.\tz\n```"},
        {"CR LF", "a\r\nb\r\n", "a\nb\n"},
        {"lone CR", "a\rb", "a\nb"},
        {"line separator", QStringLiteral(u"a\u2028b\u2028"), "a\nb\n"},
        {"next line", QStringLiteral(u"a\u0085b"), "a\nb"},
        {"mixed terminators", QStringLiteral(u"a\r\nb\nc\u2029d"), "a\nb\nc\nd"},
        {"arabic-indic digits", QStringLiteral(u"\u0661. x"), QStringLiteral(u"\u0661.\tx")},
        {"bold italic", "***both***", "*both*"},
        {"adjacent bold runs", "**a****b**", "ab"},
        {"unpaired markers", "a * b ` c ** d", "a  b ` c * d"},
        {"lone markers", "a ` b * c", "a ` b * c"},
        {"italic inside bold", "**a *b* c**", "a *b* c"},
        {"empty code span", "a `` b", "a `` b"},
        {"stars in arithmetic", "2**3", "2**3"},
        {"four stars", "****", "****"},
        {"bare bullet", "- ", "-\t"},
        {"not markers", "### x\n#x\n1) x\n1.x\n-x\n-\tx", "### x\n#x\n1) x\n1.x\n-x\n-\tx"},
        {"non-breaking space", QStringLiteral(u"a\u00A0b"), QStringLiteral(u"a\u00A0b")},
        {"token in bold", "**see {{VAR:x}} now**", "see {{VAR:x}} now"},
        {"empty", "", ""},
    };
}

} // namespace MarkdownStoredTexts

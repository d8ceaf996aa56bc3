/*
 * Filters UTF-16 text down to what an XML document can hold and then turns markup characters into
 * references; escaped runs allowed first, so its callers need not.
 */
#include "render/XmlText.h"

namespace xml_text {

namespace {

bool forbiddenControl(char16_t c) { return c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'; }

}  // namespace

QString allowed(QStringView text) {
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // The bounds test comes first, so a high surrogate at the very end of the text falls to
        // the next branch and becomes U+FFFD.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            kept.append(text.mid(i, 2));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            kept.append(QChar(QChar::ReplacementCharacter));
        } else if (!forbiddenControl(c) && c != 0xFFFE && c != 0xFFFF) {
            kept.append(QChar(c));
        }
    }
    return kept;
}

QString escaped(QStringView text) {
    const QString clean = allowed(text);
    QString out;
    // The extra eighth is only room set aside; text with more references makes the string grow.
    out.reserve(clean.size() + clean.size() / 8);
    for (QChar c : clean) {
        switch (c.unicode()) {
        case u'&': out.append(QLatin1String("&amp;")); break;
        case u'<': out.append(QLatin1String("&lt;")); break;
        case u'>': out.append(QLatin1String("&gt;")); break;
        case u'"': out.append(QLatin1String("&quot;")); break;
        case u'\'': out.append(QLatin1String("&apos;")); break;
        default: out.append(c);
        }
    }
    return out;
}

}  // namespace xml_text

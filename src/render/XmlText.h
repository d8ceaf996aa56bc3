#pragma once
#include <QString>
#include <QStringView>

// Text from a drawing on its way into a document: titles and labels are the
// user's, so nothing in them may become markup, and a viewer must be able to
// read every character.
namespace xml_text {

// The text with what an XML document cannot hold taken out: C0 controls other
// than tab, line feed and carriage return (NUL among them) are dropped,
// U+FFFE and U+FFFF too, and a surrogate without its partner becomes U+FFFD.
QString allowed(QStringView text);

// Allowed text as XML character data, fit for an element's content or a
// quoted attribute: & < > " ' written as references.
QString escaped(QStringView text);

}  // namespace xml_text

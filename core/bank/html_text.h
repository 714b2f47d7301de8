// HTML as plain text, for question texts a learning platform writes as HTML.
#pragma once

#include <QString>

namespace bank {

// HTML as text: its tags left out, <br> and the end of a paragraph as line breaks, the common
// entities and character references read.
QString htmlText(const QString &html);

} // namespace bank

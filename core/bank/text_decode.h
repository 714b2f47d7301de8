// The text of a question file in the encodings teachers' files come in.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace bank {

// `bytes` as text: UTF-8 (its byte-order mark taken off), UTF-16 with a byte-order mark, or else
// Windows-1251 (what a Russian Windows saves as "ANSI"). Nullopt when it is not text: it holds a
// NUL or another control character than a tab, a line break or a form feed, or is valid in none of
// them.
std::optional<QString> decodeText(QByteArrayView bytes);

// Whether `text` holds a control character that a text file may not: any below U+0020 but a tab, a
// line break or a form feed (what decodeText refuses a file for).
bool hasControlCharacter(QStringView text);

// Makes a CR alone in `text` (a line end as old Mac editors write it) a LF; a CRLF stays.
void endLinesWithLf(QString &text);

// `bytes` read as Windows-1251; nullopt when one of them (0x98) stands for no character.
std::optional<QString> fromWindows1251(QByteArrayView bytes);

} // namespace bank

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

// `bytes` read as Windows-1251; nullopt when one of them (0x98) stands for no character.
std::optional<QString> fromWindows1251(QByteArrayView bytes);

} // namespace bank

// minizip reading a workbook from any QIODevice: a file by any name on any system, or bytes in
// memory.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>
#include <optional>
#include <unzip.h>

namespace sheet {

// `device` (open for reading, and seekable) as a zip archive; nullptr when it is not one.
// unzClose leaves the device open.
unzFile openZip(QIODevice &device);
// An archive open for reading, closed when it goes: Zip zip(openZip(device), &unzClose).
using Zip = std::unique_ptr<void, decltype(&unzClose)>;

// What one part of an archive may unpack to: far beyond what a workbook or a document of
// questions takes, and a bound on what a small file that unpacks to a great deal costs.
inline constexpr qsizetype maxPartBytes = 64 * 1024 * 1024;

// The part `name` of `zip` unpacked; nullopt when the archive has none, it does not unpack whole
// or it unpacks to more than maxPartBytes.
std::optional<QByteArray> zipPart(unzFile zip, const QString &name);

} // namespace sheet

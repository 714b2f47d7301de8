// minizip reading a workbook from any QIODevice: a file by any name on any system, or bytes in
// memory.
#pragma once

#include <QIODevice>
#include <unzip.h>

namespace sheet {

// `device` (open for reading, and seekable) as a zip archive; nullptr when it is not one.
// unzClose leaves the device open.
unzFile openZip(QIODevice &device);

} // namespace sheet

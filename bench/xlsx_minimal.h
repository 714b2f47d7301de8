// The reference for the XLSX export: the least a program does to write the same cells with
// libxlsxwriter in its constant-memory mode, and nothing else (no header format, no column
// widths, no check of what was written, no temporary file).
#pragma once

#include "core/reply/records.h"

#include <QString>

bool writeMinimalXlsx(const QString &fileName, const RecordArray &records);

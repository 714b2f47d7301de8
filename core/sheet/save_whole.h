// The one way a file of the client's is saved: through a QSaveFile, and only said to be saved when
// every write reached the disk. Qt 6.4's QSaveFile::commit() returns true on a full disk after a
// write that failed in its buffer's flush, leaving an empty file in place of the earlier one: a
// save is ended here instead.
#pragma once

#include <QSaveFile>
#include <QString>

namespace sheet {

// Ends a save into `file`: when `written` (every write of the caller's returned all it was given),
// flushes it and commits it. Drops it instead when `written` is false, the flush fails or a write
// failed all the same, and an earlier file of its name stays as it was. True only when the file is
// whole under its name.
bool commitWhole(QSaveFile &file, bool written);

// Copies the file `from` to `to`, which is replaced only once the copy is whole (commitWhole) and
// gets the permissions any saved file gets (a temporary file is readable by its owner alone).
bool copyWhole(const QString &from, const QString &to);

} // namespace sheet

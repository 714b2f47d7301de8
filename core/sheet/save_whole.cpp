/*
 * Copies a file in pieces into a QSaveFile, then commits it or cancels it by one success flag.
 */
#include "core/sheet/save_whole.h"

#include <QFile>

namespace sheet {

bool commitWhole(QSaveFile &file, bool written)
{
    if (!written || !file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool copyWhole(const QString &from, const QString &to)
{
    QFile in(from);
    QSaveFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    QByteArray piece(1 << 20, Qt::Uninitialized);
    bool written = true;
    // A read of 0 is the end of the file and keeps `written` true; -1 or a short write clears it,
    // so commitWhole cancels.
    for (qint64 read; written && (read = in.read(piece.data(), piece.size())) != 0;)
        written = read > 0 && out.write(piece.constData(), read) == read;
    return commitWhole(out, written);
}

} // namespace sheet

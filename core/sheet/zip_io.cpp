/*
 * Lets minizip read an archive through a QIODevice and unpacks single parts of it into memory.
 * openZip hands minizip a table of callbacks, and the device travels through them as the stream
 * pointer, so it has to outlive the unzFile.
 */
#include "core/sheet/zip_io.h"

namespace sheet {

namespace {

QIODevice *deviceOf(voidpf stream)
{
    return static_cast<QIODevice *>(stream);
}

// The "file name" given to unzOpen2_64 is the device's address, which comes back here and is
// passed on as the stream.
voidpf ZCALLBACK open(voidpf, const void *device, int)
{
    return const_cast<void *>(device);
}

uLong ZCALLBACK read(voidpf, voidpf stream, void *buffer, uLong size)
{
    // A failed read is -1 in Qt; as an unsigned count it would look huge, so it becomes 0.
    return uLong(
        qMax<qint64>(0, deviceOf(stream)->read(static_cast<char *>(buffer), qint64(size))));
}

uLong ZCALLBACK write(voidpf, voidpf, const void *, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK tell(voidpf, voidpf stream)
{
    return ZPOS64_T(deviceOf(stream)->pos());
}

long ZCALLBACK seek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    QIODevice *device = deviceOf(stream);
    const qint64 base = origin == ZLIB_FILEFUNC_SEEK_CUR   ? device->pos()
                        : origin == ZLIB_FILEFUNC_SEEK_END ? device->size()
                                                           : 0;
    const qint64 to = base + qint64(offset);
    return to >= 0 && to <= device->size() && device->seek(to) ? 0 : -1;
}

int ZCALLBACK close(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK error(voidpf, voidpf)
{
    return 0;
}

} // namespace

unzFile openZip(QIODevice &device)
{
    zlib_filefunc64_def io{open, read, write, tell, seek, close, error, nullptr};
    return unzOpen2_64(&device, &io);
}

std::optional<QByteArray> zipPart(unzFile zip, const QString &name)
{
    if (unzLocateFile(zip, name.toUtf8().constData(), 1) != UNZ_OK ||
        unzOpenCurrentFile(zip) != UNZ_OK)
        return std::nullopt;
    QByteArray bytes;
    char piece[1 << 14];
    int read = 0;
    while ((read = unzReadCurrentFile(zip, piece, sizeof piece)) > 0) {
        if (bytes.size() + read > maxPartBytes)
            break;
        bytes.append(piece, read);
    }
    // The close comes first so that it runs even after a failed read. It also reports a CRC
    // mismatch; `read` is 0 only at the end of the part, not after an error or the size limit.
    const bool whole = unzCloseCurrentFile(zip) == UNZ_OK && read == 0;
    if (!whole)
        return std::nullopt;
    return bytes;
}

} // namespace sheet

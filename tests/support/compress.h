// Bodies in the content codings a server may send (RFC 9110): gzip and deflate (zlib's format),
// made with zlib as a web server's own compression makes them.
#pragma once

#include <QByteArray>
#include <zlib.h>

// `bytes` (or `bytes` repeated `times` times) compressed; windowBits 31: gzip, 15: zlib. Level 1
// is nginx's default (gzip_comp_level), 9 the smallest.
inline QByteArray zlibCompressed(const QByteArray &bytes, int windowBits, qint64 times = 1,
                                 int level = Z_BEST_COMPRESSION)
{
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out;
    char buffer[64 * 1024];
    for (qint64 round = 0; round < times; ++round) {
        const bool last = round + 1 == times;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
        stream.avail_in = uInt(bytes.size());
        int status = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0 || (last && status != Z_STREAM_END));
    }
    deflateEnd(&stream);
    return out;
}

inline QByteArray gzipped(const QByteArray &bytes, qint64 times = 1, int level = Z_BEST_COMPRESSION)
{
    return zlibCompressed(bytes, 31, times, level);
}

inline QByteArray deflated(const QByteArray &bytes)
{
    return zlibCompressed(bytes, 15);
}

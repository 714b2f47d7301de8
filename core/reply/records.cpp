/*
 * Reads members out of the flat arrays behind a RecordArray. A name is turned into an index into
 * the key list, that index is matched against the element's slice of values, and the bytes found
 * become a QString last. An index means something only for the array that gave it and its copies,
 * as it is a position in that array's own key list.
 */
#include "core/reply/records.h"

#include "core/reply/record_store.h"

#include <QStringDecoder>
#include <algorithm>

using Data = RecordArray::Data;

qsizetype RecordArray::size() const
{
    return d_ ? qsizetype(d_->elements.size()) : 0;
}

int RecordArray::keyId(QLatin1StringView key) const
{
    if (!d_)
        return -1;
    const QByteArray utf8 = QString(key).toUtf8();
    const std::string_view name(utf8.constData(), size_t(utf8.size()));
    const auto found = std::find(d_->keys.begin(), d_->keys.end(), name);
    return found == d_->keys.end() ? -1 : int(found - d_->keys.begin());
}

RecordArray::Member RecordArray::member(qsizetype index, int keyId) const
{
    Member value;
    members(index, &keyId, &value, 1);
    return value;
}

void RecordArray::members(qsizetype index, const int *keyIds, Member *out, qsizetype count) const
{
    // A default-constructed array has size 0, so this check also keeps a null d_ from being
    // dereferenced.
    if (index < 0 || index >= size() || !d_->elements[size_t(index)].isObject) {
        std::fill(out, out + count, Member{Kind::NotAnObject, {}});
        return;
    }
    std::fill(out, out + count, Member{});
    const size_t first = d_->elements[size_t(index)].firstValue;
    // With firstValue 0 and 3 and five values, element 0 reads values 0 to 2 and element 1 reads 3
    // and 4.
    const size_t last = size_t(index) + 1 < d_->elements.size()
                            ? d_->elements[size_t(index) + 1].firstValue
                            : d_->values.size();
    // In the reply's order, so that of a name given twice the last one counts.
    for (size_t v = first; v < last; ++v) {
        const Data::Value &value = d_->values[v];
        for (qsizetype i = 0; i < count; ++i) {
            // An id of -1 equals no unsigned key, so its entry stays Missing.
            if (keyIds[i] != int(value.key))
                continue;
            out[i].kind = value.kind;
            // The view points into the shared text block, so it must not outlive the last copy
            // holding these records.
            out[i].utf8 = value.kind == Kind::Text
                              ? QByteArrayView(d_->text.data() + value.start, value.size)
                              : QByteArrayView();
        }
    }
}

std::optional<QString> RecordArray::text(qsizetype index, QLatin1StringView key) const
{
    const Member value = member(index, keyId(key));
    switch (value.kind) {
    case Kind::Missing:
    case Kind::Null:
        return QStringLiteral("0");
    case Kind::Text:
        return toText(value.utf8);
    case Kind::NotAnObject:
    case Kind::Other:
        break;
    }
    return std::nullopt;
}

QString RecordArray::toText(QByteArrayView utf8)
{
    // QString::fromUtf8 drops a byte order mark at the start; JSON keeps it as a character.
    if (!utf8.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(utf8);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

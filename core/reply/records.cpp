#include "core/reply/records.h"

#include "core/reply/record_store.h"

#include <QJsonObject>
#include <QLocale>
#include <QStringDecoder>
#include <algorithm>

using Data = RecordArray::Data;

QString RecordArray::numberOrText(const QJsonValue &value)
{
    if (!value.isDouble())
        return value.toString();
    // Qt's parser keeps the number only: written back, as short as it reads the same.
    return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
}

RecordArray RecordArray::fromJson(const QJsonArray &array)
{
    RecordBuilder builder(0);
    for (const QJsonValue &element : array) {
        builder.startElement();
        if (!element.isObject()) {
            builder.notAnObject();
            continue;
        }
        builder.startObject();
        const QJsonObject object = element.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const qint64 key = builder.keyIndex(it.key().toStdString());
            const QJsonValue value = it.value();
            bool added = false;
            if (key >= 0 && (value.isString() || value.isDouble()))
                added = builder.addMember(quint32(key), Data::TextSlot,
                                          numberOrText(value).toStdString());
            else if (key >= 0)
                added = builder.addMember(quint32(key),
                                          value.isNull() ? Data::NullSlot : Data::OtherSlot);
            if (!added)
                return {}; // beyond what a reply can hold
        }
    }
    return builder.finish();
}

qsizetype RecordArray::size() const
{
    return d_ ? qsizetype(d_->firstSlot.size()) - 1 : 0;
}

int RecordArray::keyId(QLatin1StringView key) const
{
    if (!d_)
        return -1;
    const QByteArray utf8 = QString(key).toUtf8();
    const std::string_view name(utf8.constData(), size_t(utf8.size()));
    for (size_t i = 0; i < d_->keys.size(); ++i)
        if (d_->keys[i] == name)
            return int(i);
    return -1;
}

RecordArray::Member RecordArray::member(qsizetype index, int keyId) const
{
    Member value;
    members(index, &keyId, &value, 1);
    return value;
}

void RecordArray::members(qsizetype index, const int *keyIds, Member *out, qsizetype count) const
{
    if (index < 0 || index >= size()) {
        std::fill(out, out + count, Member{Kind::NotAnObject, {}});
        return;
    }
    const Data::Slot *first = d_->entries.data() + d_->firstSlot[size_t(index)];
    const Data::Slot *last = d_->entries.data() + d_->firstSlot[size_t(index) + 1];
    if (first != last && first->key >> Data::kindShift == Data::NotAnObjectSlot) {
        std::fill(out, out + count, Member{Kind::NotAnObject, {}});
        return;
    }
    std::fill(out, out + count, Member{});
    for (const Data::Slot *slot = first; slot != last; ++slot) {
        const quint32 key = slot->key & Data::keyMask;
        for (qsizetype i = 0; i < count; ++i) {
            if (keyIds[i] < 0 || key != quint32(keyIds[i]))
                continue;
            switch (slot->key >> Data::kindShift) {
            case Data::TextSlot:
                out[i] = {Kind::Text, QByteArrayView(d_->text.data() + slot->start,
                                                     qsizetype(slot[1].start - slot->start))};
                break;
            case Data::NullSlot:
                out[i] = {Kind::Null, {}};
                break;
            default:
                out[i] = {Kind::Other, {}};
                break;
            }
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

// The records of a JSON reply array (grade, test or question records), kept as the reply had
// them and read member by member.
#pragma once

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <memory>
#include <optional>

// A JSON array of records (record_store.h): the member names once, the text values in one
// block. A value becomes a QString only when it is read, so showing a few rows of a long list
// costs a few strings. Copies share the records; they may be read on any thread.
class RecordArray
{
public:
    // How one member of one element reads.
    enum class Kind : quint8 {
        NotAnObject, // the element itself is not an object
        Missing,
        Null,
        Text,  // a string, or a number, as text
        Other, // a boolean, an array or an object
    };
    struct Member
    {
        Kind kind = Kind::Missing;
        QByteArrayView utf8; // the value of a Text member, unescaped
    };

    RecordArray() = default;

    qsizetype size() const;

    // The text of member `key` of element `index`: the member's string, or its number as the
    // reply wrote it ("5", "4.50", "1e999"), or "0" when the member is missing or null. nullopt
    // when the element is not an object or the member is a boolean, an array or an object: such
    // a record cannot be shown.
    std::optional<QString> text(qsizetype index, QLatin1StringView key) const;

    // A member name looked up once for reading many elements; -1 when no element has it.
    int keyId(QLatin1StringView key) const;
    // Member `keyId` of element `index`; when an object has the name twice, the last one counts.
    Member member(qsizetype index, int keyId) const;
    // Members `keyIds` of element `index` into `out` (as many), in one pass over the element.
    void members(qsizetype index, const int *keyIds, Member *out, qsizetype count) const;

    // UTF-8 text as a member's text reads: all of it, a byte order mark at the start included.
    static QString toText(QByteArrayView utf8);

    struct Data;

private:
    explicit RecordArray(std::shared_ptr<const Data> data) : d_(std::move(data)) {}
    friend class RecordBuilder;

    std::shared_ptr<const Data> d_;
};

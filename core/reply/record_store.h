// How a RecordArray keeps its records, and the builder that fills one element after another.
// Shared by the record reading (records.cpp) and the reply reader, which adds members as it
// parses them: inline, as it runs once for every member of a reply.
#pragma once

#include "core/reply/records.h"

#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The elements of a record array. Every member of every object is a slot: its name (an index
// into `keys`) and where its text starts in `text`; it ends where the next slot starts. An
// element that is not an object is one slot marked so.
struct RecordArray::Data
{
    static constexpr quint32 kindShift = 29;
    static constexpr quint32 keyMask = (1u << kindShift) - 1;
    static constexpr quint32 maxKeys = keyMask; // one past the largest key index
    enum SlotKind : quint32 { TextSlot = 0, NullSlot = 1, OtherSlot = 2, NotAnObjectSlot = 3 };

    struct Slot
    {
        quint32 key; // key index | SlotKind << kindShift
        quint32 start;
    };

    std::vector<quint32> firstSlot; // per element, then one past the last slot
    std::vector<Slot> entries;      // then one whose start is the end of `text`
    std::vector<std::string> keys;
    std::string text;
};

// Adds one element after another to a RecordArray. Member names repeat from record to record in
// the same order, so each is first compared with the name at its place in the previous object.
class RecordBuilder
{
public:
    using Data = RecordArray::Data;

    // `textCapacity`: about how many bytes of text the elements hold.
    explicit RecordBuilder(qsizetype textCapacity)
    {
        d_->text.reserve(size_t(textCapacity));
        // A guess that lets a typical reply fill the vectors without growing them more than once.
        d_->firstSlot.reserve(size_t(textCapacity / 128 + 1));
        d_->entries.reserve(size_t(textCapacity / 32 + 1));
    }

    void startElement() { d_->firstSlot.push_back(quint32(d_->entries.size())); }
    void notAnObject() { addSlot(Data::NotAnObjectSlot << Data::kindShift); }
    void startObject() { position_ = 0; }

    // The index of a clean name (no escapes) whose raw bytes start at `raw`, if it is the one at
    // this place in the previous object; -1 otherwise. `end` bounds the readable bytes.
    qint64 repeatedKey(const char *raw, const char *end) const
    {
        if (position_ >= previousKeys_.size())
            return -1;
        const quint32 key = previousKeys_[position_];
        if (!cleanKey_[key])
            return -1;
        const std::string &name = d_->keys[key];
        if (qint64(name.size()) >= end - raw || std::memcmp(raw, name.data(), name.size()) != 0 ||
            raw[name.size()] != '"')
            return -1;
        return key;
    }

    // Adds a member of the current object; false when the array would outgrow what it can hold.
    bool addMember(quint32 key, Data::SlotKind kind, std::string_view value = {})
    {
        if (position_ < previousKeys_.size())
            previousKeys_[position_] = key;
        else
            previousKeys_.push_back(key);
        ++position_;
        return addSlot(key | kind << Data::kindShift, value);
    }

    // The index of name `name` (unescaped), added if new; -1 when there are too many names.
    qint64 keyIndex(std::string_view name)
    {
        const auto found = index_.find(std::string(name));
        if (found != index_.end())
            return found->second;
        if (d_->keys.size() >= Data::maxKeys)
            return -1;
        const auto key = quint32(d_->keys.size());
        d_->keys.emplace_back(name);
        cleanKey_.push_back(name.find_first_of("\\\"") == std::string_view::npos);
        index_.emplace(name, key);
        return key;
    }

    RecordArray finish()
    {
        d_->firstSlot.push_back(quint32(d_->entries.size()));
        d_->entries.push_back({0, quint32(d_->text.size())});
        return RecordArray(std::move(d_));
    }

private:
    bool addSlot(quint32 key, std::string_view value = {})
    {
        if (d_->text.size() + value.size() > std::numeric_limits<quint32>::max() ||
            d_->entries.size() >= std::numeric_limits<quint32>::max())
            return false;
        d_->entries.push_back({key, quint32(d_->text.size())});
        d_->text.append(value);
        return true;
    }

    std::shared_ptr<Data> d_ = std::make_shared<Data>();
    std::unordered_map<std::string, quint32> index_;
    std::vector<bool> cleanKey_;
    std::vector<quint32> previousKeys_;
    size_t position_ = 0;
};

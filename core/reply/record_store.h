// How a RecordArray keeps its records, and the builder that fills one element after another.
// Shared by the record reading (records.cpp), the reply reader and the tests' reference reading.
#pragma once

#include "core/reply/records.h"

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The elements of a record array, as plain arrays: every member of every object is a Value, in
// the order of the reply; an element's members run from its firstValue to the next element's.
struct RecordArray::Data
{
    // Member names are counted in 16 bits: a reply with more different names than that is more
    // than a reply may hold.
    static constexpr size_t maxKeys = std::numeric_limits<quint16>::max() + size_t(1);

    struct Value
    {
        quint32 start = 0;      // a Text value: where its bytes start in `text`
        quint32 size = 0;       // and how many there are
        quint16 key = 0;        // its name, an index into `keys`
        Kind kind = Kind::Text; // Text, Null or Other
    };
    struct Element
    {
        quint32 firstValue = 0; // its first member, an index into `values`
        bool isObject = true;   // false: no members; reading one gives Kind::NotAnObject
    };

    std::vector<std::string> keys; // every member name once, unescaped UTF-8
    std::vector<Element> elements;
    std::vector<Value> values;
    std::string text; // the texts of the Text values one after another, unescaped UTF-8
};

// Adds one element after another to a RecordArray.
class RecordBuilder
{
public:
    using Data = RecordArray::Data;

    // `textCapacity`: about how many bytes of text the elements hold.
    explicit RecordBuilder(qsizetype textCapacity = 0)
    {
        d_->text.reserve(size_t(textCapacity));
        // A guess that lets a typical reply fill the arrays without growing them more than once.
        d_->elements.reserve(size_t(textCapacity / 128 + 1));
        d_->values.reserve(size_t(textCapacity / 32 + 1));
    }

    // Starts the next element; false when the array would outgrow what it can hold.
    bool addElement(bool isObject)
    {
        if (d_->values.size() >= std::numeric_limits<quint32>::max())
            return false;
        d_->elements.push_back({quint32(d_->values.size()), isObject});
        position_ = 0;
        return true;
    }

    // The key of member name `name` (unescaped UTF-8), added if new; nullopt when there are too
    // many names. Names repeat from object to object in the same order, so each is first
    // compared with the one at its place in the previous object.
    std::optional<quint16> key(std::string_view name)
    {
        if (position_ < lastKeys_.size() && d_->keys[lastKeys_[position_]] == name)
            return lastKeys_[position_];
        const auto found = index_.find(name);
        if (found != index_.end())
            return found->second;
        if (d_->keys.size() >= Data::maxKeys)
            return std::nullopt;
        const auto key = quint16(d_->keys.size());
        d_->keys.emplace_back(name);
        index_.emplace(name, key);
        return key;
    }

    // Adds a member to the current element, which is an object; false when the array would
    // outgrow what it can hold.
    bool addText(quint16 key, std::string_view text)
    {
        if (d_->text.size() + text.size() > std::numeric_limits<quint32>::max())
            return false;
        const auto start = quint32(d_->text.size());
        d_->text.append(text);
        return addValue({start, quint32(text.size()), key, Kind::Text});
    }
    bool addNull(quint16 key) { return addValue({0, 0, key, Kind::Null}); }
    bool addOther(quint16 key) { return addValue({0, 0, key, Kind::Other}); }

    RecordArray finish() { return RecordArray(std::move(d_)); }

private:
    using Kind = RecordArray::Kind;

    bool addValue(const Data::Value &value)
    {
        if (d_->values.size() >= std::numeric_limits<quint32>::max())
            return false;
        d_->values.push_back(value);
        if (position_ < lastKeys_.size())
            lastKeys_[position_] = value.key;
        else
            lastKeys_.push_back(value.key);
        ++position_;
        return true;
    }

    // Looks names up by std::string_view without making a std::string of each.
    struct NameHash : std::hash<std::string_view>
    {
        using is_transparent = void;
    };

    std::shared_ptr<Data> d_ = std::make_shared<Data>();
    std::unordered_map<std::string, quint16, NameHash, std::equal_to<>> index_; // keys by name
    std::vector<quint16> lastKeys_; // the previous object's keys, in its order
    size_t position_ = 0;           // the current member's place in its object
};

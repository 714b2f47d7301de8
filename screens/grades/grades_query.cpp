// What a query shows: the records that hold each word of its search and are of its class and
// test, in its order.
#include "screens/grades/grades_index.h"

#include <algorithm>
#include <numeric>
#include <string_view>

namespace {

// The words of a search, folded.
QStringList searchWords(const QString &search)
{
    return searchFold(search).simplified().split(u' ', Qt::SkipEmptyParts);
}

} // namespace

bool GradesQuery::isDefault() const
{
    return search.trimmed().isEmpty() && !klass && !test && order == Order::Server;
}

void GradesIndex::markWord(const QString &word, std::vector<quint8> &hits) const
{
    std::vector<quint8> classHits(classes_.values.size()), testHits(tests_.values.size());
    bool anyValue = false;
    for (auto [values, valueHits] :
         {std::pair{&classes_, &classHits}, std::pair{&tests_, &testHits}}) {
        for (size_t i = 0; i < values->values.size(); ++i)
            if (values->values[i].folded.contains(word)) {
                (*valueHits)[i] = 1;
                anyValue = true;
            }
    }

    // One pass over all names: each hit marks its record, and the search goes on after it.
    if (const std::optional<std::string> bytes = bytesOf(word)) {
        const std::string_view text(userBytes_);
        size_t row = 0;
        for (size_t at = text.find(*bytes); at != std::string_view::npos;
             at = text.find(*bytes, at)) {
            while (userStart_[row + 1] <= at)
                ++row;
            hits[row] = 1;
            at = userStart_[row + 1];
        }
    }
    for (const auto &[row, text] : userTexts_)
        if (text.contains(word))
            hits[row] = 1;

    if (anyValue)
        for (size_t row = 0; row < hits.size(); ++row)
            if (classOf_[row] != unreadable)
                hits[row] |= classHits[classOf_[row]] | testHits[testOf_[row]];
}

GradeRows GradesIndex::rows(const GradesQuery &query) const
{
    const size_t n = classOf_.size();
    // Which records the query shows, in the server's order.
    std::vector<quint8> shown(n, 1);
    for (const QString &word : searchWords(query.search)) {
        std::vector<quint8> hits(n);
        markWord(word, hits);
        for (size_t row = 0; row < n; ++row)
            shown[row] &= hits[row];
    }
    // Unreadable records have no class and no test; a value that no record has shows nothing.
    const auto keepOnly = [&](const std::vector<quint32> &ids, const Values &values,
                              const QString &text) {
        const std::optional<quint32> id = values.find(text);
        for (size_t row = 0; row < n; ++row)
            shown[row] &= id && ids[row] == *id;
    };
    if (query.klass)
        keepOnly(classOf_, classes_, *query.klass);
    if (query.test)
        keepOnly(testOf_, tests_, *query.test);

    GradeRows out;
    out.reserve(size_t(std::count(shown.begin(), shown.end(), 1)));
    switch (query.order) {
    case GradesQuery::Order::Server:
        for (size_t row = 0; row < n; ++row)
            if (shown[row])
                out.push_back(quint32(row));
        break;
    case GradesQuery::Order::Student: {
        const auto readableEnd = byStudent_.begin() + readable_;
        if (!query.descending) {
            for (auto it = byStudent_.begin(); it != readableEnd; ++it)
                if (shown[*it])
                    out.push_back(*it);
        } else {
            // The groups of equal names from the last, each in its own (the server's) order.
            for (size_t end = size_t(readable_); end > 0;) {
                size_t start = end - 1;
                while (start > 0 && sameStudent_[start])
                    --start;
                for (size_t i = start; i < end; ++i)
                    if (shown[byStudent_[i]])
                        out.push_back(byStudent_[i]);
                end = start;
            }
        }
        for (auto it = readableEnd; it != byStudent_.end(); ++it)
            if (shown[*it])
                out.push_back(*it);
        break;
    }
    case GradesQuery::Order::Class:
        orderByValue(classOf_, classes_, query.descending, shown, out);
        break;
    case GradesQuery::Order::Test:
        orderByValue(testOf_, tests_, query.descending, shown, out);
        break;
    case GradesQuery::Order::Grade:
        orderByValue(gradeOf_, grades_, query.descending, shown, out);
        break;
    }
    return out;
}

void GradesIndex::orderByValue(const std::vector<quint32> &ids, const Values &values,
                               bool descending, const std::vector<quint8> &shown,
                               GradeRows &out) const
{
    // A counting sort on the values' ranks: stable, and one pass over the records.
    quint32 ranks = 0;
    std::vector<quint32> bucketOf(values.values.size());
    for (const Value &value : values.values)
        ranks = qMax(ranks, value.rank + 1);
    for (size_t i = 0; i < values.values.size(); ++i)
        bucketOf[i] = descending ? ranks - 1 - values.values[i].rank : values.values[i].rank;
    // After the values: no grade, then the unreadable records.
    const auto bucket = [&](size_t row) {
        const quint32 id = ids[row];
        return id == unreadable ? ranks + 1 : id == noGrade ? ranks : bucketOf[id];
    };
    std::vector<quint32> starts(size_t(ranks) + 3);
    for (size_t row = 0; row < ids.size(); ++row)
        if (shown[row])
            ++starts[bucket(row) + 1];
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    out.resize(starts.back());
    for (size_t row = 0; row < ids.size(); ++row)
        if (shown[row])
            out[starts[bucket(row)]++] = quint32(row);
}

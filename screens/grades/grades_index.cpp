#include "screens/grades/grades_index.h"

#include <QChar>
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace {

constexpr char32_t yo = 0x451; // "ё", folded
constexpr char32_t ye = 0x435; // "е"

char32_t foldChar(char32_t c)
{
    c = QChar::toCaseFolded(c);
    return c == yo ? ye : c;
}

// Folded text one byte per character, for the characters of Russian names: ASCII at its own
// value and the Cyrillic block U+0400..U+047F at 0x80 + (c - 0x400). Byte order is then code
// point order. 0 stands for no byte: U+0000 and every other character.
uchar byteOfFolded(char32_t c)
{
    if (c > 0 && c < 0x80)
        return uchar(c);
    if (c >= 0x400 && c < 0x480)
        return uchar(0x80 + (c - 0x400));
    return 0;
}

char32_t charOfByte(uchar b)
{
    return b < 0x80 ? b : char32_t(0x400 + (b - 0x80));
}

// The byte of each character below U+0480 once folded; 0 when it has none.
const std::array<uchar, 0x480> &foldedBytes()
{
    static const std::array<uchar, 0x480> table = [] {
        std::array<uchar, 0x480> bytes{};
        for (char32_t c = 1; c < 0x480; ++c)
            if (c < 0x80 || c >= 0x400) // folded within their block, as a string folds them
                bytes[c] = byteOfFolded(foldChar(c));
        return bytes;
    }();
    return table;
}

// A folded word as one byte per character; nullopt when a character has no byte, so that no
// name kept as bytes can hold it.
std::optional<std::string> wordBytes(const QString &folded)
{
    std::string bytes;
    bytes.reserve(size_t(folded.size()));
    for (const QChar c : folded) {
        const uchar b = byteOfFolded(c.unicode());
        if (!b)
            return std::nullopt;
        bytes.push_back(char(b));
    }
    return bytes;
}

// A text the orders compare: folded bytes, or folded UTF-16 for what has no bytes.
struct Key
{
    const uchar *bytes = nullptr;
    const QChar *chars = nullptr;
    qsizetype size = 0;

    char32_t operator[](qsizetype i) const
    {
        return bytes ? charOfByte(bytes[i]) : char32_t(chars[i].unicode());
    }
    static Key of(const QString &text) { return {nullptr, text.constData(), text.size()}; }
};

bool isDigit(char32_t c)
{
    return c >= '0' && c <= '9';
}

// Code point order of the folded texts, except that runs of digits compare by their value:
// "5А" before "10Б", "Иванов 9" before "Иванов 10".
int naturalCompare(const Key &a, const Key &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size && j < b.size) {
        const char32_t x = a[i], y = b[j];
        if (isDigit(x) && isDigit(y)) {
            while (i < a.size && a[i] == '0')
                ++i;
            while (j < b.size && b[j] == '0')
                ++j;
            qsizetype endA = i, endB = j;
            while (endA < a.size && isDigit(a[endA]))
                ++endA;
            while (endB < b.size && isDigit(b[endB]))
                ++endB;
            if (endA - i != endB - j)
                return endA - i < endB - j ? -1 : 1;
            for (; i < endA; ++i, ++j)
                if (a[i] != b[j])
                    return a[i] < b[j] ? -1 : 1;
            continue;
        }
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    return i < a.size ? 1 : j < b.size ? -1 : 0;
}

const QByteArrayView zero("0");

// The text of a member as a card reads it: a missing or null member is "0".
QByteArrayView textOf(const RecordArray::Member &member)
{
    return member.kind == RecordArray::Kind::Text ? member.utf8 : zero;
}

bool readable(const RecordArray::Member &member)
{
    return member.kind != RecordArray::Kind::NotAnObject && member.kind != RecordArray::Kind::Other;
}

// A grade's mark, from its text without surrounding spaces.
GradeCounts::Mark markOf(QStringView grade)
{
    if (grade.size() == 1 && grade[0] >= u'2' && grade[0] <= u'5')
        return GradeCounts::Mark(grade[0].unicode() - u'2');
    return GradeCounts::Other;
}

// A grade written as a number: digits, with at most one "." or "," among them, and a sign.
std::optional<double> numberOf(QStringView grade)
{
    QString text = grade.toString();
    qsizetype digits = 0, separators = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 0x80)
            ++digits;
        else if (c == u'.' || c == u',')
            ++separators, text[i] = u'.';
        else if (!(i == 0 && (c == u'-' || c == u'+')))
            return std::nullopt;
    }
    if (!digits || separators > 1)
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

// Each text once, numbered in the order first met.
class Interner
{
public:
    quint32 id(QByteArrayView utf8, std::vector<QString> &texts)
    {
        const std::string_view key(utf8.data(), size_t(utf8.size()));
        const auto [it, added] = ids_.try_emplace(key, quint32(texts.size()));
        if (added)
            texts.push_back(QString::fromUtf8(utf8));
        return it->second;
    }

private:
    std::unordered_map<std::string_view, quint32> ids_;
};

// The words of a search, folded.
QStringList searchWords(const QString &search)
{
    QStringList words;
    const QString folded = searchFold(search);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= folded.size(); ++i) {
        if (i < folded.size() && !folded[i].isSpace())
            continue;
        if (i > start)
            words << folded.sliced(start, i - start);
        start = i + 1;
    }
    return words;
}

} // namespace

QString searchFold(QStringView text)
{
    QString folded = text.toString().toCaseFolded();
    folded.replace(QChar(yo), QChar(ye));
    return folded;
}

bool GradesQuery::isDefault() const
{
    return search.trimmed().isEmpty() && !klass && !test && order == Order::Server;
}

std::optional<double> GradeCounts::mean() const
{
    if (!numbers)
        return std::nullopt;
    return std::ldexp(scaledSum_ / double(numbers), sumScale);
}

// --- building ------------------------------------------------------------------------------

QStringList GradesIndex::Values::ordered() const
{
    std::vector<quint32> ids(values.size());
    std::iota(ids.begin(), ids.end(), 0);
    std::stable_sort(ids.begin(), ids.end(),
                     [this](quint32 a, quint32 b) { return values[a].rank < values[b].rank; });
    QStringList texts;
    texts.reserve(qsizetype(ids.size()));
    for (const quint32 id : ids)
        texts << values[id].text;
    return texts;
}

std::optional<quint32> GradesIndex::Values::find(const QString &text) const
{
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i].text == text)
            return quint32(i);
    return std::nullopt;
}

void GradesIndex::Values::rank()
{
    std::vector<quint32> ids(values.size());
    std::iota(ids.begin(), ids.end(), 0);
    const auto compare = [this](quint32 a, quint32 b) {
        return naturalCompare(Key::of(values[a].folded), Key::of(values[b].folded));
    };
    std::stable_sort(ids.begin(), ids.end(),
                     [&compare](quint32 a, quint32 b) { return compare(a, b) < 0; });
    quint32 rank = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0 && compare(ids[i - 1], ids[i]) != 0)
            ++rank;
        values[ids[i]].rank = rank;
    }
}

GradesIndex::GradesIndex(RecordArray records, const std::atomic<bool> *cancelled)
    : records_(std::move(records))
{
    const auto n = size_t(records_.size());
    const int userKey = records_.keyId(QLatin1StringView("user"));
    const int classKey = records_.keyId(QLatin1StringView("class"));
    const int testKey = records_.keyId(QLatin1StringView("testName"));
    const int gradeKey = records_.keyId(QLatin1StringView("grade"));
    classOf_.resize(n);
    testOf_.resize(n);
    gradeOf_.resize(n);
    userStart_.resize(n + 1);
    // A name kept as bytes takes a byte per character and one more: the memory is taken once.
    size_t characters = 0;
    for (size_t row = 0; row < n; ++row) {
        const RecordArray::Member user = records_.member(qsizetype(row), userKey);
        const QByteArrayView utf8 = textOf(user);
        characters += size_t(1 + std::count_if(utf8.begin(), utf8.end(),
                                               [](char c) { return (uchar(c) & 0xC0) != 0x80; }));
    }
    userBytes_.reserve(characters);

    Interner classIds, testIds, gradeIds;
    std::vector<QString> classTexts, testTexts, gradeTexts;
    for (size_t row = 0; row < n; ++row) {
        if (cancelled && row % 4096 == 0 && cancelled->load(std::memory_order_relaxed))
            return;
        const auto r = qsizetype(row);
        const RecordArray::Member user = records_.member(r, userKey);
        const RecordArray::Member klass = records_.member(r, classKey);
        const RecordArray::Member test = records_.member(r, testKey);
        const RecordArray::Member grade = records_.member(r, gradeKey);
        userStart_[row] = quint32(userBytes_.size());
        if (!readable(user) || !readable(klass) || !readable(test) || !readable(grade)) {
            classOf_[row] = testOf_[row] = gradeOf_[row] = unreadable;
            continue;
        }
        ++readable_;
        classOf_[row] = classIds.id(textOf(klass), classTexts);
        testOf_[row] = testIds.id(textOf(test), testTexts);
        gradeOf_[row] =
            grade.kind == RecordArray::Kind::Text ? gradeIds.id(grade.utf8, gradeTexts) : noGrade;
        addUser(quint32(row), textOf(user));
    }
    userStart_[n] = quint32(userBytes_.size());

    for (auto [texts, values] : {std::pair{&classTexts, &classes_}, std::pair{&testTexts, &tests_},
                                 std::pair{&gradeTexts, &grades_}}) {
        values->values.reserve(texts->size());
        for (QString &text : *texts) {
            QString folded = searchFold(text);
            values->values.push_back({std::move(text), std::move(folded), 0});
        }
        values->rank();
    }
    for (const Value &grade : grades_.values) {
        const QStringView trimmed = QStringView(grade.text).trimmed();
        gradeMark_.push_back(markOf(trimmed));
        gradeValue_.push_back(numberOf(trimmed));
    }
    if (!cancelled || !cancelled->load())
        orderStudents();
}

void GradesIndex::addUser(quint32 row, QByteArrayView utf8)
{
    // UTF-8 read here for ASCII and two-byte characters, which is all of a Russian name; any
    // other character sends the name to the texts.
    const std::array<uchar, 0x480> &bytes = foldedBytes();
    const size_t start = userBytes_.size();
    const auto *p = reinterpret_cast<const uchar *>(utf8.data());
    const uchar *end = p + utf8.size();
    while (p < end) {
        char32_t c = *p;
        if (c >= 0x80) {
            if ((c & 0xE0) != 0xC0 || p + 1 == end || (p[1] & 0xC0) != 0x80)
                break;
            c = (c & 0x1F) << 6 | (p[1] & 0x3F);
            ++p;
        }
        const uchar b = c < 0x480 ? bytes[c] : 0;
        if (!b)
            break;
        userBytes_.push_back(char(b));
        ++p;
    }
    if (p < end) {
        userBytes_.resize(start);
        userTexts_.emplace_back(row, searchFold(QString::fromUtf8(utf8)));
        return;
    }
    userBytes_.push_back('\0');
}

void GradesIndex::orderStudents()
{
    const size_t n = classOf_.size();
    // The name of a readable record: its bytes (without their 0), or its text.
    const auto key = [this](quint32 row) -> Key {
        const quint32 start = userStart_[row], end = userStart_[row + 1];
        if (end > start)
            return {reinterpret_cast<const uchar *>(userBytes_.data()) + start, nullptr,
                    qsizetype(end - start - 1)};
        const auto text = std::lower_bound(
            userTexts_.begin(), userTexts_.end(), row,
            [](const std::pair<quint32, QString> &entry, quint32 r) { return entry.first < r; });
        return Key::of(text->second);
    };
    byStudent_.reserve(n);
    for (size_t row = 0; row < n; ++row)
        if (classOf_[row] != unreadable)
            byStudent_.push_back(quint32(row));
    std::stable_sort(byStudent_.begin(), byStudent_.end(),
                     [&key](quint32 a, quint32 b) { return naturalCompare(key(a), key(b)) < 0; });
    sameStudent_.resize(n);
    for (size_t i = 1; i < byStudent_.size(); ++i)
        sameStudent_[i] = naturalCompare(key(byStudent_[i - 1]), key(byStudent_[i])) == 0;
    for (size_t row = 0; row < n; ++row)
        if (classOf_[row] == unreadable)
            byStudent_.push_back(quint32(row));
}

// --- reading -------------------------------------------------------------------------------

bool GradesIndex::isReadable(qsizetype row) const
{
    return classOf_[size_t(row)] != unreadable;
}

QStringList GradesIndex::classes() const
{
    return classes_.ordered();
}

QStringList GradesIndex::tests() const
{
    return tests_.ordered();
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
    if (const std::optional<std::string> bytes = wordBytes(word)) {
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

GradesStatistics GradesIndex::statistics(const GradeRows *rows) const
{
    GradesStatistics result;
    std::vector<GradeCounts> perClass(classes_.values.size());
    const auto add = [this](GradeCounts &counts, quint32 grade) {
        ++counts.results;
        if (grade == unreadable || grade == noGrade) {
            ++counts.marks[grade == noGrade ? GradeCounts::None : GradeCounts::Other];
            return;
        }
        ++counts.marks[gradeMark_[grade]];
        if (const std::optional<double> &value = gradeValue_[grade])
            counts.addNumber(*value);
    };
    const auto count = [&](quint32 row) {
        const quint32 klass = classOf_[row];
        add(result.all, gradeOf_[row]);
        add(klass == unreadable ? result.unreadable : perClass[klass], gradeOf_[row]);
    };
    if (rows)
        std::for_each(rows->begin(), rows->end(), count);
    else
        for (quint32 row = 0; row < quint32(classOf_.size()); ++row)
            count(row);

    std::vector<quint32> ids(classes_.values.size());
    std::iota(ids.begin(), ids.end(), 0);
    std::stable_sort(ids.begin(), ids.end(), [this](quint32 a, quint32 b) {
        return classes_.values[a].rank < classes_.values[b].rank;
    });
    for (const quint32 id : ids)
        if (perClass[id].results)
            result.classes.append({classes_.values[id].text, perClass[id]});
    return result;
}

qsizetype GradesIndex::bytes() const
{
    const auto vectorBytes = [](const auto &v) { return qsizetype(v.capacity() * sizeof(v[0])); };
    qsizetype total = qsizetype(userBytes_.capacity()) + vectorBytes(userStart_) +
                      vectorBytes(classOf_) + vectorBytes(testOf_) + vectorBytes(gradeOf_) +
                      vectorBytes(byStudent_) + qsizetype(sameStudent_.capacity() / 8) +
                      vectorBytes(gradeMark_) + vectorBytes(gradeValue_);
    for (const auto &[row, text] : userTexts_)
        total += qsizetype(sizeof(row)) + text.capacity() * 2;
    for (const Values *values : {&classes_, &tests_, &grades_})
        for (const Value &value : values->values)
            total +=
                qsizetype(sizeof(Value)) + (value.text.capacity() + value.folded.capacity()) * 2;
    return total;
}

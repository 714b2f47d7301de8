#include "screens/grades/grades_index.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace {

constexpr QChar yo(0x451); // "ё", folded
constexpr QChar ye(0x435); // "е"

// Folded names are kept one byte per character, for the characters of Russian names: ASCII at
// its own value and the Cyrillic block U+0400..U+047F at 0x80 + (c - 0x400). Half the memory
// of the same names as text, which matters with 100,000 of them. 0 stands for no byte: U+0000
// and every other character.
uchar byteOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u > 0 && u < 0x80)
        return uchar(u);
    if (u >= 0x400 && u < 0x480)
        return uchar(0x80 + (u - 0x400));
    return 0;
}

QChar charOf(uchar b)
{
    return b < 0x80 ? QChar(b) : QChar(char16_t(0x400 + (b - 0x80)));
}

// The orders: the texts as the search reads them (case folded, "ё" read as "е") in the Russian
// alphabet's order, with runs of digits by their value: "5А" before "10Б", "Иванов 9" before
// "Иванов 10".
QCollator orderCollator()
{
    QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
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

} // namespace

QString searchFold(QString text)
{
    QString folded = std::move(text).toCaseFolded();
    folded.replace(yo, ye);
    return folded;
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

void GradesIndex::Values::rank(const QCollator &collator)
{
    std::vector<QCollatorSortKey> keys;
    keys.reserve(values.size());
    for (const Value &value : values)
        keys.push_back(collator.sortKey(value.folded));
    std::vector<quint32> ids(values.size());
    std::iota(ids.begin(), ids.end(), 0);
    std::stable_sort(ids.begin(), ids.end(),
                     [&keys](quint32 a, quint32 b) { return keys[a].compare(keys[b]) < 0; });
    quint32 rank = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0 && keys[ids[i - 1]].compare(keys[ids[i]]) != 0)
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
        const QByteArrayView utf8 = textOf(records_.member(qsizetype(row), userKey));
        characters += size_t(1 + std::count_if(utf8.begin(), utf8.end(),
                                               [](char c) { return (uchar(c) & 0xC0) != 0x80; }));
    }
    userBytes_.reserve(characters);

    const QCollator collator = orderCollator();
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
        addUser(quint32(row), searchFold(QString::fromUtf8(textOf(user))));
    }
    userStart_[n] = quint32(userBytes_.size());

    for (auto [texts, values] : {std::pair{&classTexts, &classes_}, std::pair{&testTexts, &tests_},
                                 std::pair{&gradeTexts, &grades_}}) {
        values->values.reserve(texts->size());
        for (QString &text : *texts) {
            QString folded = searchFold(text);
            values->values.push_back({std::move(text), std::move(folded), 0});
        }
        values->rank(collator);
    }
    for (const Value &grade : grades_.values) {
        const QStringView trimmed = QStringView(grade.text).trimmed();
        gradeMark_.push_back(GradeCounts::markOf(trimmed));
        gradeValue_.push_back(GradeCounts::numberOf(trimmed));
    }
    if (!cancelled || !cancelled->load())
        orderStudents(collator, cancelled);
}

void GradesIndex::addUser(quint32 row, const QString &folded)
{
    if (const std::optional<std::string> bytes = bytesOf(folded)) {
        userBytes_ += *bytes;
        userBytes_ += '\0';
    } else {
        userTexts_.emplace_back(row, folded);
    }
}

QStringView GradesIndex::userOf(quint32 row, QString &buffer) const
{
    const quint32 start = userStart_[row], end = userStart_[row + 1];
    if (end == start) {
        const auto text = std::lower_bound(
            userTexts_.begin(), userTexts_.end(), row,
            [](const std::pair<quint32, QString> &entry, quint32 r) { return entry.first < r; });
        return text->second;
    }
    buffer.resize(end - start - 1);
    for (quint32 i = start; i + 1 < end; ++i)
        buffer[i - start] = charOf(uchar(userBytes_[i]));
    return buffer;
}

void GradesIndex::orderStudents(const QCollator &collator, const std::atomic<bool> *cancelled)
{
    // Compared two at a time rather than by sort keys: a key for each of 100,000 names would
    // leave the memory they took to the process long after they are gone. The sort takes most of
    // the build, and so it looks for `cancelled` too; a comparison that finds it set ends the
    // sort, leaving the order of no use, as is the whole index.
    struct Cancelled
    {};
    QString a, b;
    quint32 comparisons = 0;
    const auto compare = [&](quint32 x, quint32 y) {
        if (cancelled && ++comparisons % 4096 == 0 && cancelled->load(std::memory_order_relaxed))
            throw Cancelled();
        return collator.compare(userOf(x, a), userOf(y, b));
    };
    const size_t n = classOf_.size();
    byStudent_.reserve(n);
    for (size_t row = 0; row < n; ++row)
        if (classOf_[row] != unreadable)
            byStudent_.push_back(quint32(row));
    try {
        std::stable_sort(byStudent_.begin(), byStudent_.end(),
                         [&compare](quint32 x, quint32 y) { return compare(x, y) < 0; });
        sameStudent_.resize(byStudent_.size());
        for (size_t i = 1; i < byStudent_.size(); ++i)
            sameStudent_[i] = compare(byStudent_[i - 1], byStudent_[i]) == 0;
    } catch (const Cancelled &) {
        return;
    }
    for (size_t row = 0; row < n; ++row)
        if (classOf_[row] == unreadable)
            byStudent_.push_back(quint32(row));
}

std::optional<std::string> GradesIndex::bytesOf(QStringView folded)
{
    std::string bytes;
    bytes.reserve(size_t(folded.size()));
    for (const QChar c : folded) {
        const uchar b = byteOf(c);
        if (!b)
            return std::nullopt;
        bytes.push_back(char(b));
    }
    return bytes;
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

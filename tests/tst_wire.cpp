// The wire format: form bodies, the decoding of reply bodies, the records read from them and the
// question list made of those.
#include "core/questions.h"
#include "core/reply/reply_reader.h"
#include "core/wire/wire.h"
#include "json_reference.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>
#include <array>

using wire::Charset;
using wire::FormFields;

// Checks the functions of wire against fixed tables, and the reply reader against a second reading
// of the same bytes that goes through Qt's own JSON parser. Qt Test runs each private slot as a
// test, and a slot whose name ends in _data first fills the rows that the slot of the same name
// then fetches one at a time. The helpers in the unnamed namespace turn a body into the outcome
// Qt's reading gives and describe the first point where the reader departs from it; the table of
// bodies and the random edits both go through them. The last tests carry records one step further,
// into a list of questions, and compare the lists built from the two kinds of record array. Random
// input comes from generators with fixed seeds, so a failure repeats on the next run.
class TestWire : public QObject
{
    Q_OBJECT
private slots:
    void encodeForm_data();
    void encodeForm();
    void formRoundTrip();
    void decodeFormRejectsMalformed_data();
    void decodeFormRejectsMalformed();
    void replyCharset_data();
    void replyCharset();
    void replyText_data();
    void replyText();
    void splitList_data();
    void splitList();
    void parseJsonValue_data();
    void parseJsonValue();
    void isAscii_data();
    void isAscii();
    void replyBodyInPieces();
    void recordText_data();
    void recordText();
    void numbersReadAsWritten_data();
    void numbersReadAsWritten();
    void readJsonReplyAsQtDoes_data();
    void readJsonReplyAsQtDoes();
    void readJsonReplyAsQtDoesOnMutations();
    void formsQtTakesAreRefused_data();
    void formsQtTakesAreRefused();
    void largeArray();
    void appendQuestionsFromEitherReader_data();
    void appendQuestionsFromEitherReader();
    void appendQuestionsOfRandomTexts();
};

namespace {

using Kind = RecordArray::Kind;

// The plain reading: the body decoded by wire::replyText, then Qt's JSON parser where it reads
// JSON as JSON is written (json_reference::plainReading). The reader must give the same outcome
// for every body.
JsonReply::Status qtStatus(const QByteArray &contentType, const QByteArray &body, QJsonArray &array)
{
    // Decoding comes before parsing, so a body that is both badly encoded and badly formed counts
    // as NotInCharset. The bytes [\xE9] named as UTF-8 are such a body: they would not parse
    // either, but the charset is what gets reported.
    const std::optional<QByteArray> text = wire::replyText(contentType, body);
    if (!text)
        return JsonReply::Status::NotInCharset;
    // The decoded text is UTF-8 whatever charset the reply named, so one parser serves every
    // content type.
    const std::optional<QJsonValue> value = json_reference::plainReading(*text);
    if (!value)
        return JsonReply::Status::NotJson;
    // A lone 5 or an object is sound JSON but holds no list of records, which is a different
    // outcome from text that does not parse.
    if (!value->isArray())
        return JsonReply::Status::OtherValue;
    // The caller's array is written on this path alone; with any other status it keeps what it
    // held before the call.
    array = value->toArray();
    return JsonReply::Status::Array;
}

// Member `key` of `element` as RecordArray::member reports it.
std::pair<Kind, QString> qtMember(const QJsonValue &element, QLatin1StringView key)
{
    // Has to come before the lookup: toObject() on a number or string gives an empty object, and
    // the member would then pass for Missing instead of NotAnObject.
    if (!element.isObject())
        return {Kind::NotAnObject, {}};
    const QJsonValue member = element.toObject().value(key);
    // QJsonObject::value() answers an absent key with an undefined value and a key holding null
    // with a null one. The two are kept apart here because RecordArray has a kind for each.
    if (member.isUndefined())
        return {Kind::Missing, {}};
    if (member.isNull())
        return {Kind::Null, {}};
    // Strings and numbers share one kind, since a record hands both out as text: "5" and 5 are
    // each Kind::Text.
    if (member.isString() || member.isDouble())
        return {Kind::Text, json_reference::numberOrText(member)};
    // What is left is a boolean, an array or an object, none of which has a text form here.
    return {Kind::Other, {}};
}

// Compares the reader with Qt on one body; returns a description of the first difference, or
// nothing.
QString differenceFromQt(const QByteArray &contentType, const QByteArray &body)
{
    // Stays empty unless qtStatus returns Array, and is not looked at in the other cases.
    QJsonArray expected;
    const JsonReply::Status status = qtStatus(contentType, body, expected);
    const JsonReply reply = readJsonReply(contentType, ReplyBody(body));
    // Statuses are compared first, because elements mean something only when both sides found an
    // array.
    if (reply.status != status)
        return QStringLiteral("status %1, Qt gives %2").arg(int(reply.status)).arg(int(status));
    // Both sides agree that there is no array, so agreement on the reason is all there is to
    // check.
    if (status != JsonReply::Status::Array)
        return {};
    if (reply.records.size() != expected.size())
        return QStringLiteral("%1 elements, Qt gives %2")
            .arg(reply.records.size())
            .arg(expected.size());
    // The list starts with a name that the bodies do not use, so the lookup of an unknown key is
    // tried even when no element is an object.
    QStringList keys = {QStringLiteral("absent")};
    // Names are pooled over all elements, then each element is asked for each of them. In
    // [{"a":1},{"b":2}] the first is also asked for b and the second for a, which covers Missing.
    // An element that is no object adds no names, and a name pooled twice is merely compared
    // twice.
    for (const QJsonValue &element : expected)
        keys += element.toObject().keys();
    for (qsizetype i = 0; i < expected.size(); ++i) {
        for (const QString &key : keys) {
            // The client's member names are ASCII; Qt 6.4 does not always find a name with
            // other characters in an object it parsed.
            const QByteArray latin1 = key.toLatin1();
            // Both halves are needed. toLatin1() puts a question mark in place of a character
            // outside Latin-1, so "Ж" becomes the ASCII text "?" and is caught by the comparison
            // with the key. "é" survives that trip as the byte E9 and is caught by isAscii.
            if (!wire::isAscii(latin1) || QString::fromLatin1(latin1) != key)
                continue;
            // The view does not own its characters; latin1 has to stay alive and unchanged for as
            // long as name is used.
            const QLatin1StringView name(latin1);
            // Lookup takes two steps: the name is turned into an id for the whole array, then the
            // id is asked of one element. A name that no record holds must still give an id that
            // member() accepts.
            const RecordArray::Member member = reply.records.member(i, reply.records.keyId(name));
            const auto [kind, text] = qtMember(expected[i], name);
            // The text is compared for Kind::Text alone, as the other kinds carry none on the Qt
            // side.
            if (member.kind != kind ||
                (kind == Kind::Text &&
                 !json_reference::sameText(RecordArray::toText(member.utf8), text)))
                return QStringLiteral("element %1 member %2 differs").arg(i).arg(key);
        }
    }
    return {};
}

} // namespace

// Each row pairs a value with its form encoding. ASCII letters, digits and * - . _ stay as they
// are, a space becomes +, and the other characters become the bytes of their UTF-8 form, each
// written as % and two upper case hex digits.
void TestWire::encodeForm_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("plain") << "abcXYZ019" << QByteArray("abcXYZ019");
    QTest::newRow("space is +") << "a b" << QByteArray("a+b");
    QTest::newRow("plus is %2B") << "1+1" << QByteArray("1%2B1");
    QTest::newRow("ampersand and equals") << "a&b=c" << QByteArray("a%26b%3Dc");
    QTest::newRow("percent") << "100%" << QByteArray("100%25");
    QTest::newRow("list separator") << "a, b" << QByteArray("a%2C+b");
    QTest::newRow("kept punctuation") << "*-._" << QByteArray("*-._");
    // Form encoding escapes the tilde, unlike the percent-encoding used for URL paths, so a
    // general URL encoder would fail this row.
    QTest::newRow("tilde and quotes") << "~'\"" << QByteArray("%7E%27%22");
    // The first letter, U+0422, is D0 A2 in UTF-8 and so gives %D0%A2; four letters make eight
    // escapes.
    QTest::newRow("cyrillic") << "Тест" << QByteArray("%D0%A2%D0%B5%D1%81%D1%82");
    // The two bytes of the line break are escaped one by one, with no change to the kind of line
    // ending.
    QTest::newRow("newline") << "a\r\nb" << QByteArray("a%0D%0Ab");
    QTest::newRow("empty") << "" << QByteArray("");
}

void TestWire::encodeForm()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, encoded);
    // The name is the same in every row, which lets the table hold the encoded value alone. For
    // the empty value the body is "question=", with the equals sign kept.
    QCOMPARE(wire::encodeForm({{"question", value}}), "question=" + encoded);
}

void TestWire::formRoundTrip()
{
    // The values hold the characters that have a meaning in a form body: & and = as separators, +
    // and % as escapes. "a%20b+c" is the telling one: it is sent as a%2520b%2Bc and must come back
    // as typed, not as "a b c".
    const FormFields fields = {{"question", "Сколько будет 2+2 & 3=3?"},
                               {"type", "wr"},
                               {"answers", ""},
                               {"correctAnswer", "четыре, 4"},
                               {"comparable", "'; DROP TABLE questions; --"},
                               {"comparableTo", "a%20b+c"},
                               {"score", " "},
                               {"tableName", "Тест_1"}};
    const QByteArray body = wire::encodeForm(fields);
    QVERIFY(body.startsWith("question="));
    // An empty value still sends its name and equals sign, so the decoder can tell an empty field
    // from an absent one.
    QVERIFY(body.contains("&answers=&"));
    // Eight fields need seven separators. The & inside the first value would make an eighth if it
    // went out unescaped.
    QCOMPARE(body.count('&'), fields.size() - 1);
    const auto decoded = wire::decodeForm(body);
    QVERIFY(decoded);
    // Compares the whole set of fields, names and values, including the empty value and the single
    // space.
    QCOMPARE(*decoded, fields);
}

// Two layers can fail here: the escape itself, when hex digits are missing or wrong, and the bytes
// it yields, when they are not UTF-8.
void TestWire::decodeFormRejectsMalformed_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("truncated escape") << QByteArray("a=%4");
    QTest::newRow("escape at end") << QByteArray("a=b%");
    QTest::newRow("non-hex escape") << QByteArray("a=%zz");
    // The escape is well formed, but the byte FF occurs nowhere in UTF-8. The check therefore has
    // to look at the bytes after unescaping.
    QTest::newRow("invalid utf-8") << QByteArray("a=%FF");
    // D0 opens a two-byte character and the body ends before the second byte.
    QTest::newRow("truncated utf-8") << QByteArray("a=%D0");
}

void TestWire::decodeFormRejectsMalformed()
{
    QFETCH(QByteArray, body);
    // One bad field refuses the whole body; no partial list of fields comes back.
    QVERIFY(!wire::decodeForm(body));
}

// A row gives both the header and the body, because the body has a say when the header names no
// charset. Where a name is given, it wins over what the bytes look like.
void TestWire::replyCharset_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Charset>("charset");
    const QByteArray cyrillic = "[\"Тест\"]";
    // E9 would open a three-byte character in UTF-8, but a quote follows it, so these bytes cannot
    // be UTF-8. This is what makes the rows without a charset fall back to Latin-1.
    const QByteArray latin1 = "[\"caf\xE9\"]";
    QTest::newRow("utf-8") << QByteArray("text/html; charset=utf-8") << cyrillic << Charset::Utf8;
    QTest::newRow("UTF-8 upper case")
        << QByteArray("text/plain;charset=UTF-8") << cyrillic << Charset::Utf8;
    QTest::newRow("quoted utf-8") << QByteArray("application/json; charset=\"utf-8\"") << cyrillic
                                  << Charset::Utf8;
    QTest::newRow("utf8 alias") << QByteArray("text/plain; charset=utf8") << cyrillic
                                << Charset::Utf8;
    QTest::newRow("charset after another parameter")
        << QByteArray("text/plain; format=flowed; charset=utf-8") << cyrillic << Charset::Utf8;
    QTest::newRow("us-ascii") << QByteArray("text/plain; charset=us-ascii") << QByteArray("[]")
                              << Charset::UsAscii;
    QTest::newRow("US-ASCII") << QByteArray("text/plain; charset=US-ASCII") << QByteArray("[]")
                              << Charset::UsAscii;
    QTest::newRow("latin-1 name") << QByteArray("text/plain; charset=iso-8859-1") << latin1
                                  << Charset::Latin1;
    // Other charsets by the names the platform (Qt with ICU) knows them by; others still Latin-1.
    QTest::newRow("windows-1251") << QByteArray("text/html; charset=windows-1251") << latin1
                                  << Charset::Named;
    QTest::newRow("cp1251 alias") << QByteArray("text/html; charset=CP1251") << latin1
                                  << Charset::Named;
    QTest::newRow("KOI8-R") << QByteArray("application/json; charset=KOI8-R") << latin1
                            << Charset::Named;
    // An alias of a charset with its own enumerator maps to that enumerator, not to Named; the
    // same holds for cp819 below.
    QTest::newRow("utf-8 by another name")
        << QByteArray("text/plain; charset=unicode-1-1-utf-8") << cyrillic << Charset::Utf8;
    QTest::newRow("latin-1 by another name")
        << QByteArray("text/plain; charset=cp819") << latin1 << Charset::Latin1;
    // Reading this name as a charset would make the same reply decode differently on two machines,
    // so it is treated like an unknown one.
    QTest::newRow("the client's own locale is no charset")
        << QByteArray("text/plain; charset=locale") << latin1 << Charset::Latin1;
    // The body is valid UTF-8 and the answer is still Latin-1: naming a charset, even an unknown
    // one, switches off the guess from the bytes.
    QTest::newRow("unknown name") << QByteArray("text/plain; charset=x-no-such-charset") << cyrillic
                                  << Charset::Latin1;
    // No charset named, whatever the media type: the body decides.
    QTest::newRow("no content-type") << QByteArray() << cyrillic << Charset::Utf8;
    QTest::newRow("text without charset") << QByteArray("text/plain") << cyrillic << Charset::Utf8;
    QTest::newRow("text/html without charset, utf-8 body")
        << QByteArray("text/html") << cyrillic << Charset::Utf8;
    QTest::newRow("text/html without charset, latin-1 body")
        << QByteArray("text/html") << latin1 << Charset::Latin1;
    QTest::newRow("json without charset, utf-8 body")
        << QByteArray("application/json") << cyrillic << Charset::Utf8;
    QTest::newRow("+json without charset")
        << QByteArray("application/problem+json") << cyrillic << Charset::Utf8;
    QTest::newRow("json without charset, latin-1 body")
        << QByteArray("application/json") << latin1 << Charset::Latin1;
    // The mirror of the rows without a charset: the UTF-8 body does not override the name in the
    // header.
    QTest::newRow("json with latin-1 charset")
        << QByteArray("application/json; charset=latin1") << cyrillic << Charset::Latin1;
    // A charset that cannot be read is none: a body that is not UTF-8 is not refused as UTF-8.
    QTest::newRow("unterminated quote")
        << QByteArray("text/plain; charset=\"utf-8") << latin1 << Charset::Latin1;
}

void TestWire::replyCharset()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(Charset, charset);
    QCOMPARE(wire::replyCharset(contentType, body), charset);
}

// Rows with valid set to false leave the text empty, and the test does not look at it.
void TestWire::replyText_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("text");
    const QByteArray cyrillic = "Тест";
    QTest::newRow("utf-8") << QByteArray("text/plain; charset=utf-8") << cyrillic << true << "Тест";
    QTest::newRow("invalid utf-8")
        << QByteArray("text/plain; charset=utf-8") << QByteArray("ab\xFF") << false << "";
    QTest::newRow("truncated utf-8 at the end")
        << QByteArray("text/plain; charset=utf-8") << QByteArray("ab\xD0") << false << "";
    // C0 AF spells the slash, 2F, in two bytes where one is enough. UTF-8 allows just the shortest
    // form, so the body is refused.
    QTest::newRow("overlong utf-8")
        << QByteArray("text/plain; charset=utf-8") << QByteArray("\xC0\xAF") << false << "";
    // ED A0 80 works out to U+D800, half of a surrogate pair, which has no encoding of its own in
    // UTF-8.
    QTest::newRow("utf-8 surrogate")
        << QByteArray("text/plain; charset=utf-8") << QByteArray("\xED\xA0\x80") << false << "";
    QTest::newRow("ascii") << QByteArray("text/plain; charset=us-ascii") << QByteArray("ok") << true
                           << "ok";
    // A name of us-ascii is taken at its word: the high byte refuses the body, with no fallback to
    // Latin-1 as there is when no charset is named.
    QTest::newRow("ascii with a high byte")
        << QByteArray("text/plain; charset=us-ascii") << QByteArray("caf\xE9") << false << "";
    QTest::newRow("latin-1") << QByteArray("text/plain; charset=iso-8859-1")
                             << QByteArray("caf\xE9") << true << "café";
    QTest::newRow("windows-1251") << QByteArray("text/html; charset=windows-1251")
                                  << QByteArray("\xD2\xE5\xF1\xF2 \xB8\xB9") << true << "Тест ё№";
    QTest::newRow("KOI8-R") << QByteArray("text/html; charset=koi8-r")
                            << QByteArray("\xF4\xC5\xD3\xD4 \xA3") << true << "Тест ё";
    // Guards the last character of a body read through a named charset, which must not be lost or
    // trimmed.
    QTest::newRow("a newline at the end stays")
        << QByteArray("text/html; charset=koi8-r") << QByteArray("\xF4\n") << true << "Т\n";
    // A byte that stands for no character in the charset named, and a character the body leaves
    // unfinished, make the body unreadable, as invalid UTF-8 does.
    QTest::newRow("a byte with no character in iso-8859-7")
        << QByteArray("text/plain; charset=iso-8859-7")
        << QByteArray("a\xAE"
                      "b")
        << false << "";
    // C4 E3 is one character in GBK, so the final C4 is a first half with nothing after it. The
    // text before it is sound and is still not returned.
    QTest::newRow("gbk cut short")
        << QByteArray("text/plain; charset=gbk") << QByteArray("[\"\xC4\xE3\"]\xC4") << false << "";
    QTest::newRow("gbk") << QByteArray("text/plain; charset=gbk") << QByteArray("[\"\xC4\xE3\"]")
                         << true << "[\"你\"]";
    // Without a charset, UTF-8 bytes are UTF-8 whatever the media type; others are Latin-1.
    QTest::newRow("cyrillic without charset")
        << QByteArray("text/plain") << cyrillic << true << "Тест";
    QTest::newRow("cyrillic text/html without charset")
        << QByteArray("text/html") << cyrillic << true << "Тест";
    QTest::newRow("latin-1 text/html without charset")
        << QByteArray("text/html") << QByteArray("caf\xE9") << true << "café";
    // Eight bytes of Cyrillic in UTF-8 become eight Latin-1 characters. The unreadable result is
    // the right one, since the header said so.
    QTest::newRow("utf-8 read as latin-1 where latin-1 is named")
        << QByteArray("text/html; charset=iso-8859-1") << cyrillic << true
        << QString::fromLatin1(cyrillic);
    QTest::newRow("json cyrillic without charset")
        << QByteArray("application/json") << cyrillic << true << "Тест";
}

void TestWire::replyText()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(bool, valid);
    QFETCH(QString, text);
    const auto decoded = wire::replyText(contentType, body);
    // Compared before the value is used: reading *decoded is allowed only when there is one.
    QCOMPARE(decoded.has_value(), valid);
    // The decoded bytes are read as UTF-8 in every row, also for windows-1251 and GBK, because
    // replyText converts to it.
    if (valid)
        QCOMPARE(QString::fromUtf8(*decoded), text);
}

// The separator is exactly a comma and one space. Each occurrence cuts once, and nothing around it
// is trimmed.
void TestWire::splitList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("three items") << "a, b, c" << QStringList{"a", "b", "c"};
    QTest::newRow("comma alone does not split") << "a,b" << QStringList{"a,b"};
    // The empty text is a list of one empty item, not an empty list.
    QTest::newRow("empty text") << "" << QStringList{""};
    QTest::newRow("trailing separator") << "a, " << QStringList{"a", ""};
    // The cut falls after " a ". Of the two spaces that follow the comma the first belongs to the
    // separator and the second stays with the item, giving " b".
    QTest::newRow("nothing trimmed") << " a ,  b" << QStringList{" a ", " b"};
    // Two separators stand side by side and leave an empty item between them.
    QTest::newRow("no overlap") << "a, , b" << QStringList{"a", "", "b"};
    QTest::newRow("comma then two spaces") << "a,  b" << QStringList{"a", " b"};
}

void TestWire::splitList()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    // The leading :: is needed: inside the class the plain name means the test slot, which hides
    // the free function.
    QCOMPARE(::splitList(text), items);
}

// This table tests the reference itself, since other tests trust json_reference to say what Qt
// makes of a body. Rows marked invalid carry a default value that is not compared.
void TestWire::parseJsonValue_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("array") << QByteArray("[1]") << true << QJsonValue(QJsonArray{1});
    QTest::newRow("object") << QByteArray("{\"a\":\"b\"}") << true
                            << QJsonValue(QJsonObject{{"a", "b"}});
    QTest::newRow("number") << QByteArray(" 5 ") << true << QJsonValue(5);
    QTest::newRow("string") << QByteArray("\"x\"") << true << QJsonValue("x");
    // A null that was read is a result, and differs from the invalid rows, where no value comes
    // back at all.
    QTest::newRow("null") << QByteArray("null") << true << QJsonValue(QJsonValue::Null);
    QTest::newRow("empty") << QByteArray("") << false << QJsonValue();
    QTest::newRow("two values") << QByteArray("1, 2") << false << QJsonValue();
    QTest::newRow("two arrays") << QByteArray("[1] [2]") << false << QJsonValue();
    QTest::newRow("html") << QByteArray("<html>error</html>") << false << QJsonValue();
    // U+FEFF is a character inside a string wherever it stands; before the value it is a byte
    // order mark.
    const QString feff(QChar(0xFEFF));
    // The literal is cut in two because a hex escape in C++ takes as many hex digits as follow;
    // joined, the 7A would become part of the last escape.
    QTest::newRow("string starting with U+FEFF") << QByteArray("\"\xEF\xBB\xBF"
                                                               "7A\"")
                                                 << true << QJsonValue(feff + "7A");
    QTest::newRow("name and value of U+FEFF")
        << QByteArray("{\"\xEF\xBB\xBF"
                      "a\":\"\xEF\xBB\xBF\",\"b\":\"\\uFEFF\"}")
        << true << QJsonValue(QJsonObject{{feff + "a", feff}, {"b", feff}});
    // The first string holds one escaped backslash, so the quote after it ends the string. Code
    // that took that quote for an escaped one would lose track of which marks stand inside
    // strings.
    QTest::newRow("U+FEFF after an escaped backslash")
        << QByteArray("[\"\\\\\",\"\xEF\xBB\xBF"
                      "x\"]")
        << true << QJsonValue(QJsonArray{"\\", feff + "x"});
    // Holds both cases in one body: the first mark is dropped and the second is kept as the
    // string's one character.
    QTest::newRow("byte order mark before the value")
        << QByteArray("\xEF\xBB\xBF[\"\xEF\xBB\xBF\"]") << true << QJsonValue(QJsonArray{feff});
    // Past the start and outside a string the mark is neither white space nor a value, so the text
    // is refused.
    QTest::newRow("U+FEFF between values")
        << QByteArray("[1,\xEF\xBB\xBF 2]") << false << QJsonValue();
}

void TestWire::parseJsonValue()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(QJsonValue, value);
    const auto parsed = json_reference::parseJsonValue(text);
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(*parsed, value);
}

void TestWire::isAscii_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ascii");
    QTest::newRow("empty") << QByteArray() << true;
    // Takes in both 01 and 7F, the highest ASCII byte; the rows below use 80, the lowest byte that
    // is not ASCII.
    QTest::newRow("all of ASCII") << QByteArray("\x01 ~\x7F") << true;
    // The check reads 64-byte blocks and then the rest: a high byte in every kind of place.
    for (int size : {1, 63, 64, 65, 130}) {
        // The places lie at the start, around the eighth byte, around the edge of the first block
        // and at the very end, so a byte in the leftover part after whole blocks is tried too.
        for (int at : {0, 7, 8, 63, 64, 65, size - 1}) {
            // Places past the end are dropped: size 63 keeps 0, 7, 8 and its last index, 62.
            if (at >= size)
                continue;
            QByteArray bytes(size, 'a');
            // 80 has just the top bit set, so a check that looks at any other bit would miss it.
            bytes[at] = char(0x80);
            QTest::addRow("size %d, 0x80 at %d", size, at) << bytes << false;
        }
        // The same size without the high byte must pass, otherwise a function that refuses
        // everything would satisfy the rows above.
        QTest::addRow("size %d, ASCII", size) << QByteArray(size, 'a') << true;
    }
}

void TestWire::isAscii()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ascii);
    QCOMPARE(wire::isAscii(bytes), ascii);
}

// A body as it arrives, piece by piece: the same bytes, always followed by the zero bytes the
// JSON reader may load, and handed over whole.
void TestWire::replyBodyInPieces()
{
    QByteArray expected;
    ReplyBody body;
    // The seed is fixed, so the sequence of piece sizes is the same on each run.
    QRandomGenerator random(3);
    for (int piece = 0; piece < 300; ++piece) {
        // Pieces 0, 50, 100 and so on may reach 69999 bytes, the others 99, and a piece may be
        // empty. Small and large growth of the buffer both occur. The fill letter changes with
        // each piece, so a piece put in the wrong place shows, and it is never zero, so it cannot
        // pass for padding.
        const QByteArray bytes(int(random.bounded(piece % 50 == 0 ? 70000 : 100)),
                               char('a' + piece % 26));
        body.append(bytes);
        expected += bytes;
        // The view is asked for again after each append, because growth may move the bytes and
        // leave an older view pointing at freed memory.
        QCOMPARE(body.bytes().toByteArray(), expected);
        // Looks past the end of the body on purpose. This is allowed because ReplyBody promises
        // that many readable bytes there; they are not counted in size().
        const QByteArrayView padding(body.bytes().data() + body.size(), ReplyBody::padding);
        QVERIFY(padding == QByteArray(ReplyBody::padding, '\0'));
    }
    // The bytes handed over end where the body ends, without the padding, and the body is left
    // empty.
    QCOMPARE(body.take(), expected);
    QVERIFY(body.isEmpty());
}

void TestWire::recordText_data()
{
    // The same behaviour whichever reader built the records.
    QTest::addColumn<bool>("fromQt");
    QTest::newRow("read from the reply") << false;
    QTest::newRow("built from Qt's array") << true;
}

void TestWire::recordText()
{
    QFETCH(bool, fromQt);
    // Three elements cover the cases of text(): null, missing and boolean members in the first, an
    // element that is no object, and an empty string in the last.
    const QByteArray json =
        R"([{"user":"Иванов","grade":null,"class":true}, 7, {"user":"","testName":"t"}])";
    // The optional around the Qt side gives both branches one type. In that branch Qt parses the
    // text and the records are built from its array, so parseRecordArray has no part in it.
    const auto records =
        fromQt ? std::optional(json_reference::records(QJsonDocument::fromJson(json).array()))
               : parseRecordArray(json);
    QVERIFY(records);
    QCOMPARE(records->size(), 3);
    // The checks that follow fix three answers: a string comes back as it is, even when empty; a
    // null or missing member reads as "0"; a member of another kind, an element that is no object
    // or an index past the end gives nullopt.
    QCOMPARE(records->text(0, QLatin1StringView("user")), u"Иванов"_qs);
    QCOMPARE(records->text(0, QLatin1StringView("grade")), u"0"_qs);      // null
    QCOMPARE(records->text(0, QLatin1StringView("testName")), u"0"_qs);   // missing
    QCOMPARE(records->text(0, QLatin1StringView("class")), std::nullopt); // a boolean
    QCOMPARE(records->text(1, QLatin1StringView("user")), std::nullopt);  // not an object
    QCOMPARE(records->text(2, QLatin1StringView("user")), u""_qs);
    QCOMPARE(records->text(3, QLatin1StringView("user")), std::nullopt); // past the end
    // A name found in no record of the array behaves like one missing from this record alone.
    QCOMPARE(records->text(0, QLatin1StringView("nobody has it")), u"0"_qs);
    // Sound JSON is not enough: the outermost value has to be an array.
    QVERIFY(!parseRecordArray(R"({"user":"x"})"));
    QVERIFY(!parseRecordArray("not json"));
    QCOMPARE(RecordArray().size(), 0);
}

// The expected text is the number's own spelling. A reader that went through a double would turn
// 1e999 into infinity and 2.50E+1 into 25.
void TestWire::numbersReadAsWritten_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<std::optional<QString>>("text"); // nullopt: the record cannot be read
    QTest::newRow("integer") << QByteArray("5") << std::optional<QString>("5");
    QTest::newRow("fraction") << QByteArray("4.5") << std::optional<QString>("4.5");
    QTest::newRow("minus zero") << QByteArray("-0") << std::optional<QString>("-0");
    QTest::newRow("beyond a double") << QByteArray("1e999") << std::optional<QString>("1e999");
    QTest::newRow("as written") << QByteArray("2.50E+1") << std::optional<QString>("2.50E+1");
    QTest::newRow("true") << QByteArray("true") << std::optional<QString>();
    QTest::newRow("false") << QByteArray("false") << std::optional<QString>();
    QTest::newRow("array") << QByteArray("[5]") << std::optional<QString>();
    QTest::newRow("object") << QByteArray(R"({"v":5})") << std::optional<QString>();
}

// A server that keeps grades or scores in number columns sends numbers where text is expected:
// a record shows them as the reply wrote them, and a question list is rebuilt with them.
void TestWire::numbersReadAsWritten()
{
    QFETCH(QByteArray, value);
    QFETCH(std::optional<QString>, text);
    const QByteArray grades = R"([{"user":"Иванов","grade":)" + value + "}]";
    const JsonReply reply = readJsonReply("application/json", ReplyBody(grades));
    // Holds for the rows that cannot be read as well: a boolean grade spoils that member, not the
    // reply.
    QCOMPARE(reply.status, JsonReply::Status::Array);
    QCOMPARE(reply.records.text(0, QLatin1StringView("grade")), text);
    // The neighbouring member in the same record stays readable whatever the grade was.
    QCOMPARE(reply.records.text(0, QLatin1StringView("user")), u"Иванов"_qs);

    // The other six members are plain strings, so the score alone decides whether the question can
    // be built.
    QByteArray question = R"([{"question":"2+2?","type":"wr","answers":"","correctAnswer":"4",)"
                          R"("comparable":"","comparableTo":"","score":)" +
                          value + "}]";
    const JsonReply questions = readJsonReply("application/json", ReplyBody(question));
    QList<Question> built;
    // A value that text() cannot give makes the whole call report failure; one that it can give
    // makes it succeed.
    QCOMPARE(appendQuestions(questions.records, built), text.has_value());
    // value(0) returns a default question if the list is empty, so a missing question shows as a
    // failed comparison and not as a read outside the list.
    if (text)
        QCOMPARE(built.value(0).score, *text);
}

void TestWire::readJsonReplyAsQtDoes_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    const QByteArray utf8 = "application/json; charset=utf-8";
    const QByteArray json = "application/json";
    // No outcome is written beside a body, because the test works it out from Qt. A body that
    // holds a zero byte needs its length given, as a QByteArray made from a plain literal stops at
    // the first zero.
    const QByteArray bodies[] = {
        // arrays of records as the screens read them
        R"([{"user":"Иванов","class":"5А","testName":"Дроби","grade":"5"}])",
        R"([{"a":"1"},{"a":null},{"a":2},{"a":true},{"a":[1,{"b":[]}]},{"a":{"c":"d"}},{}])",
        R"([1, "two", null, false, [3], {"a":"b"}])",
        R"([{"a":"first","a":"last"}])",
        R"([{"b":"x","a":"y"},{"a":"z","b":"w"},{"c":"v"}])",
        R"( [ { "a" : "spaced" } , { "a"	:	"tabs" } ]
)",
        R"([{"key with \"quote\"":"v","esc\u0061ped":"w"}])",
        R"([{"a":"tab\tnew\nline\\ slash\/ quote\" \u00e9 \ud834\udd1e \u0000"}])",
        "[]",
        "[[]]",
        // other JSON values
        R"({"user":"x"})",
        "5",
        "\"text\"",
        "null",
        "true",
        " -0.5e+3 ",
        // numbers at the edges of a double
        "[1e308, -1e-310, 2.4703282292062328e-324]",
        "[2.4703282292062327e-324]",
        "[1e-400]",
        "[1.7976931348623159e308]",
        "[123456789012345678901234567890]",
        "[18446744073709551616, -9223372036854775809]",
        // forms one parser is more lenient with than the other
        "[1.]",
        "[.5]",
        "[01]",
        "[+1]",
        "[\"\\x\"]",
        "[\"\\ud800\"]",
        "[\"\\udc00\\ud800\"]",
        "[\"\\u12\"]",
        "[\"raw\ttab\"]",
        "[\"raw\x01\"]",
        "\xEF\xBB\xBF[1]",
        "\xEF\xBB\xBF\"\"",
        "\xEF\xBB\xBF 5",
        "[{\"\xEF\xBB\xBF"
        "a\":\"\xEF\xBB\xBF"
        "7A\",\"a\":\"x\xEF\xBB\xBF\",\"b\":\"\xEF\xBB\xBF\"}]",
        "[1]\f",
        "\v[1]",
        QByteArray("[1]\0", 4),
        QByteArray("[\"a\0b\"]", 7),
        // not JSON
        "",
        "   ",
        "[1,]",
        "[,1]",
        "[1 2]",
        "[1] [2]",
        "[1] x",
        "falsey",
        "false\x1f",
        "\nnullp\n",
        "[{\"a\" 1}]",
        "[{\"a\":1,}]",
        "[{1:2}]",
        "[tru]",
        "[nul]",
        "[\"unterminated]",
        "[{\"a\":\"b\"}",
        "<html>Error</html>",
        // bytes that are not UTF-8
        "[\"caf\xE9\"]",
        "[\"\xC0\xAF\"]",
        "[\"\xED\xA0\x80\"]",
        "[\"\xF4\x90\x80\x80\"]",
        "[\"\xEF\xBF\xBE\"]",
        "[\"\xE9]",
        "[\xE9]",
    };
    // Each body is tried under every type, since the type can change the outcome. The one with
    // caf\xE9 is refused as UTF-8 and as US-ASCII, but is an array when no charset is named and
    // the bytes are taken for Latin-1.
    for (const QByteArray &type :
         {utf8, json, QByteArray("text/plain"), QByteArray(),
          QByteArray("text/plain; charset=us-ascii"), QByteArray("text/html; charset=windows-1251"),
          QByteArray("application/json; charset=koi8-r")}) {
        // Counting starts again for each type, so one number stands for the same body under all of
        // them.
        int i = 0;
        for (const QByteArray &body : bodies)
            QTest::addRow("%s #%d", type.isEmpty() ? "none" : type.constData(), i++)
                << type << body;
    }
    // Nesting up to the depth Qt accepts, and one level more, inside a record and as one.
    for (int depth : {1023, 1024, 1025}) {
        const QByteArray arrays = QByteArray(depth, '[') + QByteArray(depth, ']');
        QTest::addRow("arrays %d deep", depth) << utf8 << arrays;
        // Two levels are open already, which is why the loops start at 2. For a depth of 4 the
        // result is [{"a":[{"a":0}]}]: an even level adds an array and an odd one an object.
        QByteArray objects = "[{\"a\":";
        for (int i = 2; i < depth; ++i)
            objects += i % 2 ? "{\"a\":" : "[";
        objects += "0";
        // Closes the levels from the inside out by the same test of even and odd; a different
        // order would leave brackets that do not match.
        for (int i = depth - 1; i >= 2; --i)
            objects += i % 2 ? "}" : "]";
        objects += "}]";
        QTest::addRow("objects and arrays %d deep", depth) << utf8 << objects;
    }
}

void TestWire::readJsonReplyAsQtDoes()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    // An empty description means agreement; otherwise it becomes the message of the failed check.
    const QString difference = differenceFromQt(contentType, body);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestWire::readJsonReplyAsQtDoesOnMutations()
{
    // Random edits of valid replies reach the corners that a table misses.
    const QByteArray seeds[] = {
        R"([{"user":"Иванов Иван","class":"5А","testName":"Дроби","grade":"5"},)"
        R"({"user":null,"class":7,"grade":"4","extra":[1.5e3,true,{"x":"\u00e9\n"}]},"x"])",
        R"([{"question":"2+2?","type":"wr","score":"1","answers":"a, b","correctAnswer":"4",)"
        R"("comparable":"","comparableTo":""}])",
    };
    // Weighted towards bytes that matter to a parser: brackets, quotes, the backslash, parts of
    // numbers and letters of true, false and null. C3 and A9 go in one at a time, so they can
    // break the UTF-8 as well as the JSON.
    const QByteArray alphabet = "[]{}:,\"\\ \n0123456789.eE+-tfnulrsa\xC3\xA9\xFF\x01";
    QRandomGenerator random(20240611);
    for (int round = 0; round < 4000; ++round) {
        // Starts each round from a fresh copy, alternating between the two seeds. If edits piled
        // up over the rounds, the body would soon be refused at its first bytes.
        QByteArray body = seeds[round % 2];
        const int edits = 1 + int(random.bounded(3));
        for (int e = 0; e < edits; ++e) {
            // The place may be one past the last byte. An insertion there appends; removal and
            // replacement have no byte to work on and leave the body as it is, hence their checks
            // on the size.
            const int at = int(random.bounded(body.size() + 1));
            const char c = alphabet[int(random.bounded(alphabet.size()))];
            switch (random.bounded(3)) {
            case 0:
                body.insert(at, c);
                break;
            case 1:
                if (at < body.size())
                    body.remove(at, 1);
                break;
            default:
                if (at < body.size())
                    body[at] = c;
                break;
            }
        }
        // With the charset named, a stray byte ends the comparison at NotInCharset. Without it the
        // same body is read as Latin-1 and goes on to the parser, so both routes are tried.
        for (const QByteArray &type :
             {QByteArray("application/json; charset=utf-8"), QByteArray("application/json")}) {
            const QString difference = differenceFromQt(type, body);
            // Latin-1 gives one character for each byte, so a body that is not valid UTF-8 can
            // still be read from the message.
            QVERIFY2(difference.isEmpty(),
                     qPrintable(difference + QStringLiteral(" for ") + QString::fromLatin1(body)));
        }
    }
}

void TestWire::formsQtTakesAreRefused_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("point without fraction") << QByteArray("[1.]");
    QTest::newRow("point without integer") << QByteArray(R"([{"grade":.5}])");
    QTest::newRow("unknown escape") << QByteArray(R"([{"user":"\x"}])");
    QTest::newRow("high surrogate alone") << QByteArray(R"([{"user":"\ud800"}])");
    QTest::newRow("surrogates reversed") << QByteArray(R"(["\udc00\ud800"])");
    QTest::newRow("raw tab") << QByteArray("[{\"user\":\"a\tb\"}]");
    // The text between the brackets holds a real zero byte, so the length is given: [ " a, the
    // zero, b " ] make seven bytes.
    QTest::newRow("raw zero byte") << QByteArray("[\"a\0b\"]", 7);
}

// Forms that Qt's parser takes although JSON has no such thing: a reply holding one is not read.
void TestWire::formsQtTakesAreRefused()
{
    QFETCH(QByteArray, body);
    // The first two checks hold the premise of the test: Qt does take the form, and json_reference
    // does recognise it as looser than JSON. The last then says what the reader does with it.
    QVERIFY(json_reference::parseJsonValue(body));
    QVERIFY(json_reference::looserThanJson(body));
    // One such form refuses the whole reply, even when it sits in a single member of a single
    // record.
    QCOMPARE(readJsonReply("application/json", ReplyBody(body)).status, JsonReply::Status::NotJson);
}

void TestWire::largeArray()
{
    QByteArray json = "[";
    for (int i = 0; i < 50000; ++i) {
        json += i ? "," : "";
        // Elements 999, 1999 and so on hold a boolean grade and no user. The others hold their own
        // index and a grade from 2 to 5, so a record read from the wrong place gives a wrong name.
        json += i % 1000 == 999 ? QByteArray(R"({"grade":true})")
                                : R"({"user":"ученик )" + QByteArray::number(i) + R"(","grade":")" +
                                      QByteArray::number(i % 4 + 2) + R"("})";
    }
    json += "]";
    const auto records = parseRecordArray(json);
    QVERIFY(records);
    QCOMPARE(records->size(), 50000);
    QCOMPARE(records->text(0, QLatin1StringView("user")), u"ученик 0"_qs);
    QCOMPARE(records->text(49998, QLatin1StringView("user")), u"ученик 49998"_qs);
    // 49998 leaves 2 when divided by 4, and adding 2 makes the grade 4.
    QCOMPARE(records->text(49998, QLatin1StringView("grade")), u"4"_qs);
    QCOMPARE(records->text(999, QLatin1StringView("grade")), std::nullopt);
    // This element lacks a member that its neighbours have, so it must answer "0" and not take
    // over the name from the record before it.
    QCOMPARE(records->text(999, QLatin1StringView("user")), u"0"_qs);
}

void TestWire::appendQuestionsFromEitherReader_data()
{
    QTest::addColumn<QByteArray>("json");
    const QByteArray good = R"({"question":"2+2?","type":"wr","score":"1","answers":"",)"
                            R"("correctAnswer":"4","comparable":"","comparableTo":""})";
    // The list members test the cuts: the answers end in a separator and so in an empty item,
    // "a,b" has no space and stays whole, and ", x" begins with an empty item.
    const QByteArray choice = R"({"question":"Столица?","type":"ch","score":"2",)"
                              R"("answers":"Москва, Тверь, ","correctAnswer":"Москва",)"
                              R"("comparable":"a,b","comparableTo":", x"})";
    QTest::newRow("empty") << QByteArray("[]");
    QTest::newRow("two questions") << QByteArray("[" + good + "," + choice + "]");
    QTest::newRow("escaped texts") << QByteArray(
        R"([{"question":"\"q\"\n","type":"co","score":"\u0033","answers":"a\\, b",)"
        R"("correctAnswer":"1-б, 2-а","comparable":"x, y","comparableTo":"\u0000, z"}])");
    // One, two, three and four bytes a character, and a byte order mark kept as text.
    QTest::newRow("every length of character") << QByteArray(
        R"([{"question":"\uFEFFq é € 😀","type":"wr","score":"1","answers":"😀, €, \uFEFFé",)"
        R"("correctAnswer":"abcdefghijklmnopqrstuvwxyz😀abcdefgh","comparable":", ",)"
        R"("comparableTo":",,, , ,"}])");
    // Runs of two-byte characters of every length, broken by characters of other lengths.
    QTest::newRow("cyrillic runs") << QByteArray(
        R"([{"question":"Превосходительство и ещё: аб вгд еёжз иклмн опрстуф хцчшщъыь",)"
        R"("type":"wr","score":"Ⅻ","answers":"ЖЖЖЖЖЖЖЖЖ€ЖЖЖ😀ЖЖЖЖЖЖЖЖa, б",)"
        R"("correctAnswer":"Ж","comparable":"ЖЖЖЖ","comparableTo":"ЖЖЖЖЖЖЖЖ"}])");
    QTest::newRow("long list") << QByteArray(
        R"([{"question":"q","type":"ch","score":"1","answers":"1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, )"
        R"(12, 13, 14, 15, 16, 17, 18, 19, 20","correctAnswer":"20","comparable":"",)"
        R"("comparableTo":""}])");
    // The repeated members stand both next to each other and far apart. The reader has to settle
    // on the same value as Qt's array, wherever the second one is.
    QTest::newRow("members twice")
        << QByteArray(R"([{"question":"old","question":"new","type":"wr","score":"1","answers":"",)"
                      R"("correctAnswer":"4","comparable":"","comparableTo":"","type":"ch"}])");
    // Puts a sound question first and leaves the array open, so the text passed in has to close
    // it. The record of interest is then second, when a question has already been read.
    const auto after = [&good](const char *second) { return QByteArray("[" + good + second); };
    QTest::newRow("numeric score second")
        << after(R"(,{"question":"b","type":"wr","score":5,"answers":"","correctAnswer":"x",)"
                 R"("comparable":"","comparableTo":""}])");
    QTest::newRow("missing member")
        << after(R"(,{"question":"c","type":"wr","score":"1","answers":"","correctAnswer":"x",)"
                 R"("comparable":""}])");
    QTest::newRow("null member") << after(
        R"(,{"question":null,"type":"wr","score":"1","answers":"","correctAnswer":"x",)"
        R"("comparable":"","comparableTo":""}])");
    // The element that is no record has a question on either side, which shows what becomes of
    // those before and after it.
    QTest::newRow("not an object") << QByteArray("[" + good + ", 7, " + good + "]");
    QTest::newRow("null element") << QByteArray("[null]");
    QTest::newRow("null comparable, then a question")
        << QByteArray("[" + good +
                      R"(,{"question":"b","type":"wr","score":"1","answers":"","correctAnswer":)"
                      R"("x","comparable":null,"comparableTo":""},)" +
                      good + "]");
}

void TestWire::appendQuestionsFromEitherReader()
{
    QFETCH(QByteArray, json);
    const QJsonArray qtArray = QJsonDocument::fromJson(json).array();
    const auto records = parseRecordArray(json);
    QVERIFY(records);
    // A question already in the list before the call, so the comparison also covers what happens
    // to earlier entries.
    const Question kept{.type = "wr",
                        .question = "kept",
                        .score = "1",
                        .answers = {},
                        .correctAnswer = {},
                        .comparable = {},
                        .comparableTo = {}};
    // The second list is a copy of the first, made before either is appended to.
    QList<Question> expected{kept}, actual = expected;
    const bool expectedOk = ::appendQuestions(json_reference::records(qtArray), expected);
    // The two results have to be equal, not true: several rows hold records that cannot be made
    // into questions.
    QCOMPARE(::appendQuestions(*records, actual), expectedOk);
    // Compared after a failure too, so both kinds of records must leave the list in the same state
    // when a later record cannot be used.
    QCOMPARE(actual, expected);
}

void TestWire::appendQuestionsOfRandomTexts()
{
    // Texts of characters of every UTF-8 length in random runs, lists cut at random ", ".
    QRandomGenerator random(7);
    // The gap from D800 to DFFF is left out because surrogates are not characters and cannot be
    // written in UTF-8. The last range needs four bytes there and two units in a QString.
    const char32_t ranges[][2] = {{0x20, 0x7E},    {0x400, 0x44F},   {0xA0, 0x7FF},
                                  {0x800, 0xD7FF}, {0xE000, 0xFFFD}, {0x10000, 0x10FFFF}};
    // Up to five runs of up to eleven characters each. A text may come out empty, and each call
    // moves the shared generator on, so the order of calls decides the texts.
    auto text = [&] {
        QString result;
        const int runs = int(random.bounded(6));
        for (int run = 0; run < runs; ++run) {
            const auto &range = ranges[random.bounded(6)];
            const int length = int(random.bounded(12));
            // bounded() leaves out its upper limit, so 1 is added to let the last character of a
            // range occur. The one-element array lasts until the end of the statement, long enough
            // for fromUcs4 to copy from it.
            for (int i = 0; i < length; ++i)
                result += QString::fromUcs4(
                    std::array{char32_t(random.bounded(quint32(range[0]), quint32(range[1]) + 1))}
                        .data(),
                    1);
            // About one run in three is followed by a separator, which may also end the text or
            // follow another one.
            if (random.bounded(3) == 0)
                result += QStringLiteral(", ");
        }
        return result;
    };
    QJsonArray records;
    for (int i = 0; i < 300; ++i) {
        // All seven members are present and are strings, so both calls below are expected to
        // succeed.
        QJsonObject record;
        for (const char *key : {"question", "type", "score", "answers", "correctAnswer",
                                "comparable", "comparableTo"})
            record.insert(QLatin1StringView(key), text());
        records.append(record);
    }
    // The reader gets these records as JSON text, while the expected list is built straight from
    // the array. The reader's handling of escapes and UTF-8 is therefore checked against the texts
    // as generated.
    const QByteArray json = QJsonDocument(records).toJson(QJsonDocument::Compact);
    const auto parsed = parseRecordArray(json);
    QVERIFY(parsed);
    QList<Question> expected, actual;
    QVERIFY(::appendQuestions(json_reference::records(records), expected));
    QVERIFY(::appendQuestions(*parsed, actual));
    QCOMPARE(actual, expected);
}

// Runs the slots without creating an application object, as nothing here needs an event loop. The
// moc output is included after it because a class with Q_OBJECT is declared in this source file
// and not in a header.
QTEST_APPLESS_MAIN(TestWire)
#include "tst_wire.moc"

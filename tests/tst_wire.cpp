// The wire format: form bodies and the decoding of reply bodies.
#include "core/records.h"
#include "core/wire.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using wire::Charset;
using wire::FormFields;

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
    void recordText();
};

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
    QTest::newRow("tilde and quotes") << "~'\"" << QByteArray("%7E%27%22");
    QTest::newRow("cyrillic") << "Тест" << QByteArray("%D0%A2%D0%B5%D1%81%D1%82");
    QTest::newRow("newline") << "a\r\nb" << QByteArray("a%0D%0Ab");
    QTest::newRow("empty") << "" << QByteArray("");
}

void TestWire::encodeForm()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, encoded);
    QCOMPARE(wire::encodeForm({{"question", value}}), "question=" + encoded);
}

void TestWire::formRoundTrip()
{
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
    QVERIFY(body.contains("&answers=&"));
    QCOMPARE(body.count('&'), fields.size() - 1);
    const auto decoded = wire::decodeForm(body);
    QVERIFY(decoded);
    QCOMPARE(*decoded, fields);
}

void TestWire::decodeFormRejectsMalformed_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("truncated escape") << QByteArray("a=%4");
    QTest::newRow("escape at end") << QByteArray("a=b%");
    QTest::newRow("non-hex escape") << QByteArray("a=%zz");
    QTest::newRow("invalid utf-8") << QByteArray("a=%FF");
    QTest::newRow("truncated utf-8") << QByteArray("a=%D0");
}

void TestWire::decodeFormRejectsMalformed()
{
    QFETCH(QByteArray, body);
    QVERIFY(!wire::decodeForm(body));
}

void TestWire::replyCharset_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Charset>("charset");
    const QByteArray cyrillic = "[\"Тест\"]";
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
    QTest::newRow("unknown name") << QByteArray("text/plain; charset=koi8-r") << cyrillic
                                  << Charset::Latin1;
    QTest::newRow("no content-type") << QByteArray() << cyrillic << Charset::Latin1;
    QTest::newRow("text without charset")
        << QByteArray("text/plain") << cyrillic << Charset::Latin1;
    QTest::newRow("json without charset, utf-8 body")
        << QByteArray("application/json") << cyrillic << Charset::Utf8;
    QTest::newRow("+json without charset")
        << QByteArray("application/problem+json") << cyrillic << Charset::Utf8;
    QTest::newRow("json without charset, latin-1 body")
        << QByteArray("application/json") << latin1 << Charset::Latin1;
    QTest::newRow("json with latin-1 charset")
        << QByteArray("application/json; charset=latin1") << cyrillic << Charset::Latin1;
    QTest::newRow("unterminated quote")
        << QByteArray("text/plain; charset=\"utf-8") << cyrillic << Charset::Latin1;
}

void TestWire::replyCharset()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(Charset, charset);
    QCOMPARE(wire::replyCharset(contentType, body), charset);
}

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
    QTest::newRow("overlong utf-8")
        << QByteArray("text/plain; charset=utf-8") << QByteArray("\xC0\xAF") << false << "";
    QTest::newRow("utf-8 surrogate")
        << QByteArray("text/plain; charset=utf-8") << QByteArray("\xED\xA0\x80") << false << "";
    QTest::newRow("ascii") << QByteArray("text/plain; charset=us-ascii") << QByteArray("ok") << true
                           << "ok";
    QTest::newRow("ascii with a high byte")
        << QByteArray("text/plain; charset=us-ascii") << QByteArray("caf\xE9") << false << "";
    QTest::newRow("latin-1") << QByteArray("text/plain; charset=iso-8859-1")
                             << QByteArray("caf\xE9") << true << "café";
    // The same UTF-8 bytes read as Latin-1 come out garbled, as they must without a charset.
    QTest::newRow("cyrillic without charset")
        << QByteArray("text/plain") << cyrillic << true << QString::fromLatin1(cyrillic);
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
    QCOMPARE(decoded.has_value(), valid);
    if (valid)
        QCOMPARE(QString::fromUtf8(*decoded), text);
}

void TestWire::splitList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("three items") << "a, b, c" << QStringList{"a", "b", "c"};
    QTest::newRow("comma alone does not split") << "a,b" << QStringList{"a,b"};
    QTest::newRow("empty text") << "" << QStringList{""};
    QTest::newRow("trailing separator") << "a, " << QStringList{"a", ""};
    QTest::newRow("nothing trimmed") << " a ,  b" << QStringList{" a ", " b"};
    QTest::newRow("no overlap") << "a, , b" << QStringList{"a", "", "b"};
    QTest::newRow("comma then two spaces") << "a,  b" << QStringList{"a", " b"};
}

void TestWire::splitList()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QCOMPARE(::splitList(text), items);
}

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
    QTest::newRow("null") << QByteArray("null") << true << QJsonValue(QJsonValue::Null);
    QTest::newRow("empty") << QByteArray("") << false << QJsonValue();
    QTest::newRow("two values") << QByteArray("1, 2") << false << QJsonValue();
    QTest::newRow("two arrays") << QByteArray("[1] [2]") << false << QJsonValue();
    QTest::newRow("html") << QByteArray("<html>error</html>") << false << QJsonValue();
}

void TestWire::parseJsonValue()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(QJsonValue, value);
    const auto parsed = ::parseJsonValue(text);
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(*parsed, value);
}

void TestWire::recordText()
{
    const auto records = parseRecordArray(
        R"([{"user":"Иванов","grade":null,"class":5}, 7, {"user":"","testName":"t"}])");
    QVERIFY(records);
    QCOMPARE(records->size(), 3);
    QCOMPARE(records->text(0, QLatin1StringView("user")), u"Иванов"_qs);
    QCOMPARE(records->text(0, QLatin1StringView("grade")), u"0"_qs);      // null
    QCOMPARE(records->text(0, QLatin1StringView("testName")), u"0"_qs);   // missing
    QCOMPARE(records->text(0, QLatin1StringView("class")), std::nullopt); // not text
    QCOMPARE(records->text(1, QLatin1StringView("user")), std::nullopt);  // not an object
    QCOMPARE(records->text(2, QLatin1StringView("user")), u""_qs);
    QVERIFY(!parseRecordArray(R"({"user":"x"})"));
    QVERIFY(!parseRecordArray("not json"));
}

QTEST_APPLESS_MAIN(TestWire)
#include "tst_wire.moc"

// The HTTP/1.1 response reader, fed whole and one byte at a time.
#include "core/http_parser.h"

#include <QTest>

using wire::ResponseParser;
using State = ResponseParser::State;

// The State columns of the data tables travel through Qt's metatype system, so the enum is
// declared to it here, at global scope and ahead of the first addColumn<State> and QFETCH that use
// it.
Q_DECLARE_METATYPE(ResponseParser::State)

class TestHttpParser : public QObject
{
    Q_OBJECT
private slots:
    void responses_data();
    void responses();
    void headTooLarge();
    void sizeLimitHoweverTheBytesArrive_data();
    void sizeLimitHoweverTheBytesArrive();
    void bytesAfterTheReplyAreIgnored();
};

void TestHttpParser::responses_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<bool>("closed"); // the peer closes after the bytes
    // The state expected once all the bytes are in and, for a closed row, finish() has been
    // called.
    QTest::addColumn<State>("state");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("content-length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                      "\r\n[]")
        << false << State::Complete << 200 << QByteArray("[]");
    QTest::newRow("no reason phrase") << QByteArray("HTTP/1.1 500\r\nContent-Length: 1\r\n\r\nx")
                                      << false << State::Complete << 500 << QByteArray("x");
    QTest::newRow("bare LF line ends") << QByteArray("HTTP/1.0 200 OK\nContent-Length: 3\n\nabc")
                                       << false << State::Complete << 200 << QByteArray("abc");
    QTest::newRow("empty body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")
                                << false << State::Complete << 200 << QByteArray();
    QTest::newRow("204 has no body") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false
                                     << State::Complete << 204 << QByteArray();
    // Sizes are hexadecimal: 4 gives "Wiki", 6 gives "pedia " and E gives the 14 bytes of "in
    // \r\n\r\nchunks.", whose line ends are data and not framing. The extension after the
    // semicolon and the trailer stay out of the body.
    QTest::newRow("chunked")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "4;ext=1\r\nWiki\r\n6\r\npedia \r\nE\r\nin \r\n\r\nchunks.\r\n0\r\n"
                      "X-Trailer: 1\r\n\r\n")
        << false << State::Complete << 200 << QByteArray("Wikipedia in \r\n\r\nchunks.");
    // Only 11 bytes follow the head, so a reader that went by the length of 99 would still be
    // Incomplete here.
    QTest::newRow("chunked wins over length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "1\r\na\r\n0\r\n\r\n")
        << false << State::Complete << 200 << QByteArray("a");
    // With neither a length nor chunks, the body's end is the close itself: finish() is what turns
    // this reply Complete, and the next row, without it, stays Incomplete with its bytes already
    // in body().
    QTest::newRow("until close") << QByteArray("HTTP/1.1 200 OK\r\n\r\n[1,2]") << true
                                 << State::Complete << 200 << QByteArray("[1,2]");
    QTest::newRow("until close, still open") << QByteArray("HTTP/1.1 200 OK\r\n\r\n[1") << false
                                             << State::Incomplete << 200 << QByteArray("[1");
    // The interim head is passed over and a second status line is read from the same bytes, so
    // status() is 201 and not 100.
    QTest::newRow("interim 100 continue")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n"
                      "\r\nok")
        << false << State::Complete << 201 << QByteArray("ok");
    // The 3 bytes of 10 that did arrive stay readable after the Error.
    QTest::newRow("cut short of its length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc") << true << State::Error
        << 200 << QByteArray("abc");
    QTest::newRow("closed in the head")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-") << true << State::Error << 0 << QByteArray();
    QTest::newRow("closed in a chunk")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab") << true
        << State::Error << 200 << QByteArray("ab");
    QTest::newRow("conflicting lengths")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab")
        << false << State::Error << 200 << QByteArray();
    QTest::newRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n")
                                     << false << State::Error << 200 << QByteArray();
    QTest::newRow("bad chunk size")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << false
        << State::Error << 200 << QByteArray();
    QTest::newRow("not http") << QByteArray("<html>hello</html>\r\n\r\n") << false << State::Error
                              << 0 << QByteArray();
    QTest::newRow("bad status code")
        << QByteArray("HTTP/1.1 2x0 OK\r\n\r\n") << false << State::Error << 0 << QByteArray();
    QTest::newRow("upgrade refused") << QByteArray("HTTP/1.1 101 Switching\r\n\r\n") << false
                                     << State::Error << 101 << QByteArray();
    QTest::newRow("folded header")
        << QByteArray("HTTP/1.1 200 OK\r\nX-A: 1\r\n  more\r\nContent-Length: 0\r\n\r\n") << false
        << State::Error << 200 << QByteArray();
}

void TestHttpParser::responses()
{
    QFETCH(QByteArray, wire);
    QFETCH(bool, closed);
    QFETCH(State, state);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    ResponseParser whole, dripped;
    whole.feed(wire);
    // Every line end and number is split between calls here. The view covers a loop variable that
    // changes on each pass, so the parser has to take the byte before feed() returns.
    for (char c : wire)
        dripped.feed(QByteArrayView(&c, 1));
    for (ResponseParser *parser : {&whole, &dripped}) {
        if (closed)
            parser->finish();
        QCOMPARE(parser->state(), state);
        // An Error row with an empty body checks the state alone; its status column is not
        // compared.
        if (state != State::Error || !body.isEmpty()) {
            QCOMPARE(parser->status(), status);
            QCOMPARE(parser->body(), body);
        }
    }
}

void TestHttpParser::headTooLarge()
{
    ResponseParser parser;
    parser.feed("HTTP/1.1 200 OK\r\n");
    const QByteArray header = "X-Filler: " + QByteArray(1000, 'a') + "\r\n";
    State state = State::Incomplete;
    // No blank line is sent, so the head cannot end. Each header is 1012 bytes, and 300 of them
    // bound the loop at about 300 KB if the limit does not stop it.
    for (int i = 0; i < 300 && state == State::Incomplete; ++i)
        state = parser.feed(header);
    QCOMPARE(state, State::Error);
}

void TestHttpParser::sizeLimitHoweverTheBytesArrive_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<int>("limitAt"); // where in `wire` the head or line reaches the limit
    QTest::addColumn<State>("state");
    const int max = int(ResponseParser::maxHeadBytes);
    // Pads text to exactly size bytes; size must not be less than the text's own length.
    const auto filled = [](QByteArray text, int size) {
        return text + QByteArray(size - text.size(), 'a');
    };
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nX-Filler: ";
    // The last header's line end finishes at byte max, and the blank line's two bytes lie beyond
    // it without counting. One more filler byte, in the next row, is refused.
    QTest::newRow("head at the limit")
        << filled(head, max - 2) + "\r\n\r\nx" << max << State::Complete;
    QTest::newRow("head over the limit")
        << filled(head, max - 1) + "\r\n\r\nx" << max << State::Error;
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // The chunk line is measured from its own start, not from the start of the reply. It may hold
    // max bytes before its line end, which is not counted.
    const int line = int(chunked.size()) + max;
    QTest::newRow("chunk line at the limit")
        << chunked + filled("1;ext=", max) + "\r\nx\r\n0\r\n\r\n"
        << line << State::Complete;
    QTest::newRow("chunk line over the limit")
        << chunked + filled("1;ext=", max + 1) + "\r\nx\r\n0\r\n\r\n"
        << line << State::Error;
}

// A reply at or over the limit is read the same whether it comes at once or cut anywhere near
// the limit.
void TestHttpParser::sizeLimitHoweverTheBytesArrive()
{
    QFETCH(QByteArray, wire);
    QFETCH(int, limitAt);
    QFETCH(State, state);
    ResponseParser whole;
    QCOMPARE(whole.feed(wire), state);
    // With the head at the limit, a cut at max + 1 leaves more than max bytes without a finished
    // blank line, which must not be refused yet. The cut at max + 3 leaves an empty second piece,
    // and feed() must still return Complete.
    for (int cut = limitAt - 3; cut <= limitAt + 3; ++cut) {
        ResponseParser pieces;
        // The result is not checked, as an oversized piece may fail already; the second call must
        // then still return Error.
        pieces.feed(QByteArrayView(wire).first(cut));
        QVERIFY2(pieces.feed(QByteArrayView(wire).sliced(cut)) == state,
                 qPrintable(QStringLiteral("cut at %1").arg(cut)));
    }
}

void TestHttpParser::bytesAfterTheReplyAreIgnored()
{
    ResponseParser parser;
    QCOMPARE(parser.feed("HTTP/1.1 200 OK\r\ncontent-type: text/plain\r\nContent-Length: 2\r\n\r\n"
                         "okHTTP/1.1 200 OK\r\n"),
             State::Complete);
    QCOMPARE(parser.body(), QByteArray("ok"));
    // The header arrived in lower case, so the lookup has to ignore case.
    QCOMPARE(parser.header("Content-Type"), QByteArray("text/plain"));
    // Once Complete, further bytes change neither the state nor the body.
    QCOMPARE(parser.feed("more"), State::Complete);
    QCOMPARE(parser.body(), QByteArray("ok"));
}

// The parser is fed from memory, so no application object is needed.
QTEST_APPLESS_MAIN(TestHttpParser)
#include "tst_http_parser.moc"

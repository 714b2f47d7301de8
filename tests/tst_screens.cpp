// The five screens and their cards, driven as a teacher would, against a fixture server.
// With TESTADMIN_SCREENSHOTS=<folder> set, each screen with data is also saved as a PNG.
#include "client_fixture.h"
#include "core/bank/bank_file.h"
#include "core/wire/wire.h"
#include "json_reference.h"
#include "kit/focus_ring.h"
#include "screen_helpers.h"
#include "screens/add_question.h"
#include "screens/add_test.h"
#include "screens/client.h"
#include "screens/home_page.h"
#include "screens/import_preview.h"
#include "screens/list/list_screen.h"
#include "screens/test_questions.h"
#include "screens/tests_page.h"
#include "screens/widgets.h"
#include "stored_record.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>
#include <functional>

namespace {

// Row order matters, as the tests read the records by index. Record 0 is whole; 1 has no grade and
// 4 a null user, and both still give a readable card with "0" in that place. Record 2 holds true
// where text belongs and 3 is a bare string, so each of those becomes a card saying it cannot be
// read. All five elements count as rows.
const QByteArray grades = R"([
  {"user":"Иванов Иван","class":"5А","testName":"Дроби","grade":"5"},
  {"user":"Петрова Анна","class":"5Б","testName":"Дроби"},
  {"user":"Сидоров","class":true,"testName":"Дроби","grade":"3"},
  "not a record",
  {"user":null,"class":"6В","testName":"Глаголы","grade":"4"}])";

// The third test has no tableName, which makes it the case for selecting "0". Scores are given for
// the first test alone, so the list also has to cope with records that lack them. Tests that
// select by row rely on row 0 being drobi and row 1 being glagoly.
const QByteArray tests = R"([
  {"tableName":"drobi","testName":"Дроби","author":"Иванова М.П.","class":"5А",
   "score_for_2":"1","score_for_3":"2","score_for_4":"3","score_for_5":"4"},
  {"tableName":"glagoly","testName":"Глаголы","author":"Смирнов","class":"6В"},
  {"testName":"Без идентификатора","author":"Никто","class":"7"}])";

// One question of each type, in the order wr, ch, co. Items of a list are parted by a comma and a
// space, so "0,25, 0,5" is two items, 0,25 and 0,5, with commas inside them. Row 1 is the question
// that the keyboard and notice tests delete, and they compare its text.
const QByteArray questions = R"([
  {"question":"Сколько будет 1/2 + 1/4?","type":"wr","score":"2","answers":"",
   "correctAnswer":"3/4","comparable":"","comparableTo":""},
  {"question":"Какая дробь больше?","type":"ch","score":"1","answers":"1/2, 1/3, 1/4",
   "correctAnswer":"1/2","comparable":"","comparableTo":""},
  {"question":"Сопоставьте","type":"co","score":"3","answers":"","correctAnswer":"1-б, 2-а",
   "comparable":"1/2, 1/4","comparableTo":"0,25, 0,5"}])";

// Gives null when nothing has the focus as well as when the focus is on some other kind of widget,
// so callers must test the result before they use it, or compare it with the list they expect.
CardList *focusedList()
{
    return qobject_cast<CardList *>(QApplication::focusWidget());
}

// Whether `widget` is on screen in `app`: not hidden, and what the window shows at its middle.
bool shownIn(MyApp &app, QWidget *widget)
{
    if (!widget || !widget->isVisible())
        return false;
    // The middle of the widget is mapped into window coordinates and looked up from the window
    // down. A notice or page lying over it would be found instead, so a widget that is merely not
    // hidden does not pass. A child of the widget found there counts as the widget itself. The
    // window must be an ancestor of the widget, as mapTo requires.
    QWidget *at = app.childAt(widget->mapTo(&app, widget->rect().center()));
    return at == widget || widget->isAncestorOf(at);
}

// The widgets Tab goes through, once round from the focus.
QList<QWidget *> tabRound()
{
    QList<QWidget *> seen;
    // The widget that has the focus at the start ends the round and is not in the result: from A
    // in the order A, B, C the list is B, C. A caller looking for particular widgets must
    // therefore start from outside them.
    QWidget *first = QApplication::focusWidget();
    for (int i = 0; i < 100; ++i) {
        press(Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        // The second condition ends a round that has become a loop without the starting widget,
        // for instance when that one cannot be tabbed back to. The bound of 100 presses is the
        // last resort, so that a test fails by its comparison and does not hang.
        if (focus == first || seen.contains(focus))
            break;
        seen << focus;
    }
    return seen;
}

// The button of a notice of `app` that says `text`.
QPushButton *noticeButton(const MyApp &app, const QString &text)
{
    // The casts have no check at run time, so noticeButtons() must hold push buttons and nothing
    // else. The first button with the text wins. Null means that no notice offers the action,
    // which one test uses to prove that a failed deletion has no undo.
    for (QWidget *button : app.noticeButtons())
        if (static_cast<QPushButton *>(button)->text() == text)
            return static_cast<QPushButton *>(button);
    return nullptr;
}

// The field `name` of a form body.
QString formValue(const QByteArray &body, const QString &name)
{
    // A body that does not decode is treated as a form without fields, so it gives the same empty
    // string as a field that is absent or empty. Of fields with the same name the first is taken.
    // The handlers call this on bodies of other kinds of request too, and rely on getting the
    // empty string there.
    for (const auto &[field, value] : wire::decodeForm(body).value_or(wire::FormFields{}))
        if (field == name)
            return value;
    return {};
}

// A server's handler over one test's questions `list`: postQuestion appends the question sent,
// removeQuestion removes every question with its text (or, while `deletes` is false, answers and
// keeps them), getFullTestData answers with the list. Both are read at each request.
std::function<FixtureResponse(const FixtureRequest &)> questionsServer(QJsonArray &list,
                                                                       const bool &deletes)
{
    return [&list, &deletes](const FixtureRequest &request) {
        const QString question = formValue(request.body, "question");
        if (request.path == "/removeQuestion.php" && deletes) {
            for (qsizetype i = list.size() - 1; i >= 0; --i)
                if (list[i].toObject()["question"].toString() == question)
                    list.removeAt(i);
        } else if (request.path == "/postQuestion.php") {
            QJsonObject record;
            for (const char *name : {"question", "type", "score", "answers", "correctAnswer",
                                     "comparable", "comparableTo"})
                record[name] = formValue(request.body, name);
            list.append(record);
        }
        return FixtureResponse::json(request.path == "/getFullTestData.php"
                                         ? QJsonDocument(list).toJson()
                                         : QByteArray("{}"));
    };
}

} // namespace

class TestScreens : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void gradeCardTexts();
    void questionCardPerType_data();
    void questionCardPerType();
    void textNeverMisleads_data();
    void textNeverMisleads();
    void cardsFollowTheWindow();
    void coloursReadAtTheirContrast();
    void listDrawsOnlyRowsInView();
    void listTapsAndKeys();
    void listModelAnswersByRole();
    void scrolledListShowsItsRows();

    void gradesScreen();
    void gradesScreenFailure();
    void hugeValueIsHeldInPart();
    void numbersShowAsText();
    void testsScreenAndSelection();
    void selectionFailureStays();
    void addTestReopensTestsScreen();
    void addTestChecksItsId_data();
    void addTestChecksItsId();
    void questionsScreenFollowsTheFeed();
    void emptyTestShowsEmptyList();
    void addQuestionValidation_data();
    void addQuestionValidation();
    void addQuestionSendsValues();
    void sendFailureSurvivesItsRefresh_data();
    void sendFailureSurvivesItsRefresh();
    void onlyTheLastSelectionOpens();
    void questionsScreenErrorState();
    void newTestsScreenWaitsForTheSend();
    void deletionCanBeUndone();
    void noticesOnEveryScreen_data();
    void noticesOnEveryScreen();
    void noticesNeverCoverThePage_data();
    void noticesNeverCoverThePage();
    void deletionsOfATestShareANotice();
    void sendUnderWayIsShown_data();
    void sendUnderWayIsShown();
    void deletionIsCheckedAgainstTheList_data();
    void deletionIsCheckedAgainstTheList();
    void writeIsCheckedAgainstTheList_data();
    void writeIsCheckedAgainstTheList();
    void editReopensTheForm_data();
    void editReopensTheForm();
    void escapeGoesBack();
    void keyboardWalk();
    void tabOrderRunsTopToBottom();
    void escapeWithOpenDropDownOnlyClosesIt();
    void everyControlHasAName();
    void doublePressSendsOnce();
    void startShowsTheWindowThenTheGrades();

private:
    void screenshot(const QString &name);
    // Opens the window and waits until it has the keyboard.
    MyApp &openActive();
    QList<FixtureRequest> requestsTo(const QByteArray &path) const;

    ClientFixture f;
    std::unique_ptr<MyApp> app_;
    QByteArray questionsReply = questions;
    QByteArray testsReply = tests;
};

void TestScreens::initTestCase()
{
    // A failure here makes Qt Test skip every test, since none of them could talk to the fixture
    // server without its certificates.
    QVERIFY(TestPki::instance().ok());
}

void TestScreens::init()
{
    QVERIFY(f.start());
    questionsReply = questions;
    testsReply = tests;
    f.server->setHandler([this](const FixtureRequest &request) {
        if (request.path == "/getGrades.php")
            return FixtureResponse::json(grades);
        if (request.path == "/get_top_data.php")
            return FixtureResponse::json(testsReply);
        if (request.path == "/getFullTestData.php")
            return FixtureResponse::json(questionsReply);
        // What is sent is kept, and listed after it.
        if (request.path == "/postTest.php")
            testsReply = withStored(testsReply, request);
        if (request.path == "/postQuestion.php")
            questionsReply = withStored(questionsReply, request);
        return FixtureResponse::json(R"({"ok":true})");
    });
}

void TestScreens::cleanup()
{
    // The window goes first because its pages work with the fixture's logic and may still have
    // requests under way. Stopping the fixture under an open window would leave them with objects
    // that are gone.
    app_.reset();
    f.stop();
}

// The member hides the free function of the same name, so the call inside needs its leading :: to
// reach the helper.
void TestScreens::screenshot(const QString &name)
{
    ::screenshot(app_.get(), name);
}

QList<FixtureRequest> TestScreens::requestsTo(const QByteArray &path) const
{
    // The result is a copy taken at the time of the call, in the order in which the server lists
    // its requests. To wait for a request, the call has to stand inside a QTRY macro, which
    // evaluates it again on each try; a list stored beforehand would not grow.
    QList<FixtureRequest> matching;
    for (const FixtureRequest &request : f.server->requests())
        if (request.path == path)
            matching << request;
    return matching;
}

// --- cards ---------------------------------------------------------------------------------

void TestScreens::gradeCardTexts()
{
    QWidget window;
    window.resize(1000, 600);
    // The arguments are class, context widget, grade, test name and user, which is not the order
    // of the painted texts: user, test, grade, class. Since all the values are strings, a swapped
    // pair compiles, and the comparison below is what catches it.
    const Card card = gradeCard(u"5А"_qs, &window, "4", u"Дроби"_qs, u"Иванов"_qs);
    QCOMPARE(textsOf(card),
             (QStringList{u"Иванов"_qs, u"Тест: Дроби"_qs, u"Оценка: 4"_qs, u"Класс 5А"_qs}));
    // The card takes 80 % of the width and 10 % of the height of its context: 1000 by 600 gives
    // 800 by 60.
    QCOMPARE(card.size, QSize(800, 60));
    QCOMPARE(listText({"a", "b"}), "[a, b]");
    // A list with one empty item reads the same as no list. Empty items among others do stay
    // visible, as "[1, , 2]" in the rows of the question card test shows.
    QCOMPARE(listText({""}), "[]");
}

void TestScreens::questionCardPerType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("texts");
    const QString score = u"Балл: 3"_qs;
    // The same values go into each card, and the type alone decides which of them are shown. A
    // free answer and a choice show the variants, which are one empty item here and so read "[]",
    // while matching shows the two comparable lists in their place and calls the answer a
    // sequence.
    QTest::newRow("wr") << "wr"
                        << QStringList{"Q", u"Тип: произвольный ответ"_qs, u"Варианты: []"_qs,
                                       u"Верный ответ: [4]"_qs, score};
    QTest::newRow("ch") << "ch"
                        << QStringList{"Q", u"Тип: выбрать ответ"_qs, u"Варианты: []"_qs,
                                       u"Верный ответ: [4]"_qs, score};
    QTest::newRow("co") << "co"
                        << QStringList{"Q",
                                       u"Тип: сопоставление"_qs,
                                       u"Сопоставимое: [a, b]"_qs,
                                       u"Сопоставляемое: [1, , 2]"_qs,
                                       u"Верная последовательность: [4]"_qs,
                                       score};
    // A type that is not known still gives a card with the question and the score, so it can be
    // seen and deleted.
    QTest::newRow("unknown code") << "xx" << QStringList{"Q", score};
}

void TestScreens::questionCardPerType()
{
    QFETCH(QString, type);
    QFETCH(QStringList, texts);
    QWidget window;
    window.resize(1000, 600);
    int deletes = 0;
    // The three lists are the variants, the comparable items and the items to compare with,
    // followed by the context, the right answers, the deletion, the question, the score and the
    // type. The single-item lists hold "" or "4", which is why the expected texts have "[]" and
    // "[4]".
    const Card card = questionCard(
        {""}, {"a", "b"}, {"1", "", "2"}, &window, {"4"}, [&deletes] { ++deletes; }, "Q", "3",
        type);
    QCOMPARE(textsOf(card), texts);
    QVERIFY(!card.deleteButton.isEmpty() && !card.onTap);
    // The card holds the deletion as a plain function that the list calls for its button or the
    // Delete key; calling it directly shows that it is the one passed in.
    card.onDelete();
    QCOMPARE(deletes, 1);
    // The areas share the width 4 : 4 : 1 after the 3 % gap, inside the padding.
    const int question = card.texts.first().lines.first().rect.width();
    const QRect scoreLine = card.texts.last().lines.first().rect;
    // What is left for the score, worked back from its right edge at 787: padding 13, question
    // 331, second area 331 and gap 30 make 705, so the score has 82. The 1 is added because
    // QRect::right() is the last pixel inside the rectangle, not the one after it.
    const int score = scoreLine.right() + 1 - (question + 30 + 13 + question);
    // 800 less 26 of padding and 30 of gap is 744, and four ninths of that round to 331.
    QCOMPARE(question, qRound((800 - 26 - 30) * 4 / 9.0));
    QCOMPARE(scoreLine.right() + 1, 800 - 13);
    // Rounding each area to whole pixels is multiplied by four here, so a difference of up to 4 is
    // allowed: 4 * 82 is 328 against 331.
    QVERIFY2(qAbs(question - 4 * score) <= 4,
             qPrintable(QString("%1 %2").arg(question).arg(score)));
    // The card of an unknown type has just two texts, so the third one, the first list in the
    // middle area, is looked at on the fuller cards alone.
    if (card.texts.size() > 3)
        QCOMPARE(card.texts[2].lines.first().rect.width(), question);
    QVERIFY(card.deleteButton.top() > scoreLine.bottom()); // under the score
    QCOMPARE(card.deleteButton.right(), scoreLine.right());
}

void TestScreens::textNeverMisleads_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QString>("value");
    // Short values must survive whole where there is room, and long ones must be cut openly. Text
    // without spaces gives no place to break a line, and line breaks and tabs must not push text
    // out of its card. U+009C is the mark at which Qt's text drawing may switch to a shorter
    // variant of a string, which would drop text with no "…". The last value exceeds the bound on
    // what a card holds.
    const QList<QPair<const char *, QString>> values = {
        {"short", "5"},
        {"three characters", "123"},
        {"six digits", "100500"},
        {"words and a digit", u"пять 5"_qs},
        {"digit and letter", u"5б"_qs},
        {"long, with spaces",
         QString(u"Очень длинное название контрольной работы по теме "_qs).repeated(6)},
        {"long, no spaces", QString(300, u'Ж')},
        {"line breaks", u"первая\nвторая\tтретья"_qs},
        {"variant separator", QStringLiteral("a\u009cb").repeated(80)},
        {"over the bound", QString(cards::maxValueChars + 500, u'x')},
    };
    // The smallest window depends on the application's font, so it is computed and not written as
    // a number. With the ten values the four sizes make 40 rows, each named by its size and its
    // value.
    const QList<QSize> sizes = {QSize(960, 720), minimumWindowSize(QApplication::font()),
                                QSize(1920, 1080), QSize(1400, 600)};
    for (const QSize &size : sizes)
        for (const auto &[name, value] : values)
            QTest::addRow("%dx%d %s", size.width(), size.height(), name) << size << value;
}

// Whatever a card paints is either the whole text or a prefix of it followed by "…", its lines
// never overlap nor leave the card, and its tooltip holds every whole value.
void TestScreens::textNeverMisleads()
{
    QFETCH(QSize, window);
    QFETCH(QString, value);
    QWidget context;
    context.resize(window);
    // Two items, so that the joined text of a list is longer than any single value and has a
    // separator that may fall at the cut.
    const QStringList list{value, value};
    // The value is put in every place a card can show it. The choice and the matching card are
    // both built because they lay out different lists from the same arguments. The score check at
    // the end takes the choice card by its index, 2, so the order here matters.
    const QList<std::pair<QString, Card>> built = {
        {"grade", gradeCard(value, &context, value, value, value)},
        {"test", testCard(value, value, &context, {}, value)},
        {"choice", questionCard(list, list, list, &context, list, {}, value, value, "ch")},
        {"matching", questionCard(list, list, list, &context, list, {}, value, value, "co")},
    };
    // What a card keeps of a value: the value itself, or its first maxValueChars characters and
    // one "…". Hence the bound of one more than the maximum, and hence the tooltip is asked for
    // this held text and not for the raw value.
    const QString held = cardValue(value);
    QVERIFY(held.size() <= cards::maxValueChars + 1);
    for (const auto &[kind, card] : built) {
        const QString what = kind + QLatin1Char(' ');
        QList<QRect> rects;
        for (const Card::Text &text : card.texts) {
            const QString shown = text.shown();
            QVERIFY2(!text.lines.isEmpty(), qPrintable(what + text.full));
            // chopped(1) takes off the "…" before the prefix is compared, so "100…" passes for
            // "100500" while "100" alone does not. A number cut without a mark would read as
            // another number, which is the error this test exists to catch.
            QVERIFY2(shown == text.full ||
                         (shown.endsWith(ellipsis) && text.full.startsWith(shown.chopped(1))),
                     qPrintable(what + shown));
            QVERIFY2(card.toolTip().contains(text.full), qPrintable(what + text.full));
            for (const Card::Line &line : text.lines) {
                QVERIFY2(QRect(QPoint(), card.size).contains(line.rect), qPrintable(what));
                // The width is measured with the card's own font, and one pixel is allowed over
                // the line's rectangle, since measured advances are rounded.
                QVERIFY2(QFontMetrics(card.font).horizontalAdvance(line.text) <=
                             line.rect.width() + 1,
                         qPrintable(what + line.text));
                rects << line.rect;
            }
        }
        QVERIFY2(card.toolTip().contains(held), qPrintable(what));
        // The button takes part in the overlap check like a line of text. Grade and test cards
        // have none, and an empty rectangle must not be added for them.
        if (!card.deleteButton.isEmpty())
            rects << card.deleteButton;
        // Starting j after i compares each pair once and no rectangle with itself. The rectangles
        // of all the card's texts are in one list, so lines of different texts are checked against
        // each other as well as lines of the same text.
        for (qsizetype i = 0; i < rects.size(); ++i)
            for (qsizetype j = i + 1; j < rects.size(); ++j)
                QVERIFY2(!rects[i].intersects(rects[j]), qPrintable(what + "overlap"));
    }
    // At the default size a score of up to three characters reads whole.
    if (window == QSize(960, 720) && value.size() <= 3)
        QCOMPARE(textsOf(built[2].second).last(), u"Балл: "_qs + value);
}

void TestScreens::cardsFollowTheWindow()
{
    QWidget window;
    window.resize(1000, 600);
    auto *list = new CardList(&window);
    list->setGeometry(0, 0, 1000, 600);
    window.show();
    const auto card = [list](int) { return gradeCard("a", list, "b", "c", "d"); };
    list->setRows(3, card);
    QCOMPARE(list->cardRect(0).size(), QSize(800, 60));
    QCOMPARE(list->cardAt(0).size, QSize(800, 60));
    window.resize(500, 900);
    list->setGeometry(0, 0, 500, 900);
    QCoreApplication::processEvents();
    QCOMPARE(list->cardRect(0).size(), QSize(400, 90));
    QCOMPARE(list->cardRect(1).y() - list->cardRect(0).y(), 90 + 2 * 8);
    QCOMPARE(list->cardRect(0).x(), 50);

    // Further down, the card at the top stays at the top as the cards change height.
    list->setRows(100, card);
    list->scrollTo(list->model()->index(50, 0), QAbstractItemView::PositionAtTop);
    const int top = list->cardRect(50).top();
    QVERIFY(top >= 0 && top < list->rowHeight());
    window.resize(1000, 600);
    list->setGeometry(0, 0, 1000, 600);
    QCoreApplication::processEvents();
    QCOMPARE(list->cardRect(50).size(), QSize(800, 60));
    QVERIFY2(qAbs(list->cardRect(50).top() - top) <= 8,
             qPrintable(QString::number(list->cardRect(50).top())));

    // The current card at the bottom stays whole in view as the window becomes smaller.
    list->setCurrentIndex(list->model()->index(99, 0));
    list->scrollToBottom();
    window.resize(1000, 400);
    list->setGeometry(0, 0, 1000, 400);
    QCoreApplication::processEvents();
    QVERIFY(list->viewport()->rect().contains(list->cardRect(99)));
}

void TestScreens::coloursReadAtTheirContrast()
{
    auto luminance = [](const QColor &c) {
        // Undoes the sRGB curve: a channel has to be linear before the three can be weighed by how
        // bright the eye finds them. Near black the curve is a straight line, so small values are
        // divided and the rest raised to a power.
        auto linear = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    auto contrast = [&](const QColor &a, const QColor &b) {
        // The ratio runs from 1 for equal colours to 1.05 / 0.05 = 21 for black on white. Taking
        // the larger luminance as the numerator makes the order of the arguments irrelevant.
        const double la = luminance(a), lb = luminance(b);
        return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
    };
    QVERIFY(contrast(Qt::black, cards::colour) >= 4.5);
    // The hue is a fraction of the colour circle, so the range is 252 to 288 degrees. Without it,
    // a colour light enough for black text but no longer purple would pass.
    QVERIFY(cards::colour.hslHueF() > 0.7 && cards::colour.hslHueF() < 0.8); // still purple
    // The focus marks, against the page and the top bar (the card's ring is in its margin).
    for (const QColor &background : {QColor(Qt::white), QColor(0xBB, 0xDE, 0xFB)})
        QVERIFY2(contrast(focusColour, background) >= 3, qPrintable(background.name()));
}

void TestScreens::listDrawsOnlyRowsInView()
{
    QWidget window;
    window.resize(1000, 700);
    auto *list = new CardList(&window);
    list->setGeometry(0, 0, 1000, 700);
    window.show();
    int built = 0;
    // The counter shows how many cards are built. With a hundred thousand rows, a list that built
    // them all up front or at each paint would be plainly slow, and here it fails by number and
    // not by time.
    list->setRows(100000, [list, &built](int row) {
        ++built;
        return gradeCard("5", list, "4", "T", QStringLiteral("row %1").arg(row));
    });
    // The rows that fit whole, and one each for a row cut off at the top and at the bottom.
    const int inView = 700 / list->rowHeight() + 2;
    // Cleared because setting the rows and showing the window may build cards too; the bound is
    // for a single paint. repaint() paints before it returns, so no waiting is needed before the
    // count is read.
    built = 0;
    list->viewport()->repaint();
    QVERIFY2(built <= inView, qPrintable(QString::number(built)));
    list->scrollTo(list->model()->index(list->rowCount() - 1, 0));
    QCoreApplication::processEvents();
    // A point 10 pixels above the lower edge must belong to the last row once the list is scrolled
    // to its end. If the scroll range were short or long, another row or none would be there.
    const QModelIndex last = list->indexAt(QPoint(500, list->viewport()->height() - 10));
    QCOMPARE(last.row(), 99999);
    QVERIFY(list->cardRect(99999).bottom() <= list->viewport()->height());
    QVERIFY(textsOf(list->cardAt(99999)).contains("row 99999"));
}

void TestScreens::listTapsAndKeys()
{
    MyApp &app = openApp(app_, *f.logic);
    app.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    auto *list = new CardList;
    // Pushed as a page without a parent of its own; the application shows it above the start
    // screen, so that keys and clicks go through a real window.
    app.push(list);
    QStringList taps;
    QList<int> deletes;
    // Even rows are test cards, which can be tapped, and odd rows are question cards, which can be
    // deleted. The row is captured by value because the functions run long after the card was
    // built, while the two result lists are captured by reference.
    list->setRows(30, [list, &taps, &deletes](int row) {
        if (row % 2)
            return questionCard(
                {""}, {""}, {""}, list, {""}, [row, &deletes] { deletes << row; },
                QString::number(row), "1", "wr");
        return testCard(
            "A", "7", list, [row, &taps] { taps << QString::number(row); }, QString::number(row));
    });
    list->setFocus();
    // Taking the focus makes the first row current, so the keys have a card to act on without a
    // first press of an arrow.
    QCOMPARE(list->currentIndex().row(), 0);

    // Anywhere on the card, its corners included, but not in the margin around it.
    const QRect card = list->cardRect(0);
    tapCard(list, 0, {2, card.height() / 2});
    tapCard(list, 0, {card.width() - 3, card.height() - 3});
    // Three pixels up and left of the card is inside its 8-pixel margin. The row there is still
    // row 0 by position, so the list has to check the card's rectangle and not just the row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, card.topLeft() - QPoint(3, 3));
    QCOMPARE(taps, QStringList({"0", "0"}));
    tapDelete(list, 1);
    QCOMPARE(deletes, QList<int>{1});
    tapCard(list, 1); // a question card has no tap
    QCOMPARE(taps.size(), 2);

    // Return and Space tap the current card; Delete deletes it; the arrows move it.
    QTest::keyClick(list, Qt::Key_Home);
    // From row 0 two steps down lead to row 2, a test card, so Return and Space each add one "2"
    // after the two taps made by mouse.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 2);
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(taps.mid(2), QStringList({"2", "2"}));
    QTest::keyClick(list, Qt::Key_Delete); // not a question
    // Up goes from row 2 to row 1, a question card, so this Delete adds the second 1. The Delete
    // before it, on a test card, must add nothing.
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(deletes, QList<int>({1, 1}));
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->currentIndex().row(), 29);
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_PageDown);
    QVERIFY(list->currentIndex().row() > 2);

    // New rows keep the current row.
    list->setRows(10, [list](int) { return gradeCard("a", list, "b", "c", "d"); });
    QVERIFY(list->currentIndex().row() > 2);
    // The current card has its ring while the list has the focus: the pixels around it change.
    const QRect around = list->cardRect(list->currentIndex().row()).adjusted(-6, -6, 6, 6);
    // The area reaches 6 pixels beyond the card on each side, within the margin where the ring is
    // drawn. The picture has to be taken before the focus is cleared, as the ring is the one thing
    // expected to differ between the two.
    const QImage focused = list->viewport()->grab(around).toImage();
    list->clearFocus();
    QCOMPARE(list->hasFocus(), false);
    QVERIFY(list->viewport()->grab(around).toImage() != focused);
}

// The list's model, checked by Qt's model tester through its resets, answers each role from
// the card of its row, and runs a card's tap or deletion.
void TestScreens::listModelAnswersByRole()
{
    QWidget window;
    window.resize(1000, 700);
    auto *list = new CardList(&window);
    CardModel *model = list->cardModel();
    // Created before the first rows are set, so it watches each later reset. In this mode a broken
    // rule of the model, such as a missing begin or end of a reset, fails the running test and is
    // not just logged.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QList<int> taps, deletes;
    const auto build = [&](int row) {
        if (row % 2)
            return questionCard(
                {"a", "b"}, {}, {}, list, {"a"}, [row, &deletes] { deletes << row; },
                QStringLiteral("Вопрос %1").arg(row), "2", "ch");
        return testCard(
            "A", "7", list, [row, &taps] { taps << row; }, QStringLiteral("Тест %1").arg(row));
    };
    // From none to four, to none, and to three rows: filling, emptying and filling again with
    // fewer are the cases in which stale row counts would show.
    list->setRows(4, build);
    list->setRows(0, build);
    list->setRows(3, build);
    QCOMPARE(model->rowCount(), 3);

    // Row 0 is a test card and row 1 a question card, so both kinds go through each role.
    for (int row : {0, 1}) {
        const QModelIndex index = model->index(row);
        // A second card built by the same function is the expected value. This works because
        // building has no side effects and depends on nothing but the row and the list's size.
        const Card card = build(row);
        QCOMPARE(index.data(CardModel::CardRole).value<Card>().shownTexts(), card.shownTexts());
        QCOMPARE(index.data(CardModel::TextsRole).toStringList(), card.fullTexts());
        QCOMPARE(index.data(CardModel::DeleteButtonRole).toRect(), card.deleteButton);
        QCOMPARE(index.data(Qt::DisplayRole).toString(), card.fullTexts().join('\n'));
        QCOMPARE(index.data(Qt::ToolTipRole).toString(), card.toolTip());
        QCOMPARE(index.data(Qt::AccessibleTextRole).toString(), card.fullTexts().join(", "));
        // The description tells a screen reader of the Delete key, so it must be empty on a card
        // that has nothing to delete.
        QCOMPARE(index.data(Qt::AccessibleDescriptionRole).toString(),
                 row % 2 ? u"Delete: удалить вопрос"_qs : QString());
    }
    QVERIFY(model->index(0).data(CardModel::TextsRole).toStringList().contains(u"Тест: Тест 0"_qs));
    QVERIFY(model->index(1).data(CardModel::DeleteButtonRole).toRect().isValid());
    // With three rows, row 3 is one past the end. The model gives an invalid index for it, and
    // asking that for data yields an invalid value, not a card built for a row that does not
    // exist.
    QVERIFY(!model->index(3).data(Qt::DisplayRole).isValid());

    // A test card taps and has nothing to delete; a question card the other way round.
    QVERIFY(model->tap(model->index(2)));
    // Both calls return whether the card had such an action, so false must also mean that nothing
    // was run; the two lists compared at the end confirm it.
    QVERIFY(!model->remove(model->index(2)));
    QVERIFY(model->remove(model->index(1)));
    QVERIFY(!model->tap(model->index(1)));
    QCOMPARE(taps, QList<int>{2});
    QCOMPARE(deletes, QList<int>{1});
}

// What the window shows after the list scrolls, by keys or by its scroll bar, is what the list
// paints afresh: no row is left where it was.
void TestScreens::scrolledListShowsItsRows()
{
    QWidget window;
    window.resize(960, 720);
    auto *list = new CardList(&window);
    // Placed 56 pixels down, so that the list does not begin at the window's corner and a scroll
    // that moved pixels by window coordinates would show.
    list->setGeometry(0, 56, 960, 664);
    window.show();
    // The picture is taken from the screen, so the window has to be exposed first; before that
    // there may be nothing painted to grab.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    list->setRows(20, [list](int row) {
        return gradeCard("5", list, "4", "T", QStringLiteral("row %1").arg(row));
    });
    list->setFocus();
    const auto check = [&] {
        // Scrolling schedules its painting for the event loop. The wait lets it reach the screen
        // before it is compared.
        QTest::qWait(50);
        const QRect area(list->viewport()->mapTo(&window, QPoint()), list->viewport()->size());
        // Takes the pixels the window really shows and cuts out the list's viewport. The other
        // side of the comparison is painted anew, so rows that were shifted or left behind by
        // scrolling differ, even though the list's own state is right.
        const QImage shown = window.screen()->grabWindow(window.winId()).copy(area).toImage();
        return shown == list->viewport()->grab().toImage();
    };
    // Compared before any scrolling, so that a failure further down can be put down to the scroll
    // and not to the way of comparing.
    QVERIFY(check());
    QTest::keyClick(list, Qt::Key_End);
    QVERIFY(check());
    QTest::keyClick(list, Qt::Key_PageUp);
    QVERIFY(check());
    // Cards here are 72 high and lie 88 apart, so 37 pixels stop the list in the middle of a row,
    // which the keys may not do.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() - 37);
    QVERIFY(check());
}

// --- screens -------------------------------------------------------------------------------

void TestScreens::gradesScreen()
{
    MyApp &app = openApp(app_, *f.logic);
    auto *home = topAs<HomePage>(*app_);
    QVERIFY(home);
    QCOMPARE(home->titleLabel()->text(), u"Оценки по тестам"_qs);
    QCOMPARE(home->gradesView()->loadingText(), u"Загрузка..."_qs);
    QTRY_VERIFY(!home->gradesView()->isLoading());
    CardList *list = home->gradesView()->list();
    // Records that cannot be read keep their place, so the row numbers match the positions in the
    // reply.
    QCOMPARE(list->rowCount(), 5);
    QVERIFY(textsOf(list->cardAt(0)).contains(u"Оценка: 5"_qs));
    QVERIFY(textsOf(list->cardAt(1)).contains(u"Оценка: 0"_qs)); // missing grade
    QVERIFY(textsOf(list->cardAt(4)).contains("0"));             // null user
    // A member that is not text, or an element that is not a record: that card only.
    const QString invalid = u"Запись не читается"_qs;
    QCOMPARE(textsOf(list->cardAt(2)), QStringList{invalid});
    QCOMPARE(textsOf(list->cardAt(3)), QStringList{invalid});
    // A card that stands for an unreadable record must be as large as the others, since the rows
    // of a list are all of one height.
    QCOMPARE(list->cardAt(2).size, list->cardAt(0).size);
    QCOMPARE(list->cardAt(0).size, QSize(800, 70));
    screenshot("1-grades");

    home->leadingButton()->click();
    QVERIFY(topAs<TestsPage>(*app_));
    // The tests screen is put on top of the grades and does not replace them, so there is
    // something to go back to.
    QCOMPARE(app.depth(), 2);
}

// A failed fetch keeps the loading text and says under it why, with «Повторить»; F5 does the
// same as «Повторить».
void TestScreens::gradesScreenFailure()
{
    bool down = true;
    f.server->setHandler([&down](const FixtureRequest &) {
        if (!down)
            return FixtureResponse::json(grades);
        FixtureResponse r = FixtureResponse::json("<html>502 Bad Gateway</html>", 502);
        r.contentType = "text/html";
        return r;
    });
    MyApp &app = openActive();
    auto *home = topAs<HomePage>(app);
    QTRY_COMPARE(home->gradesView()->failureText(), u"Сервер ответил ошибкой (502)"_qs);
    QCOMPARE(home->gradesView()->loadingText(), u"Загрузка..."_qs);
    QVERIFY(app.noticeText().isEmpty());
    QCOMPARE(QApplication::focusWidget(), home->gradesView()->retryButton());
    screenshot("8-grades-failed");
    press(Qt::Key_Return); // «Повторить»
    QTRY_COMPARE(requestsTo("/getGrades.php").size(), 2);
    QTRY_COMPARE(home->gradesView()->failureText(), u"Сервер ответил ошибкой (502)"_qs);
    down = false;
    press(Qt::Key_F5);
    // The failure before is no longer what is shown while the new request is on its way.
    QVERIFY(home->gradesView()->failureText().isEmpty());
    QCOMPARE(home->gradesView()->loadingText(), u"Загрузка..."_qs);
    QVERIFY(!home->gradesView()->retryButton()->isVisible());
    QTRY_VERIFY(!home->gradesView()->isLoading());
    QCOMPARE(home->gradesView()->list()->rowCount(), 5);
    QVERIFY(home->gradesView()->failureText().isEmpty());
    QCOMPARE(focusedList(), home->gradesView()->list());
}

// A name of 10 MiB: the card and its tooltip hold its first characters and "…", nothing more.
void TestScreens::hugeValueIsHeldInPart()
{
    // The letter takes two bytes in UTF-8, so 5 * 1024 * 1024 of them are 10 MiB on the wire and
    // about five million characters once decoded.
    const QByteArray name = QByteArray("Ж").repeated(5 * 1024 * 1024);
    f.server->setHandler([&](const FixtureRequest &) {
        return FixtureResponse::json(R"([{"user":")" + name +
                                     R"(","class":"5А","testName":"Дроби","grade":"5"}])");
    });
    openApp(app_, *f.logic);
    auto *home = topAs<HomePage>(*app_);
    // A longer limit than the usual one, as the reply has to be received over the connection and
    // then parsed.
    QTRY_VERIFY_WITH_TIMEOUT(!home->gradesView()->isLoading(), 20000);
    CardList *list = home->gradesView()->list();
    const QString shown = textsOf(list->cardAt(0)).first();
    QVERIFY(shown.endsWith(ellipsis) && shown.size() < 500);
    // The card must show the true beginning of the name: every character before the "…" is
    // compared, not just the length. Both sides are compared with == inside QVERIFY.
    QVERIFY(QString(u"Ж"_qs).repeated(shown.size() - 1) == shown.chopped(1));
    const QString tip = list->model()->index(0, 0).data(Qt::ToolTipRole).toString();
    // The tooltip has room for the held name once, with the other short texts, but not twice.
    // Together with the next check this shows that the name is cut at the bound and not merely
    // somewhere.
    QVERIFY(tip.size() < 2 * cards::maxValueChars);
    QVERIFY(tip.startsWith(QString(u"Ж"_qs).repeated(cards::maxValueChars) + ellipsis));
    QVERIFY(tip.contains(u"Оценка: 5"_qs));
    // Hovered, the card shows that tooltip, its long lines wrapped.
    const QPoint at = list->cardRect(0).center();
    // A real hover needs time and a mouse, so the event is made by hand. Its first position is in
    // the viewport's coordinates, its second the same point on the screen, where the tooltip
    // opens.
    QHelpEvent hover(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &hover);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY(QToolTip::text().contains(u"Оценка: 5"_qs));
    QVERIFY(QToolTip::text().contains(u"white-space:pre-wrap"_qs));
    // The tooltip is a window of its own and would otherwise stay open into the next test.
    QToolTip::hideText();
}

// A school server whose columns hold numbers (PHP's database layer returns them as numbers):
// they show as the reply wrote them, the student's name with them, and a question list with a
// number score opens.
void TestScreens::numbersShowAsText()
{
    f.server->setHandler([](const FixtureRequest &request) {
        if (request.path == "/getGrades.php")
            return FixtureResponse::json(
                R"([{"user":"Иванов","class":10,"testName":"Дроби","grade":5},)"
                R"({"user":"Петров","class":"7","testName":"Дроби","grade":4.5}])");
        // Any request but the one for grades gets this question list, whose score and right answer
        // are numbers and not strings.
        return FixtureResponse::json(
            R"([{"question":"2+2?","type":"wr","score":2,"answers":"","correctAnswer":4,)"
            R"("comparable":"","comparableTo":""}])");
    });
    MyApp &app = openApp(app_, *f.logic);
    auto *home = topAs<HomePage>(app);
    QTRY_VERIFY(!home->gradesView()->isLoading());
    QCOMPARE(textsOf(home->gradesView()->list()->cardAt(0)),
             (QStringList{u"Иванов"_qs, u"Тест: Дроби"_qs, u"Оценка: 5"_qs, u"Класс 10"_qs}));
    QVERIFY(textsOf(home->gradesView()->list()->cardAt(1)).contains(u"Оценка: 4.5"_qs));
    f.logic->setCurrentTestData("t");
    // The request is sent before the page is pushed, which is the order the tests screen's flow
    // has too: the page then shows whatever the question feed publishes. The test is made the
    // selected one first, since a reply for a test that is not selected opens nothing.
    f.logic->getFullTestData("t", &app, nullptr);
    app.push(new TestQuestions(app));
    auto *page = topAs<TestQuestions>(app);
    QTRY_VERIFY(!page->questionsView()->isLoading());
    const QStringList card = textsOf(page->questionsView()->list()->cardAt(0));
    QVERIFY(card.contains(u"Балл: 2"_qs));
    QVERIFY(card.contains(u"Верный ответ: [4]"_qs));
}

void TestScreens::testsScreenAndSelection()
{
    MyApp &app = openApp(app_, *f.logic);
    topAs<HomePage>(*app_)->leadingButton()->click();
    auto *testsPage = topAs<TestsPage>(*app_);
    QCOMPARE(testsPage->titleLabel()->text(), u"Тесты и контрольные"_qs);
    QCOMPARE(testsPage->testsView()->loadingText(), u"Загрузка..."_qs);
    QTRY_VERIFY(!testsPage->testsView()->isLoading());
    CardList *list = testsPage->testsView()->list();
    QCOMPARE(list->rowCount(), 3);
    QCOMPARE(textsOf(list->cardAt(0)),
             (QStringList{u"Тест: Дроби"_qs, u"Автор: Иванова М.П."_qs, u"Класс 5А"_qs}));
    screenshot("2-tests");

    // A test without tableName selects "0".
    tapCard(list, 2);
    // The three are the grades, the tests and now the selected test's questions, so the last
    // request is the one to look at.
    QVERIFY(f.server->waitForRequests(3));
    QCOMPARE(f.server->requests().last().body, QByteArray("tableName=0"));
    QTRY_VERIFY(topAs<TestQuestions>(*app_));
    QCOMPARE(app.depth(), 2); // replaced the tests screen
    QCOMPARE(f.logic->currentTest()->tableName, "0");
    auto *questionsPage = topAs<TestQuestions>(*app_);
    QCOMPARE(questionsPage->titleLabel()->text(), u"Вопросы теста"_qs);
    QCOMPARE(questionsPage->questionsView()->loadingText(), u"Загрузка"_qs);
    QTRY_VERIFY(!questionsPage->questionsView()->isLoading());
    QCOMPARE(questionsPage->questionsView()->list()->rowCount(), 3);
    screenshot("3-questions");

    questionsPage->leadingButton()->click();
    QVERIFY(topAs<HomePage>(*app_)); // back to the screen below the tests screen
    QCOMPARE(app.depth(), 1);
}

void TestScreens::selectionFailureStays()
{
    MyApp &app = openApp(app_, *f.logic);
    topAs<HomePage>(*app_)->leadingButton()->click();
    auto *testsPage = topAs<TestsPage>(*app_);
    QTRY_VERIFY(!testsPage->testsView()->isLoading());
    // Changed after the tests have loaded, so that only the selection fails.
    questionsReply = "not json";
    testsPage->select(0);
    QTRY_COMPARE(app.noticeText(), u"Ответ сервера не читается"_qs);
    QCOMPARE(topAs<TestsPage>(*app_), testsPage);
    // The selection is made when the test is tapped and is not taken back when its questions
    // cannot be read.
    QCOMPARE(f.logic->currentTest()->tableName, "drobi"); // kept
}

void TestScreens::addTestReopensTestsScreen()
{
    MyApp &app = openApp(app_, *f.logic);
    topAs<HomePage>(*app_)->leadingButton()->click();
    auto *earlier = topAs<TestsPage>(*app_);
    QTRY_VERIFY(!earlier->testsView()->isLoading());
    earlier->actionButton()->click();
    auto *form = topAs<AddTest>(*app_);
    QVERIFY(form);
    QCOMPARE(form->titleLabel()->text(), u"Добавить тест"_qs);
    QCOMPARE(form->actionButton()->text(), u"ОК"_qs);
    QCOMPARE(form->testNameField->size(), QSize(500, 100));
    form->testNameField->lineEdit()->setText(u"Дроби ЧАСТЬ 2"_qs);
    form->tableNameField->lineEdit()->setText("Drobi2");
    form->classField->lineEdit()->setText(u"5А"_qs);
    form->authorField->lineEdit()->setText(u"Иванова М.П."_qs);
    form->score5Field->lineEdit()->setText("10 ");
    screenshot("5-add-test");
    const qsizetype listsAtSend = requestsTo("/get_top_data.php").size();
    form->actionButton()->click();

    auto *fresh = topAs<TestsPage>(*app_);
    QVERIFY(fresh && fresh != earlier);
    QCOMPARE(app.depth(), 3); // home, the earlier tests screen, the new one
    QCOMPARE(app.pageAt(1), earlier);
    QTRY_COMPARE(requestsTo("/postTest.php").size(), 1);
    const auto fields = wire::decodeForm(requestsTo("/postTest.php")[0].body);
    QVERIFY(fields);
    const wire::FormFields expected = {{"testName", u"дроби часть 2"_qs},
                                       {"tableName", "drobi2"},
                                       {"author", u"иванова м.п."_qs},
                                       {"score2", ""},
                                       {"score3", ""},
                                       {"score4", ""},
                                       {"score5", "10 "},
                                       {"class", u"5А"_qs}};
    QCOMPARE(*fields, expected);
    QTRY_VERIFY(!fresh->testsView()->isLoading());
    // One read of the list, the one after the send: the earlier screen, never shown while the
    // form made way for the new one, read nothing.
    QTest::qWait(200);
    QCOMPARE(requestsTo("/get_top_data.php").size(), listsAtSend + 1);

    // The list read after the send, which holds the new test, is on both tests screens; the
    // earlier one, shown again, reads its list again too, and keeps it shown meanwhile.
    QCOMPARE(fresh->testsView()->list()->rowCount(), 4);
    QVERIFY(app.noticeTexts().isEmpty());
    const qsizetype listsBefore = requestsTo("/get_top_data.php").size();
    fresh->leadingButton()->click();
    QCOMPARE(topAs<TestsPage>(*app_), earlier);
    QVERIFY(!earlier->testsView()->isLoading());
    QCOMPARE(earlier->testsView()->list()->rowCount(), 4);
    QTRY_COMPARE(requestsTo("/get_top_data.php").size(), listsBefore + 1);
    QTest::qWait(100); // its reply shown
    QCOMPARE(earlier->testsView()->list()->rowCount(), 4);

    // A form with nothing but an id sends eight fields.
    earlier->actionButton()->click();
    topAs<AddTest>(*app_)->tableNameField->lineEdit()->setText("x");
    topAs<AddTest>(*app_)->submit();
    QTRY_COMPARE(requestsTo("/postTest.php").size(), 2);
    QCOMPARE(requestsTo("/postTest.php")[1].body,
             QByteArray("testName=&tableName=x&author=&score2=&score3=&score4=&score5=&class="));
}

void TestScreens::addTestChecksItsId_data()
{
    QTest::addColumn<QString>("id");    // typed in «id теста»
    QTest::addColumn<QString>("error"); // under it; empty: the test is sent
    QTest::newRow("empty") << "" << u"Введите id теста"_qs;
    QTest::newRow("one the list holds, in other letters")
        << "DroBi" << u"Тест с таким id уже есть"_qs;
    QTest::newRow("a free one") << "drobi3"
                                << "";
}

// The add-test form, opened from the tests screen, sends no test without an id nor one with an
// id of the tests listed (compared as sent, in small letters); its other fields are not checked.
void TestScreens::addTestChecksItsId()
{
    QFETCH(QString, id);
    QFETCH(QString, error);
    MyApp &app = openApp(app_, *f.logic);
    app.push(new TestsPage(app));
    auto *page = topAs<TestsPage>(app);
    QTRY_VERIFY(!page->testsView()->isLoading());
    page->actionButton()->click();
    auto *form = topAs<AddTest>(app);
    QVERIFY(form);
    form->tableNameField->lineEdit()->setText(id);
    form->submit();
    QCOMPARE(form->tableNameField->errorText(), error);
    for (FormRow *row : {form->testNameField, form->authorField, form->score2Field,
                         form->score3Field, form->score4Field, form->score5Field, form->classField})
        QVERIFY(row->errorText().isEmpty());
    if (!error.isEmpty()) {
        QCOMPARE(topAs<AddTest>(app), form); // the form stays, with what was typed
        // A screen reader hears the message with the field.
        QVERIFY(form->tableNameField->isInvalid());
        QCOMPARE(form->tableNameField->input()->accessibleDescription(), error);
        if (id == "DroBi")
            screenshot("5-add-test-id-taken");
        QTest::qWait(300);
        QVERIFY(requestsTo("/postTest.php").isEmpty());
        return;
    }
    QTRY_COMPARE(requestsTo("/postTest.php").size(), 1);
    QCOMPARE(formValue(requestsTo("/postTest.php")[0].body, "tableName"), id);
}

void TestScreens::questionsScreenFollowsTheFeed()
{
    MyApp &app = openApp(app_, *f.logic);
    f.logic->setCurrentTestData("drobi");
    app.push(new TestQuestions(app));
    auto *page = topAs<TestQuestions>(*app_);
    QCOMPARE(page->questionsView()->loadingText(), u"Загрузка"_qs);
    // Publishes the list directly, with no request to the server, which shows that the screen
    // takes its content from the feed and not from a reply of its own.
    QVERIFY(f.logic->setQuestionList(
        json_reference::records(QJsonDocument::fromJson(questions).array())));
    QTRY_VERIFY(!page->questionsView()->isLoading());
    CardList *list = page->questionsView()->list();
    QCOMPARE(list->rowCount(), 3);

    // Delete pressed twice before the refresh: two requests; the list changes only when the
    // refreshed list is published.
    questionsReply = R"([{"question":"Сопоставьте","type":"co","score":"3","answers":"",
      "correctAnswer":"","comparable":"","comparableTo":""}])";
    // The second tap comes before the event loop has run, so the list still shows the same
    // question in row 0 and both requests name it. Nothing is removed from the list ahead of the
    // server's answer.
    tapDelete(list, 0);
    tapDelete(list, 0);
    QTRY_COMPARE(requestsTo("/removeQuestion.php").size(), 2);
    // Form encoding turns spaces into "+", so the plus sign of "1/2 + 1/4" must go out as %2B and
    // the slash as %2F. If the plus were left as it is, the server would look for a text with a
    // space there and delete nothing.
    for (const FixtureRequest &request : requestsTo("/removeQuestion.php"))
        QCOMPARE(request.body, QByteArray("question=%D0%A1%D0%BA%D0%BE%D0%BB%D1%8C%D0%BA%D0%BE+"
                                          "%D0%B1%D1%83%D0%B4%D0%B5%D1%82+1%2F2+%2B+1%2F4%3F"
                                          "&tableName=drobi"));
    // No event is handled between the requests being seen and this line, so the list cannot have
    // been refreshed yet. The next line then waits for the refreshed list of one question.
    QCOMPARE(list->rowCount(), 3);
    QTRY_COMPARE(list->rowCount(), 1);
}

void TestScreens::emptyTestShowsEmptyList()
{
    MyApp &app = openApp(app_, *f.logic);
    app.push(new TestQuestions(app));
    auto *page = topAs<TestQuestions>(*app_);
    QVERIFY(f.logic->setQuestionList(json_reference::records(QJsonArray{})));
    QTRY_VERIFY(!page->questionsView()->isLoading());
    QCOMPARE(page->questionsView()->list()->rowCount(), 0);
    // Said, not a blank screen: drawn in the list, and its description to a screen reader.
    QCOMPARE(page->questionsView()->list()->accessibleDescription(),
             u"В этом тесте пока нет вопросов"_qs);
    screenshot("2-empty-test");
    QVERIFY(f.logic->setQuestionList(
        json_reference::records(QJsonArray{QJsonDocument::fromJson(questions).array().first()})));
    QTRY_COMPARE(page->questionsView()->list()->rowCount(), 1);
    QVERIFY(page->questionsView()->list()->accessibleDescription().isEmpty());
}

void TestScreens::addQuestionValidation_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("filled"); // fields given text, by label
    QTest::addColumn<QStringList>("messages");
    // The first column is the index in the type box: 0 free answer, 1 choice, 2 matching. The
    // messages stand in the order of the form's rows. Matching asks for its two lists and not for
    // a right answer, whose row it hides.
    QTest::newRow("empty, free answer")
        << 0 << QStringList{}
        << QStringList{u"Введите вопрос"_qs, u"Введите верный ответ"_qs, u"Введите балл"_qs};
    QTest::newRow("empty, choice")
        << 1 << QStringList{}
        << QStringList{u"Введите вопрос"_qs, u"Введите варианты ответа"_qs,
                       u"Введите верный ответ"_qs, u"Введите балл"_qs};
    QTest::newRow("empty, matching")
        << 2 << QStringList{}
        << QStringList{u"Введите вопрос"_qs, u"Введите сопоставимое"_qs,
                       u"Введите сопоставляемое"_qs, u"Введите балл"_qs};
    // One space counts as filled in, as the check is for empty text and does not trim.
    QTest::newRow("spaces pass") << 0 << QStringList{"question", "correctAnswer"}
                                 << QStringList{u"Введите балл"_qs};
    QTest::newRow("hidden rows are not checked")
        << 2 << QStringList{"question", "comparable", "comparableTo", "score"} << QStringList{};
}

void TestScreens::addQuestionValidation()
{
    QFETCH(int, type);
    QFETCH(QStringList, filled);
    QFETCH(QStringList, messages);
    MyApp &app = openApp(app_, *f.logic);
    f.logic->setCurrentTestData("drobi");
    app.push(new AddQuestion(app));
    auto *form = topAs<AddQuestion>(*app_);
    form->typeBox()->setCurrentIndex(type);
    // The rows are looked up by the label that the data uses, so a label there that the form does
    // not have would give a null row and crash the test.
    const QMap<QString, FormRow *> rows = rowsOf(*form);
    for (const QString &name : filled)
        rows[name]->lineEdit()->setText(" ");
    form->actionButton()->click();
    QStringList shown;
    // Read in a fixed order from top to bottom, so the shown messages can be compared as a list.
    // Rows hidden by the type are read too: a message set on one of them would make the comparison
    // fail.
    for (FormRow *row : {form->questionField, form->answersField, form->correctAnswerField,
                         form->comparableField, form->comparableToField, form->scoreField})
        if (!row->errorText().isEmpty())
            shown << row->errorText();
    QCOMPARE(shown, messages);
    if (!messages.isEmpty()) {
        if (type == 1)
            screenshot("4-add-question-invalid");
        QCOMPARE(topAs<AddQuestion>(*app_), form);
        // That nothing was sent cannot be waited for, so the test gives a wrong request a moment
        // to arrive before it counts.
        QTest::qWait(100);
        QCOMPARE(requestsTo("/postQuestion.php").size(), 0);
    } else {
        // The form was put straight on the start screen, so closing it leads there. No questions
        // screen is opened in its place.
        QVERIFY(topAs<TestQuestions>(*app_) == nullptr && topAs<HomePage>(*app_));
        QTRY_COMPARE(requestsTo("/postQuestion.php").size(), 1);
    }
}

void TestScreens::addQuestionSendsValues()
{
    MyApp &app = openApp(app_, *f.logic);
    f.logic->setCurrentTestData("drobi");
    app.push(new TestQuestions(app));
    app.push(new AddQuestion(app));
    auto *form = topAs<AddQuestion>(*app_);
    QCOMPARE(form->titleLabel()->text(), u"Добавить вопрос"_qs);
    QCOMPARE(form->typeLabel(), u"Произвольный ответ"_qs);
    QCOMPARE(form->typeCode(), "wr");
    QCOMPARE(AddQuestion::typeLabels(),
             (QStringList{u"Произвольный ответ"_qs, u"Выбор ответа"_qs, u"Сопоставление"_qs}));
    // Typed while "choice" was selected, then kept through the switch to matching.
    form->typeBox()->setCurrentIndex(1);
    QVERIFY(!form->answersField->isHidden());
    form->answersField->lineEdit()->setText(u"Один, ДВА"_qs);
    form->correctAnswerField->lineEdit()->setText(u"ДВА"_qs);
    form->typeBox()->setCurrentIndex(2);
    QVERIFY(form->answersField->isHidden() && form->correctAnswerField->isHidden());
    QVERIFY(!form->comparableField->isHidden() && !form->comparableToField->isHidden());
    // Changing the type hides rows but does not clear them, so switching back by mistake or on
    // purpose loses nothing.
    QCOMPARE(form->answersField->text(), u"Один, ДВА"_qs);
    form->questionField->lineEdit()->setText(u"Сопоставьте СТОЛИЦЫ "_qs);
    form->comparableField->lineEdit()->setText("Paris, BERLIN");
    form->comparableToField->lineEdit()->setText(u"Франция, Германия"_qs);
    form->scoreField->lineEdit()->setText("5");
    QCOMPARE(form->typeBox()->view()->minimumWidth(), 470);
    screenshot("4-add-question");
    form->actionButton()->click();
    QVERIFY(topAs<TestQuestions>(*app_)); // closed at once
    QTRY_COMPARE(requestsTo("/postQuestion.php").size(), 1);
    const auto fields = wire::decodeForm(requestsTo("/postQuestion.php")[0].body);
    QVERIFY(fields);
    // The question keeps its capitals and its last space, while the answers and both lists go out
    // in small letters. Texts in hidden rows are sent too: the type is co, yet answers and
    // correctAnswer carry what was typed under "choice".
    const wire::FormFields expected = {{"question", u"Сопоставьте СТОЛИЦЫ "_qs},
                                       {"type", "co"},
                                       {"answers", u"один, два"_qs},
                                       {"correctAnswer", u"два"_qs},
                                       {"comparable", "paris, berlin"},
                                       {"comparableTo", u"франция, германия"_qs},
                                       {"score", "5"},
                                       {"tableName", "drobi"}};
    QCOMPARE(*fields, expected);
    // The refresh follows, and the questions screen shows what it publishes.
    QTRY_COMPARE(requestsTo("/getFullTestData.php").size(), 1);
    // The page is looked up again on each try. It was loading until now, since it was pushed
    // without a list; the refresh after the send is what fills it.
    QTRY_VERIFY(!topAs<TestQuestions>(*app_)->questionsView()->isLoading());
}

void TestScreens::sendFailureSurvivesItsRefresh_data()
{
    QTest::addColumn<bool>("question"); // a question, or else a test
    QTest::newRow("postQuestion") << true;
    QTest::newRow("postTest") << false;
}

// A server answering 502 to everything: the send fails, and so does what follows it (the
// question list's refresh, the new tests screen's fetch). The send's note shows and stays; its
// «Повторить», once the server is back, sends the same body again.
void TestScreens::sendFailureSurvivesItsRefresh()
{
    QFETCH(bool, question);
    bool down = true;
    QByteArray questionList = questions, testList = tests;
    f.server->setHandler([&](const FixtureRequest &request) {
        if (down) {
            FixtureResponse r = FixtureResponse::json("<html>502 Bad Gateway</html>", 502);
            r.contentType = "text/html";
            return r;
        }
        if (request.path == "/postQuestion.php")
            questionList = withStored(questionList, request);
        if (request.path == "/postTest.php")
            testList = withStored(testList, request);
        if (request.path == "/getFullTestData.php")
            return FixtureResponse::json(questionList);
        return FixtureResponse::json(request.path == "/get_top_data.php" ? testList : "{}");
    });
    const QString sendPath = question ? "/postQuestion.php" : "/postTest.php";
    // Named by the test it concerns: the selected test's tableName when no name was given, the
    // new test's tableName when it has no title.
    const QString told = (question ? u"Не удалось отправить вопрос в тесте «drobi»"_qs
                                   : u"Не удалось добавить тест «drobi2»"_qs) +
                         u"\nСервер ответил ошибкой (502)"_qs;
    MyApp &app = openApp(app_, *f.logic);
    f.logic->setCurrentTestData("drobi");
    LoadingList *after = nullptr; // the list screen that the failure of the send leaves
    if (question) {
        app.push(new TestQuestions(app));
        auto *page = topAs<TestQuestions>(app);
        QVERIFY(f.logic->setQuestionList(
            json_reference::records(QJsonDocument::fromJson(questions).array())));
        QTRY_VERIFY(!page->questionsView()->isLoading());
        app.push(new AddQuestion(app));
        auto *form = topAs<AddQuestion>(app);
        form->questionField->lineEdit()->setText(u"Новый вопрос"_qs);
        form->correctAnswerField->lineEdit()->setText(u"Ответ"_qs);
        form->scoreField->lineEdit()->setText("2");
        form->submit();
        after = page->questionsView();
        // The refresh failed too: the screen's error state, with a way to fetch again.
        QTRY_COMPARE(after->loadingText(), u"Something went wrong"_qs);
        QCOMPARE(after->failureText(), u"Сервер ответил ошибкой (502)"_qs);
    } else {
        app.push(new AddTest(app));
        auto *form = topAs<AddTest>(app);
        form->tableNameField->lineEdit()->setText("drobi2");
        form->submit();
        after = topAs<TestsPage>(app)->testsView();
        QTRY_COMPARE(after->failureText(), u"Сервер ответил ошибкой (502)"_qs);
    }
    QTRY_COMPARE(app.noticeTexts(), QStringList{told});
    screenshot(question ? "6-notice-and-error-state" : "6-notice-tests-failed");
    QTest::qWait(1000);
    QCOMPARE(app.noticeTexts(), QStringList{told}); // nothing replaced it

    down = false;
    QPushButton *again = nullptr;
    for (QWidget *button : app.noticeButtons())
        if (static_cast<QPushButton *>(button)->text() == u"Повторить"_qs)
            again = static_cast<QPushButton *>(button);
    QVERIFY(again);
    again->click();
    QTRY_COMPARE(requestsTo(sendPath.toLatin1()).size(), 2);
    QCOMPARE(requestsTo(sendPath.toLatin1())[1].body, requestsTo(sendPath.toLatin1())[0].body);
    QVERIFY(app.noticeTexts().isEmpty());
    // And then the list on screen is fetched again: the question's, or the tests.
    QTRY_VERIFY(!after->isLoading());
    QVERIFY(after->failureText().isEmpty());
}

// Two tests tapped one after the other against a slow server, the first answering first while
// the second is selected: only the second opens, and the questions shown and deleted are its.
void TestScreens::onlyTheLastSelectionOpens()
{
    const QByteArray verbs = R"([{"question":"Глагол?","type":"wr","score":"1","answers":"",
      "correctAnswer":"да","comparable":"","comparableTo":""}])";
    f.server->setHandler([&](const FixtureRequest &request) {
        if (request.path == "/get_top_data.php")
            return FixtureResponse::json(tests);
        if (request.path != "/getFullTestData.php")
            return FixtureResponse::json("{}");
        const bool drobi = request.body == "tableName=drobi";
        FixtureResponse r = FixtureResponse::json(drobi ? questions : verbs);
        // The delays put the replies in the awkward order: the test tapped first answers after 300
        // ms, the one tapped second after 1500 ms.
        r.delayMs = drobi ? 300 : 1500;
        return r;
    });
    MyApp &app = openApp(app_, *f.logic);
    app.push(new TestsPage(app));
    auto *testsPage = topAs<TestsPage>(app);
    QTRY_VERIFY(!testsPage->testsView()->isLoading());
    // Counts how often a question list is published. It has to be in place before the first tap,
    // or an early publication would go unseen.
    QSignalSpy published(&f.logic->questionListStream(), &QuestionFeed::published);
    tapCard(testsPage->testsView()->list(), 0);
    // The second tap waits until the server has the first request, so that both are really under
    // way at once.
    QTRY_COMPARE(requestsTo("/getFullTestData.php").size(), 1);
    tapCard(testsPage->testsView()->list(), 1);
    QTRY_COMPARE(requestsTo("/getFullTestData.php").size(), 2);
    // The first reply is in (its connection closed) while the second is selected: it changes
    // nothing.
    QTRY_VERIFY_WITH_TIMEOUT(f.server->connectionsClosed() >= 2, 10000);
    // Longer than the 300 ms of the first reply and well short of the 1500 ms of the second, so in
    // this window the first could have done its harm and the second is not yet due.
    QTest::qWait(600);
    QCOMPARE(published.size(), 0);
    QVERIFY(topAs<TestsPage>(app) == testsPage);
    QTRY_VERIFY_WITH_TIMEOUT(topAs<TestQuestions>(app), 10000);
    auto *page = topAs<TestQuestions>(app);
    QTRY_VERIFY(!page->questionsView()->isLoading());
    CardList *list = page->questionsView()->list();
    QCOMPARE(list->rowCount(), 1);
    QCOMPARE(textsOf(list->cardAt(0)).first(), u"Глагол?"_qs);
    // One publication for two selections: the reply to the first was dropped, not published and
    // then replaced.
    QCOMPARE(published.size(), 1);
    tapDelete(list, 0);
    QTRY_COMPARE(requestsTo("/removeQuestion.php").size(), 1);
    // The deletion must name the test whose questions are on screen. Had the first test stayed
    // selected behind the second one's list, a question with the same text could vanish from the
    // wrong test.
    QVERIFY(requestsTo("/removeQuestion.php")[0].body.endsWith("&tableName=glagoly"));
}

// A test whose reply is JSON but no list (a script's error object): its screen opens and,
// where it would have waited for ever, shows its error state with «Повторить».
void TestScreens::questionsScreenErrorState()
{
    MyApp &app = openActive();
    app.push(new TestsPage(app));
    auto *testsPage = topAs<TestsPage>(app);
    QTRY_VERIFY(!testsPage->testsView()->isLoading());
    // Readable JSON of the wrong kind. A reply that is not JSON leaves the teacher on the tests
    // screen with a notice; this one gets as far as opening the questions.
    questionsReply = R"({"error":"no such test"})";
    testsPage->select(0);
    QTRY_VERIFY(topAs<TestQuestions>(app));
    auto *page = topAs<TestQuestions>(app);
    // The page opens in its ordinary loading state, and the error state comes as a second step,
    // which is why the next line has to wait for it.
    QCOMPARE(page->questionsView()->loadingText(), u"Загрузка"_qs);
    QTRY_COMPARE(page->questionsView()->loadingText(), u"Something went wrong"_qs);
    QCOMPARE(page->questionsView()->failureText(), u"Ответ сервера не читается"_qs);
    QCOMPARE(QApplication::focusWidget(), page->questionsView()->retryButton());
    screenshot("9-questions-error");
    // Set before the key is pressed, since the retry asks at once.
    questionsReply = questions;
    press(Qt::Key_Space); // «Повторить»
    QTRY_VERIFY(!page->questionsView()->isLoading());
    QCOMPARE(page->questionsView()->list()->rowCount(), 3);
    QVERIFY(page->questionsView()->failureText().isEmpty());
}

// The tests screen that follows a new test shows at once, but asks for the tests only once the
// new test's reply is in, so that the new test is on it.
void TestScreens::newTestsScreenWaitsForTheSend()
{
    QElapsedTimer sent;
    qint64 askedAfter = -1;
    f.server->setHandler([&](const FixtureRequest &request) {
        if (request.path == "/postTest.php") {
            sent.start();
            FixtureResponse r = FixtureResponse::json("{}");
            r.delayMs = 700;
            return r;
        }
        if (request.path == "/get_top_data.php" && sent.isValid() && askedAfter < 0)
            askedAfter = sent.elapsed();
        return FixtureResponse::json(tests);
    });
    MyApp &app = openApp(app_, *f.logic);
    app.push(new AddTest(app));
    topAs<AddTest>(app)->tableNameField->lineEdit()->setText("new");
    topAs<AddTest>(app)->submit();
    auto *fresh = topAs<TestsPage>(app);
    QVERIFY(fresh);
    QCOMPARE(fresh->testsView()->loadingText(), u"Загрузка..."_qs);
    QTRY_VERIFY_WITH_TIMEOUT(!fresh->testsView()->isLoading(), 10000);
    // Asked no sooner than the reply could have come.
    QVERIFY2(askedAfter >= 700, qPrintable(QString::number(askedAfter)));
}

// A deletion the server took can be undone: «Отменить» posts the question back with every one of
// its values as they came (the lists joined again, empty items and commas inside items kept) to
// the test it was deleted from, whatever test is selected by then. That send fails and is retried
// as any other: its note with «Повторить», whose retry looks first at that test's list. A deletion
// that failed offers only its failure.
void TestScreens::deletionCanBeUndone()
{
    bool postFails = false;
    QByteArray list = questions;
    f.server->setHandler([&](const FixtureRequest &request) {
        if (postFails && request.path == "/postQuestion.php")
            return FixtureResponse::json("", 502);
        if (request.path == "/postQuestion.php")
            list = withStored(list, request);
        return FixtureResponse::json(request.path == "/getFullTestData.php" ? list : "{}");
    });
    MyApp &app = openApp(app_, *f.logic);
    f.logic->setCurrentTestData("drobi");
    app.push(new TestQuestions(app));
    auto *page = topAs<TestQuestions>(app);
    QVERIFY(f.logic->setQuestionList(json_reference::records(QJsonDocument::fromJson(R"([
        {"question":"Сопоставьте + и &","type":"co","score":"3","answers":"a, , b, ",
         "correctAnswer":"1-б, 2-а","comparable":"1/2, 1/4","comparableTo":"0,25, 0,5"}])")
                                                                 .array())));
    QTRY_VERIFY(!page->questionsView()->isLoading());
    page->deleteAt(0);
    QTRY_COMPARE(app.noticeTexts(), QStringList{u"Вопрос удалён в тесте «drobi»"_qs});
    QCOMPARE(requestsTo("/removeQuestion.php").size(), 1);
    f.logic->setCurrentTestData("glagoly");
    const auto press = [&app](const QString &text) {
        for (QWidget *button : app.noticeButtons())
            if (static_cast<QPushButton *>(button)->text() == text)
                return static_cast<QPushButton *>(button)->click(), true;
        return false;
    };
    postFails = true;
    QVERIFY(press(u"Отменить"_qs));
    QTRY_COMPARE(
        app.noticeTexts(),
        QStringList{
            u"Не удалось отправить вопрос в тесте «drobi»\nСервер ответил ошибкой (502)"_qs});
    postFails = false;
    const qsizetype listsBefore = requestsTo("/getFullTestData.php").size();
    QVERIFY(press(u"Повторить"_qs));
    QTRY_COMPARE(requestsTo("/postQuestion.php").size(), 2);
    // The retry looked at the deleted question's test first (where it is not), then sent it;
    // the refreshes ask for the selected test's list.
    const QList<FixtureRequest> lists = requestsTo("/getFullTestData.php").mid(listsBefore);
    QVERIFY(std::any_of(lists.begin(), lists.end(), [](const FixtureRequest &request) {
        return request.body == "tableName=drobi";
    }));
    QCOMPARE(requestsTo("/postQuestion.php")[1].body, requestsTo("/postQuestion.php")[0].body);
    const auto sent = wire::decodeForm(requestsTo("/postQuestion.php")[0].body);
    QVERIFY(sent);
    const wire::FormFields expected = {{"question", u"Сопоставьте + и &"_qs},
                                       {"type", "co"},
                                       {"answers", "a, , b, "},
                                       {"correctAnswer", u"1-б, 2-а"_qs},
                                       {"comparable", "1/2, 1/4"},
                                       {"comparableTo", "0,25, 0,5"},
                                       {"score", "3"},
                                       {"tableName", "drobi"}};
    QCOMPARE(*sent, expected);
    QTRY_VERIFY(app.noticeTexts().isEmpty());
    // The list read after it, to check it is stored, is in before the server changes.
    const int sentOn = requestsTo("/postQuestion.php")[1].connection;
    QTRY_VERIFY(std::any_of(f.server->requests().begin(), f.server->requests().end(),
                            [sentOn](const FixtureRequest &request) {
                                return request.connection > sentOn &&
                                       request.body == "tableName=drobi";
                            }));
    QTest::qWait(300);
    QVERIFY(app.noticeTexts().isEmpty());

    f.logic->setCurrentTestData("drobi");
    f.server->setHandler([](const FixtureRequest &request) {
        return request.path == "/removeQuestion.php" ? FixtureResponse::json("", 500)
                                                     : FixtureResponse::json(questions);
    });
    const qsizetype refreshes = requestsTo("/getFullTestData.php").size();
    page->deleteAt(0);
    const QString failed =
        u"Не удалось удалить вопрос в тесте «drobi»\nСервер ответил ошибкой (500)"_qs;
    QTRY_COMPARE(app.noticeTexts(), QStringList{failed});
    QTRY_VERIFY(requestsTo("/getFullTestData.php").size() > refreshes); // the refresh
    QTest::qWait(100);
    QCOMPARE(app.noticeTexts(), QStringList{failed}); // no undo offered
}

void TestScreens::noticesOnEveryScreen_data()
{
    QTest::addColumn<bool>("undo"); // a deletion's «Отменить», or else a failed send's «Повторить»
    QTest::addColumn<int>("moves"); // 0 stays; 1 back to the grades; 2 then into another test
    const char *moves[] = {"on the questions", "back on the grades", "in another test"};
    // Two kinds of notice and three places make six rows, each with its own window and server.
    for (const bool undo : {false, true})
        for (int move = 0; move < 3; ++move)
            QTest::addRow("%s, %s", undo ? "undo" : "retry", moves[move]) << undo << move;
}

// A notice that holds work (a failed send, an undo) stays in view over every screen the teacher
// goes to and names its test; Tab reaches its buttons, each shown; pressed by keyboard from any
// screen, it acts on its own test.
void TestScreens::noticesOnEveryScreen()
{
    QFETCH(bool, undo);
    QFETCH(int, moves);
    const QByteArray verbs = R"([{"question":"Глагол?","type":"wr","score":"1","answers":"",
      "correctAnswer":"да","comparable":"","comparableTo":""}])";
    bool postFails = !undo;
    QJsonArray drobi = QJsonDocument::fromJson(questions).array();
    f.server->setHandler([&](const FixtureRequest &request) {
        if (request.path == "/getGrades.php")
            return FixtureResponse::json(grades);
        if (request.path == "/get_top_data.php")
            return FixtureResponse::json(tests);
        if (request.path == "/getFullTestData.php")
            return FixtureResponse::json(
                request.body == "tableName=drobi" ? QJsonDocument(drobi).toJson() : verbs);
        if (request.path == "/removeQuestion.php")
            drobi.removeAt(1);
        if (request.path == "/postQuestion.php" && std::exchange(postFails, false))
            return FixtureResponse::json("", 502);
        if (request.path == "/postQuestion.php")
            drobi.append(storedRecord(request));
        return FixtureResponse::json("{}");
    });
    MyApp &app = openActive();
    TestQuestions *page = nullptr;
    const auto openTest = [&](int row) {
        auto *home = topAs<HomePage>(app);
        QTRY_VERIFY(!home->gradesView()->isLoading());
        home->leadingButton()->click();
        auto *testsPage = topAs<TestsPage>(app);
        QTRY_VERIFY(!testsPage->testsView()->isLoading());
        testsPage->select(row);
        QTRY_VERIFY(topAs<TestQuestions>(app));
        page = topAs<TestQuestions>(app);
        QTRY_VERIFY(!page->questionsView()->isLoading());
    };
    openTest(0); // «Дроби»
    if (undo) {
        page->deleteAt(1);
    } else {
        page->actionButton()->click();
        auto *form = topAs<AddQuestion>(app);
        form->questionField->lineEdit()->setText(u"Новый?"_qs);
        form->correctAnswerField->lineEdit()->setText("1");
        form->scoreField->lineEdit()->setText("1");
        form->submit();
    }
    const QString told = undo ? u"Вопрос удалён в тесте «Дроби»"_qs
                              : u"Не удалось отправить вопрос в тесте «Дроби»\n"
                                "Сервер ответил ошибкой (502)"_qs;
    QTRY_COMPARE(app.noticeTexts(), QStringList{told});
    QTest::qWait(QApplication::doubleClickInterval()); // the form's hold on Return is over
    if (moves >= 1) {
        press(Qt::Key_Escape);
        QVERIFY(topAs<HomePage>(app));
    }
    if (moves == 2) {
        openTest(1); // «Глаголы»
        QCOMPARE(page->questionsView()->list()->rowCount(), 1);
        QCOMPARE(f.logic->currentTest()->tableName, "glagoly");
    }
    QCOMPARE(app.noticeTexts(), QStringList{told});
    QWidget *notice = app.findChild<QWidget *>("notice");
    QVERIFY(shownIn(app, notice));
    screenshot(QStringLiteral("10-notice-%1-%2").arg(undo ? "undo" : "retry").arg(moves));

    // Tab, once round the screen, reaches the notice's buttons, each of them shown.
    QStringList reached;
    for (QWidget *widget : tabRound()) {
        if (!notice->isAncestorOf(widget))
            continue;
        QVERIFY(shownIn(app, widget));
        reached << static_cast<QPushButton *>(widget)->text();
    }
    QCOMPARE(reached, undo ? QStringList({u"Отменить"_qs, u"✕"_qs})
                           : QStringList({u"Повторить"_qs, u"Изменить"_qs, u"✕"_qs}));

    // Its action by keyboard: the question goes to «Дроби», whatever test is selected.
    QWidget *action = noticeButton(app, undo ? u"Отменить"_qs : u"Повторить"_qs);
    for (int i = 0; i < 100 && QApplication::focusWidget() != action; ++i)
        press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), action);
    press(Qt::Key_Return);
    QTRY_COMPARE(requestsTo("/postQuestion.php").size(), undo ? 1 : 2);
    const QByteArray sent = requestsTo("/postQuestion.php").last().body;
    QCOMPARE(formValue(sent, "tableName"), "drobi");
    QCOMPARE(formValue(sent, "question"), undo ? u"Какая дробь больше?"_qs : u"Новый?"_qs);
    QTRY_VERIFY(app.noticeTexts().isEmpty());
}

void TestScreens::noticesNeverCoverThePage_data()
{
    QTest::addColumn<QString>("screen");
    for (const char *screen :
         {"grades", "tests", "questions", "copy test", "add question", "import preview"})
        QTest::newRow(screen) << QString::fromLatin1(screen);
}

// With notices shown (more than are shown at once, one of two lines), at the window's smallest,
// no button, input or list of the page is under one: the page's body ends above them.
void TestScreens::noticesNeverCoverThePage()
{
    QFETCH(QString, screen);
    MyApp &app = openActive();
    app.resize(minimumWindowSize(app.font()));
    auto *home = topAs<HomePage>(app);
    QTRY_VERIFY(!home->gradesView()->isLoading());
    QTemporaryDir dir;
    if (screen != "grades") {
        home->leadingButton()->click();
        auto *testsPage = topAs<TestsPage>(app);
        QTRY_VERIFY(!testsPage->testsView()->isLoading());
        if (screen == "copy test") {
            testsPage->copy(0);
        } else if (screen != "tests") {
            testsPage->select(0);
            QTRY_VERIFY(topAs<TestQuestions>(app));
            auto *questionsPage = topAs<TestQuestions>(app);
            QTRY_VERIFY(!questionsPage->questionsView()->isLoading());
            if (screen == "add question") {
                questionsPage->actionButton()->click();
            } else if (screen == "import preview") {
                QFile file(dir.filePath("q.gift"));
                QVERIFY(file.open(QIODevice::WriteOnly));
                for (int i = 1; i <= 6; ++i)
                    file.write("Вопрос " + QByteArray::number(i) + "? {=да}\n\n");
                file.close();
                questionsPage->readQuestions(file.fileName());
                QTRY_VERIFY(topAs<ImportPreview>(app));
            }
        }
    }
    QWidget *page = app.top();
    app.showNotice(u"Не удалось отправить вопрос в тесте «Дроби»\nСервер ответил ошибкой (502)"_qs,
                   QList<NoticeAction>{{u"Повторить"_qs, [] {}}, {u"Изменить"_qs, [] {}}});
    for (int i = 0; i < 3; ++i)
        app.showNotice(u"Вопрос удалён в тесте «Дроби»"_qs, u"Отменить"_qs, [] {});
    QCOMPARE(app.moreNoticesText(), u"Ещё 1 уведомление"_qs);
    QTest::qWait(50); // laid out
    screenshot(u"11-notices-"_qs + QString(screen).replace(u' ', u'-'));
    QList<QRect> notices;
    for (QWidget *notice : app.findChildren<QWidget *>("notice"))
        if (notice->isVisible())
            notices << QRect(notice->mapTo(&app, QPoint()), notice->size());
    QCOMPARE(notices.size(), 3);
    int checked = 0;
    for (QWidget *widget : page->findChildren<QWidget *>()) {
        if (!widget->isVisible() ||
            !(qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget) ||
              qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractItemView *>(widget)))
            continue;
        // The part of it its scrolling column shows.
        QRect shown(widget->mapTo(&app, QPoint()), widget->size());
        for (QWidget *up = widget->parentWidget(); up && up != &app; up = up->parentWidget())
            shown &= QRect(up->mapTo(&app, QPoint()), up->size());
        if (shown.isEmpty())
            continue;
        ++checked;
        for (const QRect &notice : std::as_const(notices))
            QVERIFY2(!shown.intersects(notice),
                     qPrintable(QString::fromLatin1(widget->metaObject()->className()) + u' ' +
                                widget->accessibleName()));
    }
    QVERIFY(checked >= 2);
    if (auto *frame = qobject_cast<ScreenFrame *>(page); frame && frame->actionButton())
        QVERIFY(shownIn(app, frame->actionButton()));
}

// Deletions of one test share one notice that counts them; «Отменить последнее» puts back the
// newest and the notice stays for the one before, until the first is back.
void TestScreens::deletionsOfATestShareANotice()
{
    QJsonArray list;
    for (const char *question : {"A", "B", "C", "D"})
        list.append(QJsonObject{{"question", question},
                                {"type", "wr"},
                                {"score", "1"},
                                {"answers", ""},
                                {"correctAnswer", "да"},
                                {"comparable", ""},
                                {"comparableTo", ""}});
    const bool deletes = true;
    f.server->setHandler(questionsServer(list, deletes));
    MyApp &app = openApp(app_, *f.logic);
    f.logic->setCurrentTestData("drobi", u"Дроби"_qs);
    f.logic->getFullTestData("drobi", &app, nullptr);
    app.push(new TestQuestions(app));
    auto *page = topAs<TestQuestions>(app);
    QTRY_VERIFY(!page->questionsView()->isLoading());
    const QStringList told{u"Вопрос удалён в тесте «Дроби»"_qs,
                           u"Удалено 2 вопроса в тесте «Дроби»"_qs,
                           u"Удалено 3 вопроса в тесте «Дроби»"_qs};
    for (int i = 0; i < 3; ++i) {
        page->deleteAt(0);
        QTRY_COMPARE(app.noticeTexts(), QStringList{told[i]});
        QTRY_COMPARE(page->questionsView()->list()->rowCount(), 3 - i);
    }
    QPushButton *undo = noticeButton(app, u"Отменить последнее"_qs);
    QVERIFY(undo);
    undo->setFocus();
    for (int i = 2; i >= 0; --i) {
        QCOMPARE(undo->text(), i > 0 ? u"Отменить последнее"_qs : u"Отменить"_qs);
        press(Qt::Key_Space);
        QTRY_COMPARE(requestsTo("/postQuestion.php").size(), 3 - i);
        QCOMPARE(formValue(requestsTo("/postQuestion.php").last().body, "question"),
                 QString(QChar(u'A' + i)));
        QTRY_COMPARE(page->questionsView()->list()->rowCount(), 4 - i); // the refresh
        if (i > 0) {
            QCOMPARE(app.noticeTexts(), QStringList{told[i - 1]});
            QCOMPARE(QApplication::focusWidget(), undo); // pressed again, the one before
        }
    }
    QTRY_VERIFY(app.noticeTexts().isEmpty());
    QTRY_COMPARE(list.size(), 4);
}

void TestScreens::sendUnderWayIsShown_data()
{
    QTest::addColumn<bool>("test"); // a test's send, or else a question's
    QTest::newRow("question") << false;
    QTest::newRow("test") << true;
}

// A send the server takes its time over shows «Отправляется…» on the screen it concerns until
// its reply; none before it, none after.
void TestScreens::sendUnderWayIsShown()
{
    QFETCH(bool, test);
    f.server->setHandler([](const FixtureRequest &request) {
        FixtureResponse response =
            FixtureResponse::json(request.path == "/get_top_data.php"      ? tests
                                  : request.path == "/getFullTestData.php" ? questions
                                                                           : QByteArray("{}"));
        if (request.path == "/postQuestion.php" || request.path == "/postTest.php")
            response.delayMs = 1500;
        return response;
    });
    MyApp &app = openApp(app_, *f.logic);
    const auto sign = [&app] { return static_cast<ListScreen *>(app.top())->sendingLabel(); };
    if (test) {
        app.push(new TestsPage(app));
        QTRY_VERIFY(!topAs<TestsPage>(app)->testsView()->isLoading());
        QVERIFY(!sign()->isVisible());
        static_cast<TestsPage *>(app.top())->actionButton()->click();
        auto *form = topAs<AddTest>(app);
        form->testNameField->lineEdit()->setText(u"Дроби 2"_qs);
        form->tableNameField->lineEdit()->setText("drobi2");
        form->submit();
        QVERIFY(topAs<TestsPage>(app));
    } else {
        f.logic->setCurrentTestData("drobi", u"Дроби"_qs);
        f.logic->getFullTestData("drobi", &app, nullptr);
        app.push(new TestQuestions(app));
        QTRY_VERIFY(!topAs<TestQuestions>(app)->questionsView()->isLoading());
        QVERIFY(!sign()->isVisible());
        QuestionDraft draft;
        draft.question = u"Новый?"_qs;
        draft.type = "wr";
        draft.correctAnswer = "1";
        draft.score = "1";
        f.logic->postQuestion(draft);
    }
    QTRY_VERIFY(sign()->isVisible());
    QCOMPARE(sign()->text(), u"Отправляется…"_qs);
    QVERIFY(sign()->geometry().bottom() <
            static_cast<ListScreen *>(app.top())->listView()->geometry().top() + 1);
    screenshot(test ? "12-sending-test" : "12-sending-question");
    QTRY_VERIFY_WITH_TIMEOUT(!sign()->isVisible(), 10000);
    QCOMPARE(requestsTo(test ? "/postTest.php" : "/postQuestion.php").size(), 1);
}

void TestScreens::deletionIsCheckedAgainstTheList_data()
{
    QTest::addColumn<QByteArray>("held"); // the test's questions at first
    QTest::addColumn<bool>("deletes");    // whether the server deletes at first
    QTest::addColumn<QString>("told");
    // The two A questions have the same text but differ in type, score and answers, so putting
    // back the same one twice would be noticed. B stands between them in the second case, to show
    // that what went need not have been side by side.
    const QByteArray a1 = R"({"question":"A","type":"ch","score":"1","answers":"1, 2",
      "correctAnswer":"1","comparable":"","comparableTo":""})";
    const QByteArray a2 = R"({"question":"A","type":"wr","score":"2","answers":"",
      "correctAnswer":"да","comparable":"","comparableTo":""})";
    const QByteArray b = R"({"question":"B","type":"wr","score":"1","answers":"",
      "correctAnswer":"нет","comparable":"","comparableTo":""})";
    QTest::newRow("one question") << "[" + a1 + "," + b + "]" << true
                                  << u"Вопрос удалён в тесте «Дроби»"_qs;
    QTest::newRow("two with its text") << "[" + a1 + "," + b + "," + a2 + "]" << true
                                       << u"Удалено 2 вопроса с этим текстом в тесте «Дроби»"_qs;
    // The server answers the deletion as if it had worked and keeps the question, so the failure
    // can be told from the list alone.
    QTest::newRow("kept by the server")
        << "[" + a1 + "," + b + "]" << false
        << u"Не удалось удалить вопрос в тесте «Дроби»\nВопрос не удалён: сервер его сохранил"_qs;
}

// A server that deletes by text removes every question with that text; one that takes the
// deletion may keep the question all the same. The list after the deletion says which: the
// notice tells how many went, and «Отменить» puts back every one of them in their order; a
// question still there is a failure, with «Повторить».
void TestScreens::deletionIsCheckedAgainstTheList()
{
    QFETCH(QByteArray, held);
    QFETCH(bool, deletes);
    QFETCH(QString, told);
    QJsonArray list = QJsonDocument::fromJson(held).array();
    const QJsonArray before = list;
    f.server->setHandler(questionsServer(list, deletes));
    MyApp &app = openApp(app_, *f.logic);
    f.logic->setCurrentTestData("drobi", u"Дроби"_qs);
    f.logic->getFullTestData("drobi", &app, nullptr);
    app.push(new TestQuestions(app));
    auto *page = topAs<TestQuestions>(app);
    QTRY_VERIFY(!page->questionsView()->isLoading());
    page->deleteAt(0);
    QTRY_COMPARE(app.noticeTexts(), QStringList{told});
    if (!deletes) {
        QCOMPARE(list, before);
        QVERIFY(!noticeButton(app, u"Отменить"_qs));
        deletes = true;
        noticeButton(app, u"Повторить"_qs)->click();
        QTRY_COMPARE(app.noticeTexts(), QStringList{u"Вопрос удалён в тесте «Дроби»"_qs});
        QCOMPARE(requestsTo("/removeQuestion.php").size(), 2);
    }
    // Everything that went comes back, in its order, after what stayed.
    QJsonArray expected;
    for (const QJsonValue &record : before)
        if (record.toObject()["question"].toString() != "A")
            expected.append(record);
    for (const QJsonValue &record : before)
        if (record.toObject()["question"].toString() == "A")
            expected.append(record);
    noticeButton(app, u"Отменить"_qs)->click();
    QTRY_COMPARE(list.size(), before.size());
    QCOMPARE(list, expected);
    QTest::qWait(300);
    QCOMPARE(list.size(), before.size());
    QVERIFY(app.noticeTexts().isEmpty());
}

void TestScreens::writeIsCheckedAgainstTheList_data()
{
    QTest::addColumn<bool>("question"); // a question's send, or else a test's
    QTest::addColumn<int>("server");    // 0 stores, 1 answers 200 and stores nothing the first
                                        // time, 2 refuses with 409, 3 stores and redirects (302)
    QTest::addColumn<QString>("told");  // the notice after the send; empty: none
    QTest::addColumn<QStringList>("afterRetry"); // the notices after its «Повторить»
    QTest::addColumn<int>("lists");              // lists fetched from «Повторить» on
    const QString question = u"Не удалось отправить вопрос в тесте «Дроби»\n"_qs;
    const QString test = u"Не удалось добавить тест «дроби 2»\n"_qs;
    const QString notStored[] = {
        u"Вопрос не сохранён: сервер ответил, но вопроса нет в списке теста"_qs,
        u"Тест не сохранён: сервер ответил, но теста нет в списке"_qs};
    for (const bool q : {true, false}) {
        const QString failed = q ? question : test;
        const char *what = q ? "question" : "test";
        QTest::addRow("%s stored", what) << q << 0 << QString() << QStringList() << 0;
        // The look before the send again, and the list read after it.
        QTest::addRow("%s: 200, not stored", what)
            << q << 1 << failed + notStored[q ? 0 : 1] << QStringList() << 2;
        // Refused again: its notice again, never «…уже сохранён»; the question's test is
        // refreshed after the reply, as after any.
        const QString refused = failed + u"Сервер ответил ошибкой (409)"_qs;
        QTest::addRow(q ? "%s: refused, 409" : "%s: taken id, 409", what)
            << q << 2 << refused << QStringList{refused} << (q ? 2 : 1);
        // The look finds it stored, and shows the list it read.
        QTest::addRow("%s: stored, then 302", what)
            << q << 3 << failed + u"Сервер ответил ошибкой (302)"_qs
            << QStringList{q ? u"Вопрос уже сохранён"_qs : u"Тест уже сохранён"_qs} << 1;
    }
}

// What the server says of a write is checked against the list read after it: a send it took but
// did not store is a failure, told as such with «Повторить» and «Изменить»; a test counts as
// stored only with the values sent, not for another with the same id; a redirect is told by its
// status. «Повторить» looks at the list once.
void TestScreens::writeIsCheckedAgainstTheList()
{
    QFETCH(bool, question);
    QFETCH(int, server);
    QFETCH(QString, told);
    QFETCH(QStringList, afterRetry);
    QFETCH(int, lists);
    QByteArray questionList = questions, testList = tests;
    FixtureRequest other; // another teacher's test, with the id sent
    other.path = "/postTest.php";
    other.body = "testName=other&tableName=drobi2";
    bool first = true;
    f.server->setHandler([&](const FixtureRequest &request) {
        if (request.path == "/getFullTestData.php")
            return FixtureResponse::json(questionList);
        if (request.path == "/get_top_data.php")
            return FixtureResponse::json(testList);
        if (request.path != "/postQuestion.php" && request.path != "/postTest.php")
            return FixtureResponse::json("[]");
        QByteArray &list = question ? questionList : testList;
        const bool once = std::exchange(first, false);
        if (server == 2) {
            // Another teacher's test took the id meanwhile.
            if (!question && once)
                testList = withStored(testList, other);
            return FixtureResponse::json(R"({"error":"exists"})", 409);
        }
        if (server == 1 && once)
            return FixtureResponse::json(R"({"success":false})");
        list = withStored(list, request);
        FixtureResponse r = FixtureResponse::json(R"({"success":true})");
        if (server == 3) {
            r.status = 302;
            r.extraHeaders = {{"Location", "/index.php"}};
        }
        return r;
    });
    MyApp &app = openApp(app_, *f.logic);
    f.logic->setCurrentTestData("drobi", u"Дроби"_qs);
    if (question) {
        f.logic->getFullTestData("drobi", &app, nullptr);
        app.push(new TestQuestions(app));
        QTRY_VERIFY(!topAs<TestQuestions>(app)->questionsView()->isLoading());
        app.push(new AddQuestion(app));
        auto *form = topAs<AddQuestion>(app);
        form->questionField->lineEdit()->setText(u"Новый?"_qs);
        form->correctAnswerField->lineEdit()->setText("1");
        form->scoreField->lineEdit()->setText("1");
        form->submit();
    } else {
        app.push(new TestsPage(app));
        QTRY_VERIFY(!topAs<TestsPage>(app)->testsView()->isLoading());
        topAs<TestsPage>(app)->actionButton()->click();
        auto *form = topAs<AddTest>(app);
        form->testNameField->lineEdit()->setText(u"Дроби 2"_qs);
        form->tableNameField->lineEdit()->setText("drobi2");
        form->submit();
    }
    const QByteArray sendPath = question ? "/postQuestion.php" : "/postTest.php";
    const QByteArray listPath = question ? "/getFullTestData.php" : "/get_top_data.php";
    QTRY_COMPARE(requestsTo(sendPath).size(), 1);
    QTRY_VERIFY(!requestsTo(listPath).isEmpty() &&
                requestsTo(listPath).last().connection > requestsTo(sendPath)[0].connection);
    if (told.isEmpty()) {
        QTest::qWait(300);
        QVERIFY(app.noticeTexts().isEmpty());
        return;
    }
    QTRY_COMPARE(app.noticeTexts(), QStringList{told});
    QStringList buttons;
    for (QWidget *button : app.noticeButtons())
        buttons << static_cast<QPushButton *>(button)->text();
    QCOMPARE(buttons, (QStringList{u"Повторить"_qs, u"Изменить"_qs, u"✕"_qs}));
    screenshot(QStringLiteral("12-write-%1-%2").arg(question ? "question" : "test").arg(server));

    const qsizetype listsBefore = requestsTo(listPath).size();
    noticeButton(app, u"Повторить"_qs)->click();
    if (afterRetry.isEmpty())
        QTRY_COMPARE(requestsTo(sendPath).size(), 2);
    QTRY_COMPARE(app.noticeTexts(), afterRetry);
    QTest::qWait(500); // a later fetch would come by now
    QCOMPARE(app.noticeTexts(), afterRetry);
    QCOMPARE(requestsTo(listPath).size() - listsBefore, lists);
    // Whatever the retry found, the server holds the question or the test once.
    const QJsonArray held = QJsonDocument::fromJson(question ? questionList : testList).array();
    const auto sent = std::count_if(held.begin(), held.end(), [&](const QJsonValue &record) {
        return question ? record["question"] == u"Новый?"_qs : record["testName"] == u"дроби 2"_qs;
    });
    QCOMPARE(sent, server == 2 ? 0 : 1);
    if (question || server != 2)
        return;
    // «Изменить» brings the values back, and the form now knows the id is taken.
    noticeButton(app, u"Изменить"_qs)->click();
    auto *form = topAs<AddTest>(app);
    QVERIFY(form);
    QCOMPARE(form->testNameField->text(), u"дроби 2"_qs);
    form->submit();
    QCOMPARE(form->tableNameField->errorText(), u"Тест с таким id уже есть"_qs);
    QCOMPARE(requestsTo(sendPath).size(), 2);
}

void TestScreens::editReopensTheForm_data()
{
    QTest::addColumn<bool>("question"); // a question's form, or else a test's
    QTest::newRow("question") << true;
    QTest::newRow("test") << false;
}

// A send too large for the server (413) is not lost to its retry: «Изменить» opens its form
// again, from whatever screen, filled with the values sent; what it sends then goes to the same
// test.
void TestScreens::editReopensTheForm()
{
    QFETCH(bool, question);
    const QString longText = QString(u"Очень длинный вопрос о дробях "_qs).repeated(3);
    QByteArray questionList = questions, testList = tests;
    f.server->setHandler([&](const FixtureRequest &request) {
        if (request.path == "/getFullTestData.php")
            return FixtureResponse::json(questionList);
        if (request.path == "/get_top_data.php")
            return FixtureResponse::json(testList);
        // Too large: anything sent with the long text.
        const bool tooLarge = formValue(request.body, question ? "question" : "author") ==
                              (question ? longText : longText.toLower());
        if (!tooLarge && request.path == "/postQuestion.php")
            questionList = withStored(questionList, request);
        if (!tooLarge && request.path == "/postTest.php")
            testList = withStored(testList, request);
        return FixtureResponse::json(tooLarge ? "<html>413</html>" : "{}", tooLarge ? 413 : 200);
    });
    MyApp &app = openApp(app_, *f.logic);
    f.logic->setCurrentTestData("drobi", u"Дроби"_qs);
    if (question) {
        app.push(new TestQuestions(app));
        app.push(new AddQuestion(app));
        auto *form = topAs<AddQuestion>(app);
        form->typeBox()->setCurrentIndex(1);
        form->questionField->lineEdit()->setText(longText);
        form->answersField->lineEdit()->setText(u"Одна, Две"_qs);
        form->correctAnswerField->lineEdit()->setText(u"Две"_qs);
        form->scoreField->lineEdit()->setText("3");
        form->submit();
    } else {
        app.push(new TestsPage(app));
        app.push(new AddTest(app));
        auto *form = topAs<AddTest>(app);
        form->testNameField->lineEdit()->setText(u"Дроби 2"_qs);
        form->tableNameField->lineEdit()->setText("drobi2");
        form->authorField->lineEdit()->setText(longText);
        form->classField->lineEdit()->setText(u"5А"_qs);
        form->submit();
    }
    const QString told =
        (question ? u"Не удалось отправить вопрос в тесте «Дроби»"_qs
                  : u"Не удалось добавить тест «дроби 2»"_qs) +
        u"\nСервер ответил ошибкой (413)\nСервер не принял запрос: слишком большой"_qs;
    QTRY_COMPARE(app.noticeTexts(), QStringList{told});
    // Gone to another test, and back to the grades.
    f.logic->setCurrentTestData("glagoly", u"Глаголы"_qs);
    while (app.depth() > 1)
        app.pop();
    noticeButton(app, u"Изменить"_qs)->click();
    QVERIFY(app.noticeTexts().isEmpty());
    const QString path = question ? "/postQuestion.php" : "/postTest.php";
    if (question) {
        auto *form = topAs<AddQuestion>(app);
        QVERIFY(form);
        QCOMPARE(form->typeCode(), "ch");
        QCOMPARE(form->questionField->text(), longText);
        QCOMPARE(form->answersField->text(), u"одна, две"_qs); // as sent: in small letters
        QCOMPARE(form->correctAnswerField->text(), u"две"_qs);
        QCOMPARE(form->scoreField->text(), "3");
        screenshot("11-edit-question");
        form->questionField->lineEdit()->setText(u"Какая дробь больше: 1/2 или 2/3?"_qs);
        form->submit();
    } else {
        auto *form = topAs<AddTest>(app);
        QVERIFY(form);
        QCOMPARE(form->testNameField->text(), u"дроби 2"_qs);
        QCOMPARE(form->tableNameField->text(), "drobi2");
        QCOMPARE(form->classField->text(), u"5А"_qs);
        form->authorField->lineEdit()->setText(u"Иванова"_qs);
        form->submit();
    }
    QTRY_COMPARE(requestsTo(path.toLatin1()).size(), 2);
    const QByteArray first = requestsTo(path.toLatin1())[0].body;
    const QByteArray edited = requestsTo(path.toLatin1())[1].body;
    const QString changed = question ? "question" : "author";
    QCOMPARE(formValue(edited, changed),
             question ? u"Какая дробь больше: 1/2 или 2/3?"_qs : u"иванова"_qs);
    auto unchanged = wire::decodeForm(first).value();
    auto after = wire::decodeForm(edited).value();
    for (auto *fields : {&unchanged, &after})
        fields->removeIf([&](const auto &pair) { return pair.first == changed; });
    QCOMPARE(after, unchanged); // the same test, type and values besides
    QTest::qWait(300);
    QVERIFY(app.noticeTexts().isEmpty());
}

void TestScreens::escapeGoesBack()
{
    MyApp &app = openApp(app_, *f.logic);
    topAs<HomePage>(*app_)->leadingButton()->click();
    QCOMPARE(app.depth(), 2);
    app.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    QTest::keyClick(&app, Qt::Key_Escape);
    QVERIFY(topAs<HomePage>(*app_));
    // On the last page Escape must do nothing. Removing it would leave a window without a screen.
    QTest::keyClick(&app, Qt::Key_Escape); // nothing below the start screen
    QCOMPARE(app.depth(), 1);
}

MyApp &TestScreens::openActive()
{
    MyApp &app = openApp(app_, *f.logic, QSize(960, 720));
    app.activateWindow();
    // Only warns, because the check macros return without a value and cannot be used in a function
    // that returns a reference. Key presses may then go nowhere, and the warning explains the
    // failures that follow.
    if (!QTest::qWaitForWindowActive(&app))
        qWarning("the window did not become active");
    return app;
}

// The whole flow by keyboard alone: open the tests, select one, add a question with Return,
// delete one with Delete, reload with F5 and go back with Escape.
void TestScreens::keyboardWalk()
{
    MyApp &app = openActive();
    auto *home = topAs<HomePage>(app);
    QTRY_VERIFY(!home->gradesView()->isLoading());
    // The list has the focus as soon as its records are in, its first card current.
    QTRY_COMPARE(focusedList(), home->gradesView()->list());
    QCOMPARE(focusedList()->currentIndex().row(), 0);
    screenshot("7-grades-keyboard");

    // Back over the grades' bar (order, test, class, search) and the top bar's two other buttons.
    for (int i = 0; i < 7; ++i)
        press(Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), home->leadingButton());
    press(Qt::Key_Return);
    auto *tests = topAs<TestsPage>(app);
    QVERIFY(tests);
    QTRY_VERIFY(focusedList() && focusedList() == tests->testsView()->list());
    // The first card is current when the list gets the focus, so one step down is the second test.
    press(Qt::Key_Down);
    press(Qt::Key_Return); // selects "glagoly"
    QTRY_VERIFY(topAs<TestQuestions>(app));
    QCOMPARE(requestsTo("/getFullTestData.php").last().body, QByteArray("tableName=glagoly"));
    auto *questions = topAs<TestQuestions>(app);
    QTRY_VERIFY(focusedList() && focusedList() == questions->questionsView()->list());

    // Ctrl+N opens the form with its first input focused; Return in any input sends it.
    press(Qt::Key_N, Qt::ControlModifier);
    auto *form = topAs<AddQuestion>(app);
    QVERIFY(form);
    QCOMPARE(QApplication::focusWidget(), form->questionField->input());
    type(u"Что такое дробь?"_qs);
    // The order is question, type, right answer, score. The variants lie between the type and the
    // answer, but their row is hidden for a free answer and is passed over.
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->typeBox());
    press(Qt::Key_Tab);
    type(u"Часть целого"_qs);
    press(Qt::Key_Tab);
    type("2");
    press(Qt::Key_Return);
    QTRY_COMPARE(requestsTo("/postQuestion.php").size(), 1);
    const auto sent = wire::decodeForm(requestsTo("/postQuestion.php")[0].body);
    QVERIFY(sent);
    // The fields are taken by position: 0 question, 3 correctAnswer, 6 score, 7 tableName. The
    // answer comes out in small letters, the question as typed.
    QCOMPARE(sent->value(0).second, u"Что такое дробь?"_qs);
    QCOMPARE(sent->value(3).second, u"часть целого"_qs);
    QCOMPARE(sent->value(6).second, "2");
    QCOMPARE(sent->value(7).second, "glagoly");
    // Back on the questions, where the focus was.
    QCOMPARE(topAs<TestQuestions>(app), questions);
    QCOMPARE(focusedList(), questions->questionsView()->list());
    // The first request was the selection itself. Waiting for each refresh before going on keeps
    // the counts further down exact, so that F5 can be seen to cause one request and not to share
    // one.
    QTRY_COMPARE(requestsTo("/getFullTestData.php").size(), 2); // the refresh

    // Delete deletes the current question.
    press(Qt::Key_Down);
    // Row 1 is current after the step down, so the second question of the fixture is the one named
    // in the request.
    press(Qt::Key_Delete);
    QTRY_COMPARE(requestsTo("/removeQuestion.php").size(), 1);
    QCOMPARE(requestsTo("/removeQuestion.php")[0].body,
             QByteArray("question=%D0%9A%D0%B0%D0%BA%D0%B0%D1%8F+%D0%B4%D1%80%D0%BE%D0%B1%D1%8C+"
                        "%D0%B1%D0%BE%D0%BB%D1%8C%D1%88%D0%B5%3F&tableName=glagoly"));
    QTRY_COMPARE(requestsTo("/getFullTestData.php").size(), 3);
    // F5 asks for the selected test's questions again.
    press(Qt::Key_F5);
    QTRY_COMPARE(requestsTo("/getFullTestData.php").size(), 4);
    QCOMPARE(requestsTo("/getFullTestData.php").last().body, QByteArray("tableName=glagoly"));

    // Escape is back, to the start screen, where the focus was.
    press(Qt::Key_Escape);
    QCOMPARE(topAs<HomePage>(app), home);
    // Going back restores the focus to the button that led away, not to the first control of the
    // page.
    QCOMPARE(QApplication::focusWidget(), home->leadingButton());
    press(Qt::Key_F5);
    QTRY_COMPARE(requestsTo("/getGrades.php").size(), 2);
}

void TestScreens::tabOrderRunsTopToBottom()
{
    MyApp &app = openActive();
    f.logic->setCurrentTestData("drobi");
    // The first widget must have the focus already, and each next one must take it after exactly
    // one Tab. Repeating the first at the end of a list proves that the round closes without
    // visiting anything else, such as controls of the pages underneath.
    const auto walk = [](const QList<QWidget *> &order) {
        QCOMPARE(QApplication::focusWidget(), order.first());
        for (qsizetype i = 1; i < order.size(); ++i) {
            press(Qt::Key_Tab);
            QVERIFY2(QApplication::focusWidget() == order[i], qPrintable(QString::number(i)));
        }
    };
    // A list screen: the top bar, the list, the round button.
    app.push(new TestsPage(app));
    auto *tests = topAs<TestsPage>(app);
    QTRY_VERIFY(!tests->testsView()->isLoading());
    // The list comes first although the top bar lies above it, because the focus starts on the
    // content; the bar is reached after the round button.
    walk({tests->testsView()->list(), tests->actionButton(), tests->leadingButton(),
          tests->testsView()->list()});
    // The fields in order, then "ОК", then the top bar, and round again.
    app.push(new AddTest(app));
    auto *test = topAs<AddTest>(app);
    walk({test->testNameField->input(), test->tableNameField->input(), test->authorField->input(),
          test->score2Field->input(), test->score3Field->input(), test->score4Field->input(),
          test->score5Field->input(), test->classField->input(), test->actionButton(),
          test->leadingButton(), test->testNameField->input()});
    // Hidden rows are passed over.
    app.push(new AddQuestion(app));
    auto *question = topAs<AddQuestion>(app);
    // With a free answer selected, the variants and both lists for matching are hidden, which
    // leaves three inputs and the type box.
    walk({question->questionField->input(), question->typeBox(),
          question->correctAnswerField->input(), question->scoreField->input(),
          question->actionButton(), question->leadingButton(), question->questionField->input()});
}

void TestScreens::escapeWithOpenDropDownOnlyClosesIt()
{
    MyApp &app = openActive();
    f.logic->setCurrentTestData("drobi");
    app.push(new TestQuestions(app));
    app.push(new AddQuestion(app));
    auto *form = topAs<AddQuestion>(app);
    form->questionField->lineEdit()->setText(u"Не потерять"_qs);
    form->typeBox()->setFocus();
    form->typeBox()->showPopup();
    // The list of types opens as a popup, and the Escape below has to find it open to test
    // anything.
    QTRY_VERIFY(form->typeBox()->view()->isVisible());
    press(Qt::Key_Escape);
    QTRY_VERIFY(!form->typeBox()->view()->isVisible());
    // The same key closes the popup and leaves the page, so it must not do both at one press: the
    // half-written question would be lost.
    QCOMPARE(topAs<AddQuestion>(app), form);
    QCOMPARE(form->questionField->text(), u"Не потерять"_qs);
    press(Qt::Key_Escape); // closed: now it is back
    QVERIFY(topAs<TestQuestions>(app));
}

// What a screen reader says of each control: the text or the tooltip a sighted user gets.
void TestScreens::everyControlHasAName()
{
    MyApp &app = openActive();
    f.logic->setCurrentTestData("drobi");
    QTRY_VERIFY(!topAs<HomePage>(app)->gradesView()->isLoading());
    app.push(new TestsPage(app));
    QTRY_VERIFY(!topAs<TestsPage>(app)->testsView()->isLoading());
    app.push(new TestQuestions(app));
    // The questions are published by hand, as pushing the page does not fetch them. Each list
    // needs at least one row, since its first card is asked for its name below.
    QVERIFY(f.logic->setQuestionList(
        json_reference::records(QJsonDocument::fromJson(questions).array())));
    QTRY_VERIFY(!topAs<TestQuestions>(app)->questionsView()->isLoading());
    app.push(new AddQuestion(app));
    app.push(new AddTest(app));
    for (qsizetype page = 0; page < app.depth(); ++page) {
        for (QWidget *widget : app.pageAt(page)->findChildren<QWidget *>()) {
            // Controls that cannot take the focus are not stops for a keyboard user. Widgets in
            // another window, such as the popup of a drop-down, do not belong to the page's own
            // round.
            if (widget->focusPolicy() == Qt::NoFocus || widget->window() != &app)
                continue;
            QAccessibleInterface *control = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(control);
            QVERIFY2(!control->text(QAccessible::Name).isEmpty(),
                     widget->metaObject()->className());
            if (auto *list = qobject_cast<CardList *>(widget)) {
                // The first child of the list in the accessible tree is its first card, and its
                // name has the full texts, not the shortened ones that are painted.
                QAccessibleInterface *card = control->child(0);
                QVERIFY(card);
                QCOMPARE(card->text(QAccessible::Name),
                         list->cardAt(0).fullTexts().join(QStringLiteral(", ")));
            }
        }
    }
}

// The second press of a double one sends nothing more and does not reach the page that took the
// form's place (whose round button is where "ОК" was), by mouse or by Return.
void TestScreens::doublePressSendsOnce()
{
    MyApp &app = openActive();
    const auto pressAt = [&app](QPoint at) {
        QWidget *under = app.childAt(at);
        QVERIFY(under);
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&app, at));
    };
    app.push(new AddTest(app));
    auto *form = topAs<AddTest>(app);
    form->testNameField->lineEdit()->setText("A");
    form->tableNameField->lineEdit()->setText("a");
    const QPoint ok = form->actionButton()->mapTo(&app, form->actionButton()->rect().center());
    pressAt(ok);
    pressAt(ok);
    auto *fresh = topAs<TestsPage>(app);
    QVERIFY(fresh);
    QCOMPARE(app.depth(), 2);
    QTRY_COMPARE(requestsTo("/postTest.php").size(), 1);

    QTest::qWait(QApplication::doubleClickInterval() + 50);
    fresh->actionButton()->click();
    form = topAs<AddTest>(app);
    QVERIFY(form);
    form->tableNameField->lineEdit()->setText("b");
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    QVERIFY(topAs<TestsPage>(app));
    QCOMPARE(app.depth(), 3); // the second Return did not go back from the new tests screen
    QTRY_COMPARE(requestsTo("/postTest.php").size(), 2);
    QTest::qWait(100);
    QCOMPARE(requestsTo("/postTest.php").size(), 2);
}

void TestScreens::startShowsTheWindowThenTheGrades()
{
    // The program's one AppLogic, here one that trusts the fixture server.
    AppLogic::registerFactory([this] { return new AppLogic(f.config()); });
    AppLogic::shared();

    struct PaintCounter : QObject
    {
        int paints = 0;
        // Installed on the application object, this sees the events of all its widgets. Returning
        // false lets each one go on to its receiver, so counting changes nothing.
        bool eventFilter(QObject *, QEvent *event) override
        {
            // The comparison is 0 or 1, so only paint events raise the count.
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    qApp->installEventFilter(&counter);
    // Stays -1 when no request comes, which the check for more than zero also rejects.
    int paintsBeforeRequest = -1;
    connect(f.server.get(), &FixtureServer::requestReceived, this,
            [&] { paintsBeforeRequest = counter.paints; });

    const std::unique_ptr<MyApp> client = startClient();
    auto *home = qobject_cast<HomePage *>(client->top());
    QVERIFY(home);
    QCOMPARE(home->gradesView()->loadingText(), u"Загрузка..."_qs);
    QTRY_VERIFY(!home->gradesView()->isLoading());
    qApp->removeEventFilter(&counter);
    // Exactly one request, so the number of paints noted above belongs to the grades and was not
    // overwritten by a later request.
    QCOMPARE(f.server->requests().size(), 1);
    // At least one paint came before the server had the request: the window with its loading text
    // is on screen first, and the fetch does not hold it up.
    QVERIFY2(paintsBeforeRequest > 0, qPrintable(QString::number(paintsBeforeRequest)));
    QCOMPARE(home->gradesView()->list()->rowCount(), 5);
}

// Makes the program's main with an application object, which the widgets need before any of them
// is created. The moc file is included after it because the class with Q_OBJECT is declared in
// this source file and not in a header.
QTEST_MAIN(TestScreens)
#include "tst_screens.moc"

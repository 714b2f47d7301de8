// The grades workbench: finding, filtering and ordering the grade records, their statistics,
// their export and print, and the keys that reach all of it, against a small fixture of Russian
// names with "ё", unreadable records and ties.
// With TESTADMIN_SCREENSHOTS=<folder> set, the bar, the statistics and a printed page (as a PDF)
// are also saved there.
#include "client_fixture.h"
#include "core/bank/bank_file.h"
#include "core/reply/reply_reader.h"
#include "core/sheet/csv.h"
#include "screen_helpers.h"
#include "screens/grades/grades_bar.h"
#include "screens/grades/grades_export.h"
#include "screens/grades/grades_index.h"
#include "screens/grades/grades_print_job.h"
#include "screens/grades/grades_progress.h"
#include "screens/grades/grades_stats.h"
#include "screens/grades/grades_workbench.h"
#include "screens/grades/statistics_panel.h"
#include "screens/grades/xlsx_writer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <QXmlStreamReader>
#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Row 2 has a class that is true and row 3 is no record: both unreadable. Row 4's grade is a
// number, which reads as the text the reply wrote. Rows 1 and 5 name
// the same student in different cases and spellings ("ё"). Row 6 has letters that are neither
// Latin nor Cyrillic; row 8 a missing student and a test name that needs quoting in CSV.
const QByteArray fixture = R"([
  {"user":"Ёлкина Алёна","class":"5А","testName":"Дроби","grade":"5"},
  {"user":"иванов пётр","class":"5Б","testName":"Глаголы","grade":"4"},
  {"user":"Сидоров","class":true,"testName":"Дроби","grade":"3"},
  "not a record",
  {"user":"Петров Иван","class":"10А","testName":"Дроби","grade":2},
  {"user":"Иванов Петр","class":"5А","testName":"Дроби"},
  {"user":"Zoë Müller","class":"5А","testName":"Глаголы","grade":"5"},
  {"user":"Алёшин","class":"5Б","testName":"Дроби","grade":"отл"},
  {"user":null,"class":"5А","testName":"Дроби, \u0022проценты\u0022\r\nи доли","grade":"4,5"}])";

const QString unreadable = QStringLiteral("Запись не читается");

RecordArray records()
{
    return *parseRecordArray(fixture);
}

// The rows as they are exported, read with Qt's own JSON parser: a missing or null member is
// "0" as on the screen, but a missing or null grade is no grade (empty); a number is its text,
// and a record with any other member that is not text shows as unreadable.
QList<QStringList> expectedRows(const QByteArray &json, const QList<int> &order)
{
    const QJsonArray array = QJsonDocument::fromJson(json).array();
    QList<QStringList> rows;
    for (const int i : order) {
        QStringList row;
        const QJsonValue record = array[i];
        for (const char *key : {"user", "class", "testName", "grade"}) {
            const QJsonValue value = record.toObject().value(QLatin1StringView(key));
            if (!record.isObject() ||
                !(value.isString() || value.isDouble() || value.isNull() || value.isUndefined())) {
                row = QStringList{unreadable, {}, {}, {}};
                break;
            }
            row << (value.isString()             ? value.toString()
                    : value.isDouble()           ? QString::number(value.toDouble())
                    : QByteArray(key) == "grade" ? QString()
                                                 : QStringLiteral("0"));
        }
        rows << row;
    }
    return rows;
}

// The fixture's records `copies` times over.
QByteArray repeated(int copies)
{
    QByteArray json = "[";
    for (int i = 0; i < copies; ++i)
        json += QByteArray(i ? "," : "") + fixture.sliced(1).chopped(1);
    return json + "]";
}

// A value as a spreadsheet reads it from the CSV export: after an apostrophe when it would be
// taken for a formula, that is when it starts with "=", "+", "-", "@", a tab or CR and is not a
// plain number.
QString csvText(const QString &value)
{
    static const QRegularExpression formula(QStringLiteral("^[=+\\-@\t\r]"));
    static const QRegularExpression number(QStringLiteral("^[+-][0-9]+([.,][0-9]+)?$"));
    return value.contains(formula) && !value.contains(number) ? "'" + value : value;
}

QList<int> allRows(int count)
{
    QList<int> rows;
    for (int i = 0; i < count; ++i)
        rows << i;
    return rows;
}

QList<int> toList(const GradeRows &rows)
{
    return QList<int>(rows.begin(), rows.end());
}

// RFC 4180, as a spreadsheet program reads it.
// An export's CSV (";" between values) read strictly.
QList<QStringList> parseCsv(const QString &text)
{
    // What no RFC 4180 file holds: a quote inside an unquoted value, CR or LF in one.
    const QList<QStringList> invalid{{QStringLiteral("not RFC 4180")}};
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false, wasQuoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                field += c, ++i;
            else if (c == u'"')
                quoted = false;
            else
                field += c;
        } else if (c == u';') {
            row << std::exchange(field, {});
            wasQuoted = false;
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            row << std::exchange(field, {});
            rows << std::exchange(row, {});
            wasQuoted = false;
            ++i;
        } else if (wasQuoted || c == u'\r' || c == u'\n' || (c == u'"' && !field.isEmpty())) {
            return invalid;
        } else if (c == u'"') {
            quoted = wasQuoted = true;
        } else {
            field += c;
        }
    }
    return rows;
}

QByteArray unzip(const QString &file, const QString &member)
{
    QProcess process;
    process.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, member});
    process.waitForFinished(20000);
    return process.readAllStandardOutput();
}

// The cells of an XLSX sheet: per row, per column, the value and whether it is a number, and
// the style index of each cell.
struct Sheet
{
    QList<QStringList> values;
    QList<QList<bool>> numbers;
    QList<QList<int>> styles;
    QList<double> widths;
};

// A sheet's text as a spreadsheet program reads it: "_x000D_" is a carriage return.
QString unescape(const QString &text)
{
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString result = text;
    QRegularExpressionMatch match;
    for (qsizetype at = 0; (at = result.indexOf(escape, at, &match)) >= 0; ++at)
        result.replace(at, match.capturedLength(), QChar(match.captured(1).toUShort(nullptr, 16)));
    return result;
}

Sheet readSheet(const QByteArray &xml)
{
    Sheet sheet;
    QXmlStreamReader reader(xml);
    bool number = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        const auto name = reader.name();
        const QXmlStreamAttributes attributes = reader.attributes();
        if (name == QLatin1StringView("col")) {
            sheet.widths << attributes.value(QLatin1StringView("width")).toDouble();
        } else if (name == QLatin1StringView("row")) {
            sheet.values << QStringList();
            sheet.numbers << QList<bool>();
            sheet.styles << QList<int>();
        } else if (name == QLatin1StringView("c")) {
            const auto type = attributes.value(QLatin1StringView("t"));
            number = type.isEmpty() || type == QLatin1StringView("n");
            sheet.numbers.last() << number;
            sheet.styles.last() << attributes.value(QLatin1StringView("s")).toInt();
            sheet.values.last() << QString();
        } else if (name == QLatin1StringView("t") || name == QLatin1StringView("v")) {
            sheet.values.last().last() = unescape(reader.readElementText());
        }
    }
    return sheet;
}

// Whether style `index` of the workbook's styles is bold.
bool isBold(const QByteArray &stylesXml, int index)
{
    QXmlStreamReader reader(stylesXml);
    QList<bool> fontsBold;
    QList<int> xfFonts;
    bool inFonts = false, inCellXfs = false;
    while (!reader.atEnd()) {
        reader.readNext();
        const auto name = reader.name();
        if (reader.isEndElement()) {
            inFonts = inFonts && name != QLatin1StringView("fonts");
            inCellXfs = inCellXfs && name != QLatin1StringView("cellXfs");
            continue;
        }
        if (!reader.isStartElement())
            continue;
        if (name == QLatin1StringView("fonts"))
            inFonts = true;
        else if (name == QLatin1StringView("cellXfs"))
            inCellXfs = true;
        else if (inFonts && name == QLatin1StringView("font"))
            fontsBold << false;
        else if (inFonts && name == QLatin1StringView("b"))
            fontsBold.last() = true;
        else if (inCellXfs && name == QLatin1StringView("xf"))
            xfFonts << reader.attributes().value(QLatin1StringView("fontId")).toInt();
    }
    return index < xfFonts.size() && fontsBold.value(xfFonts[index]);
}

ShownGrades shownOf(const RecordArray &grades, const QList<int> &rows)
{
    return {grades, std::make_shared<const GradeRows>(rows.begin(), rows.end())};
}

// The texts that the list's cards show, first lines only: the students.
QStringList studentsShown(CardList *list)
{
    QStringList students;
    for (int row = 0; row < list->rowCount(); ++row)
        students << textsOf(list->cardAt(row)).first();
    return students;
}

} // namespace

// Saves a file by its name; false when it says it could not.
using Saver = std::function<bool(const QString &)>;
Q_DECLARE_METATYPE(Saver)

class TestGrades : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void find_data();
    void find();
    void statistics();
    void meanWithoutOverflow_data();
    void meanWithoutOverflow();
    void csvRoundTrip_data();
    void csvRoundTrip();
    void cellRoundTrip_data();
    void cellRoundTrip();
    void xlsxSheets_data();
    void xlsxSheets();
    void cancelLeavesNoFile_data();
    void cancelLeavesNoFile();
    void xlsxReadBack_data();
    void xlsxReadBack();
    void failedWriteLeavesNoFile_data();
    void failedWriteLeavesNoFile();
    void fullDiskKeepsOldFile_data();
    void fullDiskKeepsOldFile();

    void byKeyboard();
    void longSaveShowsProgress();
    void statisticsOfLongClass();
    void reloadKeepsWhatIsAsked();

private:
    void screenshot(const QString &name);
    HomePage *openReady(const QSize &size = QSize(960, 720));

    ClientFixture f;
    std::unique_ptr<MyApp> app_;
    QByteArray reply = fixture;
    QTemporaryDir folder;
};

void TestGrades::initTestCase()
{
    QVERIFY(TestPki::instance().ok());
    QVERIFY(folder.isValid());
}

void TestGrades::init()
{
    QVERIFY(f.start());
    reply = fixture;
    f.server->setHandler([this](const FixtureRequest &) { return FixtureResponse::json(reply); });
}

void TestGrades::cleanup()
{
    app_.reset();
    f.stop();
}

void TestGrades::screenshot(const QString &name)
{
    ::screenshot(app_.get(), name);
}

HomePage *TestGrades::openReady(const QSize &size)
{
    HomePage *home = openHome(app_, *f.logic, size);
    app_->activateWindow();
    if (!QTest::qWaitForWindowActive(app_.get()))
        qWarning("the window did not become active");
    if (!QTest::qWaitFor([home] { return home->workbench()->isReady(); }, 10000))
        qWarning("the grades were not made ready");
    return home;
}

// --- finding and ordering ------------------------------------------------------------------

void TestGrades::find_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("klass"); // null: every class
    QTest::addColumn<QString>("test");  // null: every test
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QList<int>>("rows");
    using O = GradesQuery::Order;
    const QString all;
    const auto add = [&](const char *name, const QString &search, const QString &klass,
                         const QString &test, O order, bool descending, const QList<int> &rows) {
        QTest::newRow(name) << search << klass << test << int(order) << descending << rows;
    };
    add("nothing asked: the server's order", "", all, all, O::Server, false, allRows(9));
    add("spaces only", "   ", all, all, O::Server, false, allRows(9));
    add("student, any case", "ЁЛКИНА", all, all, O::Server, false, {0});
    add("е finds ё", "елкина", all, all, O::Server, false, {0});
    add("ё finds е", "пётр", all, all, O::Server, false, {1, 4, 5});
    add("part of a name", "иван", all, all, O::Server, false, {1, 4, 5});
    add("test", "дроби", all, all, O::Server, false, {0, 4, 5, 7, 8});
    add("class", "5а", all, all, O::Server, false, {0, 5, 6, 8});
    add("class or student", "0", all, all, O::Server, false, {4, 8});
    add("each word somewhere", "  иван   дроби ", all, all, O::Server, false, {4, 5});
    add("neither Latin nor Cyrillic", "MÜLLER", all, all, O::Server, false, {6});
    add("ë is not e", "zoe", all, all, O::Server, false, {});
    add("unreadable never match", "сидоров", all, all, O::Server, false, {});
    add("nor does their card's text", "запись", all, all, O::Server, false, {});
    add("a class", "", "5А", all, O::Server, false, {0, 5, 6, 8});
    add("a class and a search", "пётр", "5А", all, O::Server, false, {5});
    add("a test", "", all, u"Глаголы"_qs, O::Server, false, {1, 6});
    add("a class no record has", "", u"11В"_qs, all, O::Server, false, {});
    add("the text of «все» is a value", "", u"все"_qs, all, O::Server, false, {});
    // The Russian alphabet's order: digits, then Cyrillic, then Latin; ties (1 and 5, the same
    // name but for case and "ё") in the server's order both ways, unreadable last.
    add("student, А to Я", "", all, all, O::Student, false, {8, 7, 0, 1, 5, 4, 6, 2, 3});
    add("student, Я to А", "", all, all, O::Student, true, {6, 4, 1, 5, 0, 7, 8, 2, 3});
    // 5А before 10А: numbers by their value.
    add("class, up", "", all, all, O::Class, false, {0, 5, 6, 8, 1, 7, 4, 2, 3});
    add("class, down", "", all, all, O::Class, true, {4, 1, 7, 0, 5, 6, 8, 2, 3});
    add("test, А to Я", "", all, all, O::Test, false, {1, 6, 0, 4, 5, 7, 8, 2, 3});
    add("test, Я to А", "", all, all, O::Test, true, {8, 0, 4, 5, 7, 1, 6, 2, 3});
    // Row 5 has no grade: after every grade both ways, before the unreadable.
    add("grade, up", "", all, all, O::Grade, false, {4, 1, 8, 0, 6, 7, 5, 2, 3});
    add("grade, down", "", all, all, O::Grade, true, {7, 0, 6, 8, 1, 4, 5, 2, 3});
    add("a search in an order", "дроби", all, all, O::Student, false, {8, 7, 0, 5, 4});
}

void TestGrades::find()
{
    QFETCH(QString, search);
    QFETCH(QString, klass);
    QFETCH(QString, test);
    QFETCH(int, order);
    QFETCH(bool, descending);
    QFETCH(QList<int>, rows);
    const GradesIndex index(records());
    GradesQuery query;
    query.search = search;
    query.klass = klass.isNull() ? std::nullopt : std::optional(klass);
    query.test = test.isNull() ? std::nullopt : std::optional(test);
    query.order = GradesQuery::Order(order);
    query.descending = descending;
    QCOMPARE(toList(index.rows(query)), rows);
    QCOMPARE(query.isDefault(), rows == allRows(9) && query.order == GradesQuery::Order::Server);
}

void TestGrades::statistics()
{
    const GradesIndex index(records());
    QCOMPARE(index.classes(), (QStringList{u"5А"_qs, u"5Б"_qs, u"10А"_qs}));
    QCOMPARE(index.tests(),
             (QStringList{u"Глаголы"_qs, u"Дроби"_qs, u"Дроби, \"проценты\"\r\nи доли"_qs}));

    const GradesStatistics all = index.statistics(nullptr);
    QCOMPARE(all.all.results, 9);
    // 2, 3, 4, 5, others ("отл", "4,5" and the two unreadable records), and row 5 without a
    // grade, which is no 0.
    QCOMPARE(all.all.marks, (std::array<qsizetype, 6>{1, 0, 1, 2, 4, 1}));
    QCOMPARE(all.all.numbers, 5); // 5, 4, 2, 5, 4,5
    QCOMPARE(*all.all.mean(), 20.5 / 5);
    QCOMPARE(all.classes.size(), 3);
    QCOMPARE(all.classes[0].first, u"5А"_qs);
    QCOMPARE(all.classes[0].second.results, 4);
    QCOMPARE(*all.classes[0].second.mean(), 14.5 / 3);
    QCOMPARE(statisticsContent(all).summary,
             u"Результатов: 9 · средняя оценка: 4,10 · без оценки: 1"_qs);
    QCOMPARE(all.classes[2].first, u"10А"_qs);
    QCOMPARE(all.unreadable.results, 2);

    // Of the rows shown only; a class without one is left out.
    const GradeRows shown = index.rows({u"глаголы"_qs, {}, {}, {}, false});
    const GradesStatistics some = index.statistics(&shown);
    QCOMPARE(some.all.results, 2);
    QCOMPARE(some.all.marks, (std::array<qsizetype, 6>{0, 0, 1, 1, 0, 0}));
    QCOMPARE(some.classes.size(), 2);
    const StatisticsContent content = statisticsContent(some);
    QCOMPARE(content.summary, u"Результатов: 2 · средняя оценка: 4,50"_qs);
    QCOMPARE(content.bars, (std::array<qreal, 6>{0, 0, 1, 1, 0, 0}));
    QCOMPARE(content.columns.last(), u"без оценки"_qs);
    QCOMPARE(content.rows.first(),
             (QStringList{u"5А"_qs, "1", u"5,00"_qs, "0", "0", "0", "1", "0", "0"}));
    QCOMPARE(statisticsContent(std::nullopt).summary, u"Считаю…"_qs);
}

void TestGrades::meanWithoutOverflow_data()
{
    QTest::addColumn<QStringList>("grades");
    QTest::addColumn<double>("mean");
    QTest::addColumn<QString>("shown");
    const QString big = "17" + QString(307, u'0'); // 1.7e308, written out as a reply may
    QTest::newRow("two near the largest") << QStringList{big, big} << 1.7e308 << u"1,70E+308"_qs;
    QTest::newRow("the extremes and a grade")
        << QStringList{big, "-" + big, "6"} << 2.0 << u"2,00"_qs;
    QTest::newRow("grades, exactly") << QStringList{"3", "4"} << 3.5 << u"3,50"_qs;
}

// The sum of the grades never overflows, whatever they are.
void TestGrades::meanWithoutOverflow()
{
    QFETCH(QStringList, grades);
    QFETCH(double, mean);
    QFETCH(QString, shown);
    QJsonArray array;
    for (const QString &grade : grades)
        array.append(
            QJsonObject{{"user", "a"}, {"class", "5А"}, {"testName", "t"}, {"grade", grade}});
    const GradesIndex index(*parseRecordArray(QJsonDocument(array).toJson()));
    const GradesStatistics statistics = index.statistics(nullptr);
    QCOMPARE(statistics.all.numbers, grades.size());
    QCOMPARE(*statistics.all.mean(), mean);
    QCOMPARE(*statistics.classes.value(0).second.mean(), mean);
    QCOMPARE(statisticsContent(statistics).rows.value(0).value(2), shown);
}

// --- export --------------------------------------------------------------------------------

void TestGrades::csvRoundTrip_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QList<int>>("rows");
    QTest::newRow("all, the unreadable included") << fixture << allRows(9);
    QTest::newRow("some, in another order") << fixture << QList<int>{8, 7, 0, 5, 4};
    QTest::newRow("none") << fixture << QList<int>{};
    QTest::newRow("no grade, missing or null, is an empty cell; a grade of 0 is 0")
        << QByteArray(R"([{"user":"a","class":"5А","testName":"t","grade":null},)"
                      R"({"user":"b","class":"5А","testName":"t"},)"
                      R"({"user":"c","class":"5А","testName":"t","grade":"0"}])")
        << allRows(3);

    // A semicolon, a comma, a quote, CR or LF at every place of a value longer than the export
    // looks at in one step, in each column, and the same values without it.
    const char *const keys[] = {"user", "class", "testName", "grade"};
    QByteArray places = "[";
    int count = 0;
    for (const char *special : {";", ",", "\\\"", "\\r", "\\n", ""})
        for (int at = 0; at < 40; ++at)
            for (int column = 0; column < 4; ++column) {
                const QByteArray value = QByteArray(at, 'a') + special + QByteArray(39 - at, 'b');
                QByteArrayList members;
                for (int key = 0; key < 4; ++key)
                    members << '"' + QByteArray(keys[key]) + "\":\"" +
                                   (key == column ? value : QByteArray("x")) + '"';
                places += QByteArray(count++ ? "," : "") + '{' + members.join(',') + '}';
            }
    places += ']';
    QTest::newRow("special characters at every place") << places << allRows(count);
}

void TestGrades::csvRoundTrip()
{
    QFETCH(QByteArray, json);
    QFETCH(QList<int>, rows);
    const QString file = folder.filePath(QStringLiteral("оценки.csv"));
    QVERIFY(grades::save(shownOf(*parseRecordArray(json), rows), file, grades::Format::Csv));
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.endsWith("\r\n"));
    const QList<QStringList> parsed = parseCsv(QString::fromUtf8(bytes.sliced(3)));
    QCOMPARE(parsed.value(0), (QStringList{u"Ученик"_qs, u"Класс"_qs, u"Тест"_qs, u"Оценка"_qs}));
    // The import's reader takes its separator from the header, and reads the same rows.
    QCOMPARE(sheet::csvDelimiter(QString::fromUtf8(bytes.sliced(3))), u';');
    QList<QStringList> read;
    for (const sheet::Row &row : sheet::readCsv(QString::fromUtf8(bytes.sliced(3))))
        read << row.cells;
    QCOMPARE(read, parsed);
    QList<QStringList> expected = expectedRows(json, rows);
    for (QStringList &row : expected)
        for (QString &value : row)
            value = csvText(value);
    QCOMPARE(parsed.mid(1), expected);
}

void TestGrades::cellRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("csv"); // what a spreadsheet reads from the CSV file
    const auto add = [](const QString &value, const QString &csv) {
        QString name = value;
        name.replace(u'\t', u"\\t"_qs).replace(u'\r', u"\\r"_qs).replace(u'\x01', u"\\x01"_qs);
        QTest::newRow(qPrintable(name)) << value << csv;
    };
    // What a spreadsheet would run: in CSV after an apostrophe, which makes it text.
    for (const QString &formula :
         {u"=1+2"_qs, u"+1+2"_qs, u"-1+2"_qs, u"@SUM(A1:A9)"_qs, u"\t=1+2"_qs, u"\r=1+2"_qs,
          u"-"_qs, u"=HYPERLINK(\"http://example.com\";\"Иванов\")"_qs})
        add(formula, "'" + formula);
    // Plain numbers, and a formula's characters after the start, as they are.
    for (const QString &plain : {u"-5"_qs, u"+4"_qs, u"-4,5"_qs, u"4.5"_qs, u"a=1"_qs, u"5-1"_qs})
        add(plain, plain);
    // What XLSX reads as an escaped character ("_x0041_" is "A"), and a control character.
    for (const QString &text : {u"_x0041_"_qs, u"a_x0041_x0042_b"_qs, u"_x005F_"_qs, u"_x004g_"_qs,
                                u"_x0041"_qs, u"a\x01b"_qs})
        add(text, text);
}

// Each value in each column of a CSV and an XLSX file: XLSX keeps it as text (or a number, when
// it is a plain integer), never a formula; CSV as a spreadsheet reads it.
void TestGrades::cellRoundTrip()
{
    QFETCH(QString, value);
    QFETCH(QString, csv);
    const char *const keys[] = {"user", "class", "testName", "grade"};
    QJsonArray array;
    for (int column = 0; column < 4; ++column) {
        QJsonObject record;
        for (int key = 0; key < 4; ++key)
            record.insert(QLatin1StringView(keys[key]), key == column ? value : u"x"_qs);
        array.append(record);
    }
    const ShownGrades shown{*parseRecordArray(QJsonDocument(array).toJson()), nullptr};
    const QString csvFile = folder.filePath(QStringLiteral("cells.csv"));
    const QString xlsxFile = folder.filePath(QStringLiteral("cells.xlsx"));
    QVERIFY(grades::save(shown, csvFile, grades::Format::Csv));
    QVERIFY(grades::save(shown, xlsxFile, grades::Format::Xlsx));
    QFile written(csvFile);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(written.readAll().sliced(3)));
    const QByteArray xml = unzip(xlsxFile, QStringLiteral("xl/worksheets/sheet1.xml"));
    QVERIFY(!xml.contains("<f>") && !xml.contains("<f "));
    const Sheet sheet = readSheet(xml);
    QCOMPARE(rows.size(), 5);
    QCOMPARE(sheet.values.size(), 5);
    for (int column = 0; column < 4; ++column) {
        QCOMPARE(rows[column + 1][column], csv);
        QCOMPARE(sheet.values[column + 1][column], value);
        QCOMPARE(sheet.numbers[column + 1][column], isPlainInteger(value.toUtf8()));
        QCOMPARE(rows[column + 1][(column + 1) % 4], u"x"_qs);
    }
}

void TestGrades::xlsxReadBack_data()
{
    QTest::addColumn<int>("copies");
    QTest::newRow("the fixture") << 1;
    // The sheet is then packed, and read back to be checked, in many pieces.
    QTest::newRow("many rows") << 8000;
}

void TestGrades::xlsxReadBack()
{
    QFETCH(int, copies);
    const QByteArray json = repeated(copies);
    const QList<int> rows = allRows(9 * copies);
    const QString file = folder.filePath(QStringLiteral("оценки.xlsx"));
    QVERIFY(grades::save(shownOf(*parseRecordArray(json), rows), file, grades::Format::Xlsx));
    const Sheet sheet = readSheet(unzip(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    QCOMPARE(sheet.values.value(0),
             (QStringList{u"Ученик"_qs, u"Класс"_qs, u"Тест"_qs, u"Оценка"_qs}));
    const QByteArray styles = unzip(file, QStringLiteral("xl/styles.xml"));
    for (const int style : sheet.styles.value(0))
        QVERIFY(isBold(styles, style));
    QVERIFY(!isBold(styles, sheet.styles.value(1).value(0)));

    // The same values; the cells that are plain integers as numbers, the others as text. An
    // empty cell is not written at all.
    const QList<QStringList> expected = expectedRows(json, rows);
    QCOMPARE(sheet.values.size(), expected.size() + 1);
    for (qsizetype row = 0; row < expected.size(); ++row) {
        QStringList values = expected[row];
        while (!values.isEmpty() && values.last().isEmpty())
            values.removeLast();
        QCOMPARE(sheet.values[row + 1], values);
        for (qsizetype column = 0; column < values.size(); ++column) {
            const bool integer = isPlainInteger(values[column].toUtf8());
            QVERIFY2(sheet.numbers[row + 1][column] == integer, qPrintable(values[column]));
        }
    }
    QCOMPARE(sheet.values[9], (QStringList{"0", u"5А"_qs, expected[8][2], u"4,5"_qs}));
    QVERIFY(sheet.numbers[5][3]); // "2"

    // Readable by whoever may read any file saved there, as a CSV saved beside it is.
    const QString csv = folder.filePath(QStringLiteral("оценки.csv"));
    QVERIFY(grades::save(shownOf(*parseRecordArray(json), rows), csv, grades::Format::Csv));
    QCOMPARE(QFileInfo(file).permissions(), QFileInfo(csv).permissions());
    // Columns as wide as their longest value: the test's name is the longest.
    QCOMPARE(sheet.widths.size(), 4);
    QVERIFY(sheet.widths[2] >= expected[8][2].size() && sheet.widths[2] > sheet.widths[1]);
}

void TestGrades::xlsxSheets_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("blank");           // a row of empty values, which has no cells
    QTest::addColumn<QList<int>>("perSheet"); // rows under the header of each sheet
    // Sheets of 4 rows, the header included, stand for the 1,048,576 of a real one.
    QTest::newRow("none") << 0 << -1 << QList<int>{0};
    QTest::newRow("one sheet, full") << 3 << -1 << QList<int>{3};
    QTest::newRow("one row more") << 4 << -1 << QList<int>{3, 1};
    QTest::newRow("three sheets") << 8 << -1 << QList<int>{3, 3, 2};
    QTest::newRow("a blank row") << 4 << 1 << QList<int>{2, 1};
}

// Rows beyond what a sheet holds go on in the next sheet, under the header again.
void TestGrades::xlsxSheets()
{
    QFETCH(int, rows);
    QFETCH(int, blank);
    QFETCH(QList<int>, perSheet);
    const QString file = folder.filePath(QStringLiteral("sheets.xlsx"));
    QList<QByteArray> users;
    for (int row = 0; row < rows; ++row)
        users << "ученик " + QByteArray::number(row);
    QVERIFY(writeXlsx(
        file, grades::columnNames(), rows,
        [&](qsizetype row) {
            return row == blank ? CellRow{} : CellRow{users[row], "5А", "Дроби", "5"};
        },
        {}, 4));
    const QByteArray workbook = unzip(file, QStringLiteral("xl/workbook.xml"));
    int next = 0;
    for (int sheet = 0; sheet < perSheet.size(); ++sheet) {
        const QString name = sheet == 0 ? u"Оценки"_qs : u"Оценки %1"_qs.arg(sheet + 1);
        QVERIFY2(QString::fromUtf8(workbook).contains("name=\"" + name + "\""),
                 workbook.constData());
        const Sheet read = readSheet(unzip(file, u"xl/worksheets/sheet%1.xml"_qs.arg(sheet + 1)));
        QCOMPARE(read.values.size(), 1 + perSheet[sheet]);
        QCOMPARE(read.values[0], grades::columnNames());
        for (int row = 1; row < read.values.size(); ++row) {
            next += next == blank;
            QCOMPARE(read.values[row].value(0), QString::fromUtf8(users[next++]));
        }
        next += next == blank;
    }
    QCOMPARE(next, rows);
    QVERIFY(unzip(file, u"xl/worksheets/sheet%1.xml"_qs.arg(perSheet.size() + 1)).isEmpty());
}

void TestGrades::cancelLeavesNoFile_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("printer"); // a print to a file, as the print dialog sets one up
    QTest::newRow("csv") << int(grades::Format::Csv) << false;
    QTest::newRow("xlsx") << int(grades::Format::Xlsx) << false;
    QTest::newRow("pdf, part painted") << int(grades::Format::Pdf) << false;
    QTest::newRow("print to a file, part printed") << int(grades::Format::Pdf) << true;
}

// A save cancelled leaves no file: an older file of its name stays as it was, and nothing else
// is left beside it.
void TestGrades::cancelLeavesNoFile()
{
    QFETCH(int, format);
    QFETCH(bool, printer);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"оценки."_qs + QStringList{"csv", "xlsx", "pdf"}[format]);
    const auto printerTo = [&file] {
        auto printing = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printing->setOutputFileName(file);
        return printing;
    };
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    const ShownGrades shown{*parseRecordArray(repeated(300)), nullptr};
    const auto job = [&] {
        return printer ? std::make_unique<grades::PrintJob>(shown, QStringList(), printerTo())
                       : std::make_unique<grades::PrintJob>(shown, QStringList(), file);
    };
    if (grades::Format(format) == grades::Format::Pdf) {
        const auto cancelled = job();
        QSignalSpy finished(cancelled.get(), &grades::PrintJob::finished);
        cancelled->start();
        QTRY_VERIFY(cancelled->pagesPainted() > 0);
        QVERIFY(cancelled->pagesPainted() < cancelled->pageCount());
        cancelled->cancel();
        QCOMPARE(finished.size(), 1);
        QVERIFY(!finished[0][0].toBool());
        QVERIFY(cancelled->isCancelled());
    } else {
        grades::Progress progress;
        progress.cancelled = true;
        QVERIFY(!grades::save(shown, file, grades::Format(format), {}, &progress));
    }
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    old.close();
    const QStringList left{QFileInfo(file).fileName()};
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), left);

    // Not cancelled, a print replaces the file, and leaves nothing else beside it.
    if (printer) {
        const auto whole = job();
        QSignalSpy finished(whole.get(), &grades::PrintJob::finished);
        whole->start();
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 60000);
        QVERIFY(finished[0][0].toBool());
        QVERIFY(old.open(QIODevice::ReadOnly));
        QVERIFY(old.read(5) == "%PDF-");
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 left);
    }
}

void TestGrades::failedWriteLeavesNoFile_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("noFolder"); // else the disk is full half-way through
    for (const auto &[name, format] :
         {std::pair{"csv", grades::Format::Csv}, std::pair{"xlsx", grades::Format::Xlsx},
          std::pair{"pdf", grades::Format::Pdf}}) {
        QTest::addRow("%s, no such folder", name) << int(format) << true;
        QTest::addRow("%s, disk full", name) << int(format) << false;
    }
}

// A file that cannot be written whole is not written: an older file of its name stays as it
// was, and nothing else is left beside it.
void TestGrades::failedWriteLeavesNoFile()
{
    QFETCH(int, format);
    QFETCH(bool, noFolder);
    QTemporaryDir dir;
    const QString suffix = QStringList{"csv", "xlsx", "pdf"}[format];
    const QString file = dir.filePath((noFolder ? "нет/" : "") + u"оценки."_qs + suffix);
    if (!noFolder) {
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // Many rows, and files limited to far less than they take (SIGXFSZ would end the test).
    const RecordArray grades = *parseRecordArray(repeated(2000));
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    small.rlim_cur = 8192;
    if (!noFolder)
        setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = grades::save({grades, nullptr}, file, grades::Format(format));
    setrlimit(RLIMIT_FSIZE, &before);
    QVERIFY(!saved);
    if (noFolder) {
        QVERIFY(!QFileInfo::exists(file));
    } else {
        QFile old(file);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             noFolder ? QStringList() : QStringList{QFileInfo(file).fileName()});
}

// Every file the client writes, on a disk that is full: a small file goes to the disk only when
// its buffer is flushed, where Qt 6.4's QSaveFile::commit() does not look for the failure.
void TestGrades::fullDiskKeepsOldFile_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<Saver>("save");
    const QList<Question> questions{{u"wr"_qs,
                                     u"Столица России?"_qs,
                                     u"2"_qs,
                                     {},
                                     {u"москва"_qs},
                                     {},
                                     {},
                                     Question::Readable::Whole},
                                    {u"ch"_qs,
                                     u"2 + 2 = ?"_qs,
                                     u"1"_qs,
                                     {u"3"_qs, u"4"_qs},
                                     {u"4"_qs},
                                     {},
                                     {},
                                     Question::Readable::Whole}};
    for (const auto &[name, format] :
         {std::pair{"gift", bank::Format::Gift}, std::pair{"csv", bank::Format::Csv},
          std::pair{"xlsx", bank::Format::Xlsx}})
        QTest::addRow("questions, %s", name)
            << QString::fromLatin1(name) << Saver([questions, format](const QString &file) {
                   return bank::save(questions, file, format);
               });
    for (const auto &[name, format] :
         {std::pair{"csv", grades::Format::Csv}, std::pair{"xlsx", grades::Format::Xlsx},
          std::pair{"pdf", grades::Format::Pdf}})
        QTest::addRow("grades, %s", name)
            << QString::fromLatin1(name) << Saver([format](const QString &file) {
                   return grades::save({records(), nullptr}, file, format);
               });
    QTest::newRow("grades, pdf print job") << u"pdf"_qs << Saver([](const QString &file) {
        grades::PrintJob job({records(), nullptr}, QStringList(), file);
        QSignalSpy finished(&job, &grades::PrintJob::finished);
        job.start();
        return finished.wait(60000) && finished[0][0].toBool();
    });
    QTest::newRow("grades, print to a file") << u"pdf"_qs << Saver([](const QString &file) {
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFileName(file);
        grades::PrintJob job({records(), nullptr}, QStringList(), printer);
        QSignalSpy finished(&job, &grades::PrintJob::finished);
        job.start();
        return finished.wait(60000) && finished[0][0].toBool();
    });
}

// Each is told as not saved, and the file it would have replaced stays byte for byte.
void TestGrades::fullDiskKeepsOldFile()
{
    QFETCH(QString, suffix);
    QFETCH(Saver, save);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (mount("tmpfs", dir.path().toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("a small disk cannot be mounted here (the tests mount one when run as root)");
    const auto unmount = qScopeGuard([&dir] { umount(dir.path().toLocal8Bit().constData()); });
    const QString file = dir.filePath(u"файл."_qs + suffix);
    const QByteArray old = QByteArray("old content, ").repeated(100);
    {
        QFile earlier(file);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        QCOMPARE(earlier.write(old), old.size());
    }
    // The rest of the disk filled.
    const int filler =
        ::open(dir.filePath(u"filler"_qs).toLocal8Bit().constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(filler >= 0);
    const QByteArray block(4096, 'x');
    while (::write(filler, block.constData(), size_t(block.size())) > 0) {
    }
    ::close(filler);

    QVERIFY(!save(file));
    QFile earlier(file);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{u"filler"_qs, QFileInfo(file).fileName()}));
}

// --- the screen, by keyboard ---------------------------------------------------------------

void TestGrades::byKeyboard()
{
    HomePage *home = openReady();
    GradesWorkbench *workbench = home->workbench();
    GradesBar *bar = workbench->bar();
    CardList *list = home->gradesView()->list();
    QCOMPARE(list->rowCount(), 9);
    QCOMPARE(bar->countLabel()->text(), u"Показано 9 из 9"_qs);
    QCOMPARE(bar->classBox()->count(), 4); // «все» and three classes

    // Tab runs top to bottom: the bar's buttons, the search, the drop-downs, the list.
    QCOMPARE(QApplication::focusWidget(), list);
    const QList<QWidget *> order{
        home->leadingButton(), home->barButtons()[0], home->barButtons()[1], bar->searchField(),
        bar->classBox(),       bar->testBox(),        bar->orderBox(),       list};
    press(Qt::Key_Tab);
    for (QWidget *stop : order) {
        QCOMPARE(QApplication::focusWidget(), stop);
        press(Qt::Key_Tab);
    }

    // Ctrl+F; a search as it is typed; Escape empties it, and a second Escape goes on to the
    // page (the start screen has no way back, so it stays).
    press(Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), bar->searchField());
    type(u"ДРОБИ"_qs);
    QCOMPARE(studentsShown(list), (QStringList{u"Ёлкина Алёна"_qs, u"Петров Иван"_qs,
                                               u"Иванов Петр"_qs, u"Алёшин"_qs, "0"}));
    QCOMPARE(bar->countLabel()->text(), u"Показано 5 из 9"_qs);
    screenshot("grades-search");
    press(Qt::Key_Escape);
    QCOMPARE(bar->searchField()->text(), QString());
    QCOMPARE(list->rowCount(), 9);
    press(Qt::Key_Escape);
    QCOMPARE(QApplication::focusWidget(), bar->searchField());
    QCOMPARE(app_->depth(), 1);

    // A class by the arrow keys on its drop-down, then an order.
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), bar->classBox());
    press(Qt::Key_Down);
    QCOMPARE(bar->classBox()->currentText(), u"5А"_qs);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    press(Qt::Key_Down); // student, А to Я
    QCOMPARE(studentsShown(list),
             (QStringList{"0", u"Ёлкина Алёна"_qs, u"Иванов Петр"_qs, u"Zoë Müller"_qs}));
    // Return in the search goes to the list.
    press(Qt::Key_F, Qt::ControlModifier);
    press(Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), list);

    // Ctrl+I: the statistics of the rows shown, following them.
    press(Qt::Key_I, Qt::ControlModifier);
    QVERIFY(home->barButtons()[0]->isChecked());
    StatisticsView *panel = workbench->statisticsPanel();
    QVERIFY(panel && panel->isVisible());
    auto *chart = panel->findChild<QChartView *>();
    QVERIFY(chart);
    const auto bars = [chart] {
        const auto *series = static_cast<QBarSeries *>(chart->chart()->series().first());
        QList<qreal> values;
        for (int i = 0; i < series->barSets().first()->count(); ++i)
            values << series->barSets().first()->at(i);
        return values;
    };
    // 2, 3, 4, 5, others, and «без оценки»: row 5 has none, which counts in no mean.
    QCOMPARE(bars(), (QList<qreal>{0, 0, 0, 2, 1, 1}));
    QCOMPARE(panel->findChild<QTableWidget *>()->rowCount(), 1);
    QVERIFY(textsOf(panel).contains(u"Результатов: 4 · средняя оценка: 4,83 · без оценки: 1"_qs));
    screenshot("grades-statistics");
    press(Qt::Key_F, Qt::ControlModifier);
    type(u"ёлк"_qs);
    QCOMPARE(bars(), (QList<qreal>{0, 0, 0, 1, 0, 0}));
    // With no counts or few, the axis is labelled at whole numbers only, no "0" twice.
    type(u"ж"_qs);
    QCOMPARE(bars(), (QList<qreal>{0, 0, 0, 0, 0, 0}));
    const auto *counts = static_cast<QValueAxis *>(chart->chart()->axes(Qt::Vertical).first());
    QVERIFY(counts->tickType() == QValueAxis::TicksDynamic
                ? counts->tickInterval() >= 1
                : (counts->max() - counts->min()) / (counts->tickCount() - 1) >= 1);
    press(Qt::Key_Backspace);
    QCOMPARE(bars(), (QList<qreal>{0, 0, 0, 1, 0, 0}));
    app_->resize(app_->minimumSizeHint().expandedTo(minimumWindowSize(app_->font())));
    QTest::qWait(50);
    screenshot("grades-statistics-smallest");
    app_->resize(960, 720);
    press(Qt::Key_I, Qt::ControlModifier);
    QVERIFY(panel->isHidden());

    // Ctrl+E: a save dialog with the file name focused; Return saves what is shown.
    const QString workingDirectory = QDir::currentPath();
    QDir::setCurrent(QStringLiteral("/"));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(workingDirectory); });
    press(Qt::Key_E, Qt::ControlModifier);
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = workbench->findChild<QFileDialog *>()) && dialog->isVisible());
    QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()) &&
                dialog->isAncestorOf(QApplication::focusWidget()));
    // In the Documents folder, or home without one; never the working directory ("/" here).
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QCOMPARE(dialog->directory().absolutePath(),
             QFileInfo(documents).isDir() ? documents : QDir::homePath());
    const QString file = folder.filePath(QStringLiteral("5a.csv"));
    QSignalSpy saved(workbench, &GradesWorkbench::saved);
    static_cast<QLineEdit *>(QApplication::focusWidget())->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), file);
    press(Qt::Key_Return);
    QTRY_COMPARE(saved.size(), 1);
    // (A window manager gives the window back its activation; the offscreen platform leaves it
    // to the test.)
    app_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(app_.get()));
    QCOMPARE(QApplication::focusWidget(), bar->searchField()); // where it was
    QCOMPARE(saved[0][0].toString(), file);
    QCOMPARE(app_->noticeText(), u"Сохранено: 5a.csv"_qs);
    QFile csv(file);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QCOMPARE(parseCsv(QString::fromUtf8(csv.readAll().sliced(3))).mid(1),
             expectedRows(fixture, {0}));

    // Ctrl+P: the print dialog; Escape closes it and nothing else.
    press(Qt::Key_P, Qt::ControlModifier);
    QPrintDialog *print = nullptr;
    QTRY_VERIFY((print = workbench->findChild<QPrintDialog *>()) && print->isVisible());
    print->activateWindow();
    QTRY_VERIFY(QApplication::activeWindow() == print);
    press(Qt::Key_Escape);
    QTRY_VERIFY(!workbench->findChild<QPrintDialog *>());
    QCOMPARE(bar->searchField()->text(), u"ёлк"_qs);

    // What the printer gets, as a PDF of the same rows (saved for a look when asked).
    const QString shots = qEnvironmentVariable("TESTADMIN_SCREENSHOTS");
    const QString pdf = shots.isEmpty() ? folder.filePath(QStringLiteral("page.pdf"))
                                        : shots + QStringLiteral("/grades-print.pdf");
    bar->searchField()->clear();
    workbench->saveShown(pdf);
    QTRY_COMPARE(saved.size(), 2);
    QVERIFY(saved[1][1].toBool());
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(20000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString &shown : {u"Оценки по тестам"_qs, u"Показано 4 из 9"_qs, u"Ученик"_qs,
                                 u"Zoë Müller"_qs, u"Ёлкина Алёна"_qs, u"Страница 1 из 1"_qs})
        QVERIFY2(printed.contains(shown), qPrintable(shown + "\n" + printed));
    QVERIFY(printed.indexOf(u"Ёлкина Алёна"_qs) < printed.indexOf(u"Zoë Müller"_qs));
}

// A save that takes a while tells its progress and can be cancelled, leaving no file; the
// window answers all the while.
void TestGrades::longSaveShowsProgress()
{
    reply = repeated(2000);
    HomePage *home = openReady();
    GradesWorkbench *workbench = home->workbench();
    const int delay = std::exchange(ProgressNotice::delayMs, 0);
    const auto restore = qScopeGuard([delay] { ProgressNotice::delayMs = delay; });
    QSignalSpy saved(workbench, &GradesWorkbench::saved);
    const QString pdf = folder.filePath(QStringLiteral("long.pdf"));
    const auto cancelButton = [this]() -> QPushButton * {
        for (QWidget *button : app_->noticeButtons())
            if (static_cast<QPushButton *>(button)->text() == u"Отменить"_qs)
                return static_cast<QPushButton *>(button);
        return nullptr;
    };

    workbench->saveShown(pdf);
    static const QRegularExpression pages(
        u"^Сохраняю long\\.pdf… [1-9][0-9 ]* из [1-9][0-9]{2} страниц$"_qs);
    QTRY_VERIFY2(app_->noticeText().contains(pages), qPrintable(app_->noticeText()));
    // The window answers: a search typed now is found at once.
    home->workbench()->bar()->searchField()->setFocus();
    type(u"ёлк"_qs);
    QCOMPARE(home->gradesView()->list()->rowCount(), 2000);
    screenshot("grades-pdf-progress");
    QVERIFY(saved.isEmpty());
    QPushButton *cancel = cancelButton();
    QVERIFY(cancel);
    cancel->click();
    QTRY_COMPARE(saved.size(), 1);
    QVERIFY(!saved[0][1].toBool());
    QCOMPARE(app_->noticeText(), u"Сохранение отменено: long.pdf"_qs);
    QVERIFY(!cancelButton());
    QCOMPARE(QDir(folder.path()).entryList({"*long.pdf*"}, QDir::Files | QDir::Hidden),
             QStringList());

    // Left to go on, each kind ends in its file, and the progress goes with it.
    home->workbench()->bar()->searchField()->clear();
    for (const QString &name : {u"long.pdf"_qs, u"long.xlsx"_qs, u"long.csv"_qs}) {
        workbench->saveShown(folder.filePath(name));
        QTRY_VERIFY_WITH_TIMEOUT(saved.size() == 1 + (name == u"long.pdf"_qs    ? 1
                                                      : name == u"long.xlsx"_qs ? 2
                                                                                : 3),
                                 60000);
        QVERIFY(saved.last()[1].toBool());
        QCOMPARE(app_->noticeText(), u"Сохранено: "_qs + name);
        QVERIFY(!cancelButton());
    }
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    static const QRegularExpression last(QStringLiteral("Страница ([1-9][0-9]{2}) из \\1"));
    QVERIFY(QString::fromUtf8(text.readAllStandardOutput()).contains(last));
}

// With a class of 5 MiB, the statistics table's class ends in "…" and its numbers stay in view.
void TestGrades::statisticsOfLongClass()
{
    reply = R"([{"user":"a","class":")" + QString(5 << 19, u'Ж').toUtf8() +
            R"(","testName":"t","grade":"5"},{"user":"b","class":"5А","testName":"t"}])";
    HomePage *home = openReady();
    press(Qt::Key_I, Qt::ControlModifier);
    StatisticsView *panel = home->workbench()->statisticsPanel();
    QVERIFY(panel && panel->isVisible());
    auto *table = panel->findChild<QTableWidget *>();
    QCOMPARE(table->rowCount(), 2);
    QTest::qWait(50);
    QHeaderView *header = table->horizontalHeader();
    const int columns = table->columnCount();
    QCOMPARE(columns, 9);
    QVERIFY(header->sectionSize(0) < panel->width() / 4);
    QVERIFY2(header->sectionViewportPosition(columns - 1) + header->sectionSize(columns - 1) <=
                 table->viewport()->width(),
             qPrintable(QString::number(header->sectionViewportPosition(columns - 1))));
    QVERIFY(table->geometry().right() <= panel->contentsRect().right());
    QVERIFY(textsOf(panel).contains(u"Результатов: 2 · средняя оценка: 5,00 · без оценки: 1"_qs));
    screenshot("grades-statistics-long-class");
}

// F5 and the reload button fetch the grades again and keep the search, the filters, the order
// and the place in the list.
void TestGrades::reloadKeepsWhatIsAsked()
{
    reply = repeated(300);
    HomePage *home = openReady();
    GradesWorkbench *workbench = home->workbench();
    GradesBar *bar = workbench->bar();
    CardList *list = home->gradesView()->list();
    bar->searchField()->setText(u"дроби"_qs);
    bar->classBox()->setCurrentIndex(bar->classBox()->findText(u"5А"_qs));
    bar->orderBox()->setCurrentIndex(2); // student, Я to А
    QCOMPARE(list->rowCount(), 900);
    list->setFocus();
    list->setCurrentIndex(list->model()->index(250, 0));
    const int scroll = list->verticalScrollBar()->value();
    QVERIFY(scroll > 0);
    const GradesQuery asked = bar->query();

    for (const bool byButton : {false, true}) {
        QSignalSpy ready(workbench, &GradesWorkbench::ready);
        if (byButton)
            home->barButtons()[1]->click();
        else
            press(Qt::Key_F5);
        QTRY_COMPARE(ready.size(), 1);
        QCOMPARE(bar->query(), asked);
        QCOMPARE(list->rowCount(), 900);
        QCOMPARE(list->currentIndex().row(), 250);
        QCOMPARE(list->verticalScrollBar()->value(), scroll);
        QCOMPARE(QApplication::focusWidget(), list);
    }
    QCOMPARE(f.server->requests().size(), 3);
}

QTEST_MAIN(TestGrades)
#include "tst_grades.moc"

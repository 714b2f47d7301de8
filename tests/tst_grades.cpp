// The grades workbench: finding, filtering and ordering the grade records, their statistics,
// their export and print, and the keys that reach all of it, against a small fixture of Russian
// names with "ё", unreadable records and ties.
// With TESTADMIN_SCREENSHOTS=<folder> set, the bar, the statistics and a printed page (as a PDF)
// are also saved there.
#include "client_fixture.h"
#include "core/reply_reader.h"
#include "screen_helpers.h"
#include "screens/grades_bar.h"
#include "screens/grades_export.h"
#include "screens/grades_index.h"
#include "screens/grades_stats.h"
#include "screens/grades_workbench.h"
#include "screens/statistics_panel.h"
#include "screens/xlsx_writer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPrintDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <QXmlStreamReader>
#include <csignal>
#include <sys/resource.h>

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

// The rows as the screen shows them, read with Qt's own JSON parser: a missing or null member
// is "0", a number is its text, and a record with any other member that is not text shows as
// unreadable.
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
            row << (value.isString()   ? value.toString()
                    : value.isDouble() ? QString::number(value.toDouble())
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
        } else if (c == u',') {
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
    void csvRoundTrip_data();
    void csvRoundTrip();
    void xlsxReadBack_data();
    void xlsxReadBack();
    void failedWriteLeavesNoFile_data();
    void failedWriteLeavesNoFile();

    void byKeyboard();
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
    // Latin before Cyrillic, ties (1 and 5) in the server's order both ways, unreadable last.
    add("student, А to Я", "", all, all, O::Student, false, {8, 6, 7, 0, 1, 5, 4, 2, 3});
    add("student, Я to А", "", all, all, O::Student, true, {4, 1, 5, 0, 7, 6, 8, 2, 3});
    // 5А before 10А: numbers by their value.
    add("class, up", "", all, all, O::Class, false, {0, 5, 6, 8, 1, 7, 4, 2, 3});
    add("class, down", "", all, all, O::Class, true, {4, 1, 7, 0, 5, 6, 8, 2, 3});
    add("test, А to Я", "", all, all, O::Test, false, {1, 6, 0, 4, 5, 7, 8, 2, 3});
    add("test, Я to А", "", all, all, O::Test, true, {8, 0, 4, 5, 7, 1, 6, 2, 3});
    add("grade, up", "", all, all, O::Grade, false, {5, 4, 1, 8, 0, 6, 7, 2, 3});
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
    // 2, 3, 4, 5, others: "0", "отл", "4,5" and the two unreadable records.
    QCOMPARE(all.all.marks, (std::array<qsizetype, 5>{1, 0, 1, 2, 5}));
    QCOMPARE(all.all.numbers, 6); // 5, 4, 2, 0, 5, 4,5
    QCOMPARE(*all.all.mean(), 20.5 / 6);
    QCOMPARE(all.classes.size(), 3);
    QCOMPARE(all.classes[0].first, u"5А"_qs);
    QCOMPARE(all.classes[0].second.results, 4);
    QCOMPARE(*all.classes[0].second.mean(), 14.5 / 4);
    QCOMPARE(all.classes[2].first, u"10А"_qs);
    QCOMPARE(all.unreadable.results, 2);

    // Of the rows shown only; a class without one is left out.
    const GradeRows shown = index.rows({u"глаголы"_qs, {}, {}, {}, false});
    const GradesStatistics some = index.statistics(&shown);
    QCOMPARE(some.all.results, 2);
    QCOMPARE(some.all.marks, (std::array<qsizetype, 5>{0, 0, 1, 1, 0}));
    QCOMPARE(some.classes.size(), 2);
    const StatisticsContent content = statisticsContent(some);
    QCOMPARE(content.summary, u"Результатов: 2 · средняя оценка: 4,50"_qs);
    QCOMPARE(content.bars, (std::array<qreal, 5>{0, 0, 1, 1, 0}));
    QCOMPARE(content.rows.first(),
             (QStringList{u"5А"_qs, "1", u"5,00"_qs, "0", "0", "0", "1", "0"}));
    QCOMPARE(statisticsContent(std::nullopt).summary, u"Считаю…"_qs);
}

// --- export --------------------------------------------------------------------------------

void TestGrades::csvRoundTrip_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QList<int>>("rows");
    QTest::newRow("all, the unreadable included") << fixture << allRows(9);
    QTest::newRow("some, in another order") << fixture << QList<int>{8, 7, 0, 5, 4};
    QTest::newRow("none") << fixture << QList<int>{};

    // A comma, a quote, CR or LF at every place of a value longer than the export looks at in
    // one step, in each column, and the same values without it.
    const char *const keys[] = {"user", "class", "testName", "grade"};
    QByteArray places = "[";
    int count = 0;
    for (const char *special : {",", "\\\"", "\\r", "\\n", ""})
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
    QCOMPARE(parsed.mid(1), expectedRows(json, rows));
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
             (QStringList{"0", u"Zoë Müller"_qs, u"Ёлкина Алёна"_qs, u"Иванов Петр"_qs}));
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
        for (int i = 0; i < 5; ++i)
            values << series->barSets().first()->at(i);
        return values;
    };
    QCOMPARE(bars(), (QList<qreal>{0, 0, 0, 2, 2}));
    QCOMPARE(panel->findChild<QTableWidget *>()->rowCount(), 1);
    QVERIFY(textsOf(panel).contains(u"Результатов: 4 · средняя оценка: 3,63"_qs));
    screenshot("grades-statistics");
    press(Qt::Key_F, Qt::ControlModifier);
    type(u"ёлк"_qs);
    QCOMPARE(bars(), (QList<qreal>{0, 0, 0, 1, 0}));
    // With no counts or few, the axis is labelled at whole numbers only, no "0" twice.
    type(u"ж"_qs);
    QCOMPARE(bars(), (QList<qreal>{0, 0, 0, 0, 0}));
    const auto *counts = static_cast<QValueAxis *>(chart->chart()->axes(Qt::Vertical).first());
    QVERIFY(counts->tickType() == QValueAxis::TicksDynamic
                ? counts->tickInterval() >= 1
                : (counts->max() - counts->min()) / (counts->tickCount() - 1) >= 1);
    press(Qt::Key_Backspace);
    QCOMPARE(bars(), (QList<qreal>{0, 0, 0, 1, 0}));
    app_->resize(app_->minimumSizeHint().expandedTo(minimumWindowSize(app_->font())));
    QTest::qWait(50);
    screenshot("grades-statistics-smallest");
    app_->resize(960, 720);
    press(Qt::Key_I, Qt::ControlModifier);
    QVERIFY(panel->isHidden());

    // Ctrl+E: a save dialog with the file name focused; Return saves what is shown.
    press(Qt::Key_E, Qt::ControlModifier);
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = workbench->findChild<QFileDialog *>()) && dialog->isVisible());
    QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()) &&
                dialog->isAncestorOf(QApplication::focusWidget()));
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
    QCOMPARE(saved.size(), 2);
    QVERIFY(saved[1][1].toBool());
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(20000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString &shown : {u"Оценки по тестам"_qs, u"Показано 4 из 9"_qs, u"Ученик"_qs,
                                 u"Zoë Müller"_qs, u"Ёлкина Алёна"_qs, u"Страница 1 из 1"_qs})
        QVERIFY2(printed.contains(shown), qPrintable(shown + "\n" + printed));
    QVERIFY(printed.indexOf(u"Zoë Müller"_qs) < printed.indexOf(u"Ёлкина Алёна"_qs));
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

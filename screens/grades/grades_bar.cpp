#include "screens/grades/grades_bar.h"

#include "kit/announce.h"
#include "screens/widgets.h"

#include <QAction>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTimer>
#include <QToolButton>

const QString GradesBar::all = QStringLiteral("все");

void ElidingComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = elideLine(cardValue(option.currentText), fontMetrics(), field.width() - 2);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool SearchField::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
            key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z &&
            !key->matches(QKeySequence::SelectAll) && !key->matches(QKeySequence::Copy) &&
            !key->matches(QKeySequence::Cut) && !key->matches(QKeySequence::Paste) &&
            !key->matches(QKeySequence::Undo) && !key->matches(QKeySequence::Redo)) {
            event->ignore(); // the page's shortcut, if it has one
            return true;
        }
    }
    return QLineEdit::event(event);
}

void SearchField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (text().isEmpty())
            event->ignore(); // on to the page
        else
            clear();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

namespace {

// The orders offered, as item data: the order, and whether it runs from the end.
struct OrderItem
{
    const char16_t *text;
    GradesQuery::Order order;
    bool descending;
};

constexpr OrderItem orderItems[] = {
    {u"как на сервере", GradesQuery::Order::Server, false},
    {u"ученик, А→Я", GradesQuery::Order::Student, false},
    {u"ученик, Я→А", GradesQuery::Order::Student, true},
    {u"класс, по возрастанию", GradesQuery::Order::Class, false},
    {u"класс, по убыванию", GradesQuery::Order::Class, true},
    {u"тест, А→Я", GradesQuery::Order::Test, false},
    {u"тест, Я→А", GradesQuery::Order::Test, true},
    {u"оценка, по возрастанию", GradesQuery::Order::Grade, false},
    {u"оценка, по убыванию", GradesQuery::Order::Grade, true},
};

ElidingComboBox *comboBox(const QString &name, QWidget *parent)
{
    auto *box = new ElidingComboBox(parent);
    box->setAccessibleName(name);
    // A long test name neither widens the window nor is cut without "…".
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(4);
    return box;
}

QLabel *label(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// The value chosen in `box`: nullopt for "все".
std::optional<QString> chosen(const QComboBox *box)
{
    const QVariant value = box->currentData();
    return value.isValid() ? std::optional(value.toString()) : std::nullopt;
}

void fill(QComboBox *box, QStringList values)
{
    const std::optional<QString> keep = chosen(box);
    if (keep && !values.contains(*keep))
        values.prepend(*keep);
    const QSignalBlocker blocker(box);
    box->clear();
    box->addItem(GradesBar::all);
    for (const QString &value : values)
        box->addItem(cardValue(value), value);
    box->setCurrentIndex(keep ? box->findData(*keep) : 0);
}

} // namespace

GradesBar::GradesBar(QWidget *parent)
    : QWidget(parent), search_(new SearchField(this)),
      class_(comboBox(QStringLiteral("Класс"), this)),
      test_(comboBox(QStringLiteral("Тест"), this)),
      order_(comboBox(QStringLiteral("Порядок"), this)), count_(new QLabel(this)),
      countSettled_(new QTimer(this))
{
    search_->setAccessibleName(QStringLiteral("Поиск"));
    search_->setPlaceholderText(QStringLiteral("Поиск: ученик, класс или тест (Ctrl+F)"));
    search_->setClearButtonEnabled(true);
    // The field's clear button, made with the action it shows, named like every other button.
    const QString clear = QStringLiteral("Очистить поиск");
    for (QAction *action : search_->findChildren<QAction *>(Qt::FindDirectChildrenOnly)) {
        action->setText(clear);
        action->setToolTip(clear);
    }
    for (QToolButton *button : search_->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        button->setAccessibleName(clear);
    class_->addItem(all);
    test_->addItem(all);
    for (const OrderItem &item : orderItems)
        order_->addItem(QString::fromUtf16(item.text), int(item.order) * 2 + item.descending);
    class_->setMinimumContentsLength(3);
    count_->setTextFormat(Qt::PlainText);
    countSettled_->setSingleShot(true);
    countSettled_->setInterval(countSettleMs);
    connect(countSettled_, &QTimer::timeout, this, [this] {
        if (count_->text() != countTold_)
            announce(count_, countTold_ = count_->text());
    });

    // The search and the count; under them the class, the test and the order.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(12, 8, 12, 4);
    grid->setHorizontalSpacing(6);
    grid->addWidget(search_, 0, 0, 1, 5);
    grid->addWidget(count_, 0, 5, 1, 1, Qt::AlignRight);
    grid->addWidget(label(QStringLiteral("Класс"), class_, this), 1, 0);
    grid->addWidget(class_, 1, 1);
    grid->addWidget(label(QStringLiteral("Тест"), test_, this), 1, 2);
    grid->addWidget(test_, 1, 3);
    grid->addWidget(label(QStringLiteral("Порядок"), order_, this), 1, 4, Qt::AlignRight);
    grid->addWidget(order_, 1, 5);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 3);
    grid->setColumnStretch(5, 2);

    connect(search_, &QLineEdit::textChanged, this, &GradesBar::queryChanged);
    for (QComboBox *box : {static_cast<QComboBox *>(class_), static_cast<QComboBox *>(test_),
                           static_cast<QComboBox *>(order_)})
        connect(box, &QComboBox::currentIndexChanged, this, &GradesBar::queryChanged);
}

GradesQuery GradesBar::query() const
{
    GradesQuery query;
    query.search = search_->text();
    query.klass = chosen(class_);
    query.test = chosen(test_);
    const int order = order_->currentData().toInt();
    query.order = GradesQuery::Order(order / 2);
    query.descending = order % 2;
    return query;
}

void GradesBar::setChoices(const QStringList &classes, const QStringList &tests)
{
    fill(class_, classes);
    fill(test_, tests);
}

void GradesBar::setCount(qsizetype shown, qsizetype total)
{
    const QLocale russian(QLocale::Russian);
    count_->setText(
        QStringLiteral("Показано %1 из %2")
            .arg(russian.toString(qlonglong(shown)), russian.toString(qlonglong(total))));
    if (countTold_.isNull())
        countTold_ = count_->text(); // shown with the records; the list says them
    else
        countSettled_->start(countSettleMs);
}

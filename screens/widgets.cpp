#include "screens/widgets.h"

#include "core/helper.h"
#include "core/shell.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace {

// The rounded panel every card is drawn on, sized from the window at the moment it is built.
class CardFrame : public QFrame
{
public:
    CardFrame(const QWidget *context, std::function<void()> onTap = {}) : onTap_(std::move(onTap))
    {
        setObjectName(QStringLiteral("card"));
        setFixedSize(qRound(getWidth(context, 0.8)), qRound(getHeight(context)));
        if (onTap_)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    // Painted rather than styled: a card is built whenever a row comes into view, and a style
    // sheet would be parsed and applied for each one.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(cards::colour);
        painter.drawRoundedRect(rect(), cards::radius, cards::radius);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (onTap_ && event->button() == Qt::LeftButton &&
            rect().contains(event->position().toPoint()))
            onTap_();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> onTap_;
};

QLabel *text(const QString &value, QWidget *parent)
{
    auto *label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    QPalette black = label->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(black);
    return label;
}

// A column of lines; the lines wrap inside the column and are cut at the card's edge.
QWidget *column(const QStringList &lines, QWidget *parent, bool wrap = false)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addStretch();
    for (const QString &line : lines) {
        QLabel *label = text(line, box);
        label->setWordWrap(wrap);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(label);
    }
    layout->addStretch();
    return box;
}

QHBoxLayout *row(QWidget *card, int paddingY)
{
    auto *layout = new QHBoxLayout(card);
    layout->setContentsMargins(cards::padding, paddingY, cards::padding, paddingY);
    layout->setSpacing(0);
    return layout;
}

} // namespace

QString listText(const QStringList &items)
{
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QWidget *gradeCard(const QString &klass, const QWidget *context, const QString &grade,
                   const QString &testName, const QString &user)
{
    auto *card = new CardFrame(context);
    QHBoxLayout *layout = row(card, cards::padding);
    layout->addWidget(column({user, QStringLiteral("Тест: ") + testName}, card), 1);
    layout->addWidget(text(QStringLiteral("Оценка: ") + grade, card), 0, Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(text(QStringLiteral("Класс ") + klass, card), 0, Qt::AlignRight);
    return card;
}

QWidget *testCard(const QString &author, const QString &klass, const QWidget *context,
                  std::function<void()> onTap, const QString &testName)
{
    auto *card = new CardFrame(context, std::move(onTap));
    QHBoxLayout *layout = row(card, cards::padding);
    layout->addWidget(
        column({QStringLiteral("Тест: ") + testName, QStringLiteral("Автор: ") + author}, card), 1);
    layout->addWidget(text(QStringLiteral("Класс ") + klass, card), 0, Qt::AlignRight);
    return card;
}

QWidget *questionCard(const QStringList &answers, const QStringList &comparable,
                      const QStringList &comparableTo, const QWidget *context,
                      const QStringList &correctAnswer, std::function<void()> onDelete,
                      const QString &question, const QString &score, const QString &type)
{
    auto *card = new CardFrame(context);
    QHBoxLayout *layout = row(card, cards::questionPaddingY);

    QStringList questionLines{question};
    QStringList details;
    if (type == QLatin1StringView("wr") || type == QLatin1StringView("ch")) {
        questionLines << (type == QLatin1StringView("wr")
                              ? QStringLiteral("Тип: произвольный ответ")
                              : QStringLiteral("Тип: выбрать ответ"));
        details << QStringLiteral("Варианты: ") + listText(answers)
                << QStringLiteral("Верный ответ: ") + listText(correctAnswer);
    } else if (type == QLatin1StringView("co")) {
        questionLines << QStringLiteral("Тип: сопоставление");
        details << QStringLiteral("Сопоставимое: ") + listText(comparable)
                << QStringLiteral("Сопоставляемое: ") + listText(comparableTo)
                << QStringLiteral("Верная последовательность: ") + listText(correctAnswer);
    }
    QWidget *questionArea = column(questionLines, card, true);
    questionArea->setObjectName(QStringLiteral("questionArea"));
    QWidget *detailsArea = column(details, card, true);
    detailsArea->setObjectName(QStringLiteral("detailsArea"));
    for (QWidget *area : {questionArea, detailsArea})
        area->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *scoreArea = new QWidget(card);
    scoreArea->setObjectName(QStringLiteral("scoreArea"));
    scoreArea->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *scoreLayout = new QHBoxLayout(scoreArea);
    scoreLayout->setContentsMargins(0, 0, 0, 0);
    scoreLayout->setSpacing(2);
    scoreLayout->addStretch();
    scoreLayout->addWidget(text(QStringLiteral("Балл: ") + score, scoreArea));
    auto *remove = new QToolButton(scoreArea);
    remove->setObjectName(QStringLiteral("delete"));
    remove->setIcon(icons::remove());
    remove->setIconSize(QSize(22, 22));
    remove->setAutoRaise(true);
    remove->setToolTip(QStringLiteral("Удалить"));
    remove->setAccessibleName(QStringLiteral("Удалить"));
    QObject::connect(remove, &QToolButton::clicked, card, std::move(onDelete));
    scoreLayout->addWidget(remove);

    layout->addWidget(questionArea, 4);
    layout->addSpacing(qRound(getWidth(context, 0.03)));
    layout->addWidget(detailsArea, 4);
    layout->addWidget(scoreArea, 1);
    return card;
}

QWidget *invalidCard(const QWidget *context)
{
    auto *card = new CardFrame(context);
    row(card, cards::padding)->addWidget(text(QStringLiteral("Запись не читается"), card));
    return card;
}

// --- CardList ------------------------------------------------------------------------------

CardList::CardList(QWidget *parent)
    : QWidget(parent), area_(new QAbstractScrollArea(this)), viewport_(area_->viewport())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area_);
    area_->setFrameShape(QFrame::NoFrame);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport_->installEventFilter(this);
    connect(area_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { layoutRows(false); });
}

void CardList::setRows(int count, Builder build)
{
    count_ = count;
    build_ = std::move(build);
    layoutRows(true);
}

QWidget *CardList::cardAt(int row) const
{
    const auto it = live_.find(row);
    return it == live_.end() ? nullptr : it->second;
}

int CardList::rowHeight() const
{
    return qRound(getHeight(this)) + 2 * cards::margin;
}

bool CardList::eventFilter(QObject *watched, QEvent *event)
{
    // The view follows the window, and cards are sized from the window: build them again.
    if (watched == viewport_ && event->type() == QEvent::Resize)
        layoutRows(true);
    return QWidget::eventFilter(watched, event);
}

void CardList::layoutRows(bool rebuild)
{
    if (rebuild) {
        for (auto &[row, card] : live_)
            delete card;
        live_.clear();
    }
    const int height = rowHeight();
    const int viewHeight = viewport_->height();
    QScrollBar *bar = area_->verticalScrollBar();
    const qint64 total = qint64(count_) * height;
    bar->blockSignals(true);
    bar->setRange(0,
                  int(std::clamp<qint64>(total - viewHeight, 0, std::numeric_limits<int>::max())));
    bar->setPageStep(viewHeight);
    bar->setSingleStep(qMax(1, height / 3));
    bar->blockSignals(false);
    const int top = bar->value();

    const int first = qMax(0, top / qMax(1, height) - extraRows);
    const int last = qMin(count_ - 1, (top + viewHeight) / qMax(1, height) + extraRows);
    for (auto it = live_.begin(); it != live_.end();) {
        if (it->first < first || it->first > last) {
            delete it->second;
            it = live_.erase(it);
        } else {
            ++it;
        }
    }
    for (int row = first; row <= last; ++row) {
        QWidget *&card = live_[row];
        if (!card) {
            card = build_(row);
            card->setParent(viewport_);
            card->show();
        }
        card->move((viewport_->width() - card->width()) / 2,
                   int(qint64(row) * height - top) + cards::margin);
    }
}

// --- LoadingList ---------------------------------------------------------------------------

LoadingList::LoadingList(const QString &loadingText, QWidget *parent)
    : QWidget(parent), loading_(text(loadingText, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    loading_->setAlignment(Qt::AlignCenter);
    layout->addWidget(loading_);
}

CardList *LoadingList::list() const
{
    // Made when first needed: a screen that is loading shows only its text.
    if (!list_) {
        list_ = new CardList(const_cast<LoadingList *>(this));
        list_->hide();
        layout()->addWidget(list_);
    }
    return list_;
}

void LoadingList::showRows(int count, CardList::Builder build)
{
    loading_->hide();
    list()->show();
    list_->setRows(count, std::move(build));
}

bool LoadingList::isLoading() const
{
    return !loading_->isHidden();
}

QString LoadingList::loadingText() const
{
    return isLoading() ? loading_->text() : QString();
}

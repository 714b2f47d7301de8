#include "screens/widgets.h"

#include "core/helper.h"
#include "core/reply/records.h"
#include "kit/focus_ring.h"
#include "kit/icons.h"
#include "kit/my_app.h"
#include "kit/text_button.h"

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

// --- texts ---------------------------------------------------------------------------------

QString listText(const QStringList &items)
{
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString cardValue(const QString &value)
{
    const bool cut = value.size() > cards::maxValueChars;
    qsizetype length = cut ? cards::maxValueChars : value.size();
    if (cut && value.at(length - 1).isHighSurrogate())
        --length;
    QString text = value.first(length);
    for (QChar &c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    if (cut)
        text += ellipsis;
    return text;
}

std::optional<QString> cardText(const RecordArray &records, qsizetype row, QLatin1StringView key)
{
    const RecordArray::Member member = records.member(row, records.keyId(key));
    if (member.kind != RecordArray::Kind::Text)
        return records.text(row, key);
    // One more character than a card holds, four bytes each at most: enough for cardValue to
    // see that the value goes on. The cut falls between two characters.
    qsizetype length = qMin(member.utf8.size(), (cards::maxValueChars + 1) * 4);
    while (length < member.utf8.size() && length > 0 && (member.utf8[length] & 0xC0) == 0x80)
        --length;
    return QString::fromUtf8(member.utf8.first(length));
}

QString elideLine(const QString &text, const QFontMetrics &metrics, int width, bool cut)
{
    // The longest variant: a value may hold U+009C, which would otherwise pick a shorter text.
    const int flags = Qt::TextLongestVariant;
    if (!cut)
        return metrics.elidedText(text, Qt::ElideRight, width, flags);
    const QString prefix = metrics.elidedText(
        text, Qt::ElideRight, qMax(0, width - metrics.horizontalAdvance(ellipsis)), flags);
    return prefix.endsWith(ellipsis) ? prefix : prefix + ellipsis;
}

QString Card::Text::shown() const
{
    QString text;
    for (const Line &line : lines)
        text += line.text;
    return text;
}

QStringList Card::fullTexts() const
{
    QStringList result;
    for (const Text &text : texts)
        result << text.full;
    return result;
}

QStringList Card::shownTexts() const
{
    QStringList result;
    for (const Text &text : texts)
        result << text.shown();
    return result;
}

QString Card::toolTip() const
{
    return fullTexts().join(QLatin1Char('\n'));
}

void Card::paint(QPainter &painter, QPoint topLeft, const PaintState &state) const
{
    painter.save();
    painter.translate(topLeft);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect frame(QPoint(), size);
    if (state.current) {
        // In the margin around the card, so that it reads against the page, not the card.
        painter.setPen(QPen(focusColour, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(frame).adjusted(-4.5, -4.5, 4.5, 4.5), cards::radius + 4,
                                cards::radius + 4);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(state.hovered && onTap ? cards::colour.lighter(108) : cards::colour);
    painter.drawRoundedRect(frame, cards::radius, cards::radius);

    painter.setFont(font);
    painter.setPen(Qt::black);
    for (const Text &text : texts)
        for (const Line &line : text.lines)
            painter.drawText(line.rect, int(line.alignment | Qt::AlignVCenter) | Qt::TextSingleLine,
                             line.text);

    if (!deleteButton.isEmpty()) {
        if (state.deleteHovered || state.deletePressed) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, state.deletePressed ? 64 : 32));
            painter.drawEllipse(deleteButton);
        }
        QRect icon(0, 0, 22, 22);
        icon.moveCenter(deleteButton.center());
        icons::remove().paint(&painter, icon);
    }
    painter.restore();
}

// --- building cards ------------------------------------------------------------------------

namespace {

// The lines of `text` wrapped at word boundaries (anywhere in a word longer than the line) to
// `width`, at most `maxLines` of them; the last ends in "…" when the text goes on.
QStringList wrapLines(const QString &text, const QFont &font, int width, int maxLines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetrics metrics(font);
    QStringList lines;
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const int start = line.textStart();
        if (lines.size() == maxLines - 1 && start + line.textLength() < text.size()) {
            lines << elideLine(text.mid(start), metrics, width, true);
            break;
        }
        lines << text.mid(start, line.textLength());
    }
    layout.endLayout();
    return lines;
}

// Lays out the texts of one card: each area is a column of lines, centred vertically.
class CardLayout
{
public:
    CardLayout(const QWidget *context, int paddingY)
    {
        card_.size = QSize(qRound(getWidth(context, 0.8)), qRound(getHeight(context)));
        card_.font = context->font();
        inner_ = QRect(QPoint(), card_.size)
                     .adjusted(cards::padding, paddingY, -cards::padding, -paddingY);
    }

    const QRect &inner() const { return inner_; }
    int advance(const QString &text) const { return metrics_().horizontalAdvance(text); }
    int lineHeight() const { return metrics_().height(); }

    // `texts` as a column in `area`, one line each; with `wrapFirst`, the first text wraps over
    // the lines the others leave. When the area has fewer lines than texts, the last line shown
    // ends in "…" and the texts after it have no line.
    void column(const QRect &area, const QStringList &texts, Qt::Alignment alignment,
                bool wrapFirst = false)
    {
        const int step = lineHeight() + cards::lineSpacing;
        int left = qMax(1, (area.height() + cards::lineSpacing) / step);
        QList<QStringList> lines;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (left < 1)
                lines << QStringList();
            else if (i == 0 && wrapFirst) // leaving a line for each text still to come
                lines << wrapLines(texts[i], card_.font, area.width(),
                                   qMax(1, left - int(texts.size() - 1 - i)));
            else
                lines << QStringList{elideLine(texts[i], metrics_(), area.width())};
            left -= int(lines.last().size());
        }
        int count = 0;
        for (const QStringList &textLines : lines)
            count += int(textLines.size());
        if (count > 0 && lines.last().isEmpty()) {
            QString *last = nullptr;
            for (QStringList &textLines : lines)
                if (!textLines.isEmpty())
                    last = &textLines.last();
            *last = elideLine(*last, metrics_(), area.width(), true);
        }
        int y = area.top() + (area.height() - (count * step - cards::lineSpacing)) / 2;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            Card::Text text{texts[i], {}};
            for (const QString &line : lines[i]) {
                text.lines << Card::Line{line, QRect(area.left(), y, area.width(), lineHeight()),
                                         alignment};
                y += step;
            }
            card_.texts << text;
        }
    }

    Card take() { return std::move(card_); }
    Card &card() { return card_; }

private:
    QFontMetrics metrics_() const { return QFontMetrics(card_.font); }

    Card card_;
    QRect inner_;
};

} // namespace

Card gradeCard(const QString &klass, const QWidget *context, const QString &grade,
               const QString &testName, const QString &user)
{
    CardLayout layout(context, cards::padding);
    const QRect inner = layout.inner();
    const QString gradeText = QStringLiteral("Оценка: ") + cardValue(grade);
    const QString classText = QStringLiteral("Класс ") + cardValue(klass);
    // The grade in the middle and the class at the right edge take what they need, up to a
    // quarter of the card each; the student and the test have the rest on the left.
    const int quarter = inner.width() / 4;
    const int gradeWidth = qMin(layout.advance(gradeText) + 1, quarter);
    const int classWidth = qMin(layout.advance(classText) + 1, quarter);
    const QRect gradeArea(inner.center().x() - gradeWidth / 2, inner.top(), gradeWidth,
                          inner.height());
    const QRect classArea(inner.right() + 1 - classWidth, inner.top(), classWidth, inner.height());
    const QRect userArea(inner.left(), inner.top(),
                         gradeArea.left() - cards::padding - inner.left(), inner.height());
    layout.column(userArea, {cardValue(user), QStringLiteral("Тест: ") + cardValue(testName)},
                  Qt::AlignLeft);
    layout.column(gradeArea, {gradeText}, Qt::AlignLeft);
    layout.column(classArea, {classText}, Qt::AlignRight);
    return layout.take();
}

Card testCard(const QString &author, const QString &klass, const QWidget *context,
              std::function<void()> onTap, const QString &testName)
{
    CardLayout layout(context, cards::padding);
    const QRect inner = layout.inner();
    const QString classText = QStringLiteral("Класс ") + cardValue(klass);
    const int classWidth = qMin(layout.advance(classText) + 1, inner.width() / 3);
    const QRect classArea(inner.right() + 1 - classWidth, inner.top(), classWidth, inner.height());
    const QRect testArea(inner.left(), inner.top(),
                         classArea.left() - cards::padding - inner.left(), inner.height());
    layout.column(testArea,
                  {QStringLiteral("Тест: ") + cardValue(testName),
                   QStringLiteral("Автор: ") + cardValue(author)},
                  Qt::AlignLeft);
    layout.column(classArea, {classText}, Qt::AlignRight);
    layout.card().onTap = std::move(onTap);
    return layout.take();
}

Card questionCard(const QStringList &answers, const QStringList &comparable,
                  const QStringList &comparableTo, const QWidget *context,
                  const QStringList &correctAnswer, std::function<void()> onDelete,
                  const QString &question, const QString &score, const QString &type)
{
    CardLayout layout(context, cards::questionPaddingY);
    const QRect inner = layout.inner();

    QStringList questionLines{cardValue(question)};
    QStringList details;
    const auto list = [](const QStringList &items) { return cardValue(listText(items)); };
    if (type == QLatin1StringView("wr") || type == QLatin1StringView("ch")) {
        questionLines << (type == QLatin1StringView("wr")
                              ? QStringLiteral("Тип: произвольный ответ")
                              : QStringLiteral("Тип: выбрать ответ"));
        details << QStringLiteral("Варианты: ") + list(answers)
                << QStringLiteral("Верный ответ: ") + list(correctAnswer);
    } else if (type == QLatin1StringView("co")) {
        questionLines << QStringLiteral("Тип: сопоставление");
        details << QStringLiteral("Сопоставимое: ") + list(comparable)
                << QStringLiteral("Сопоставляемое: ") + list(comparableTo)
                << QStringLiteral("Верная последовательность: ") + list(correctAnswer);
    }

    // Question 4 : details 4 : score 1, after a gap of 3 % of the window's width.
    const int gap = qRound(getWidth(context, 0.03));
    const int free = inner.width() - gap;
    const int share = qRound(free * 4 / 9.0);
    const QRect questionArea(inner.left(), inner.top(), share, inner.height());
    const QRect detailsArea(questionArea.right() + 1 + gap, inner.top(), share, inner.height());
    const QRect scoreArea(detailsArea.right() + 1, inner.top(), free - 2 * share, inner.height());
    layout.column(questionArea, questionLines, Qt::AlignLeft, true);
    layout.column(detailsArea, details, Qt::AlignLeft);

    // The score over its delete button, both at the right edge; a little space keeps the score
    // apart from the details.
    const int lineHeight = layout.lineHeight();
    const int block = lineHeight + cards::lineSpacing + cards::deleteButtonSize;
    const int top = scoreArea.top() + qMax(0, (scoreArea.height() - block) / 2);
    layout.column(QRect(scoreArea.left() + 4, top, scoreArea.width() - 4, lineHeight),
                  {QStringLiteral("Балл: ") + cardValue(score)}, Qt::AlignRight);
    Card &card = layout.card();
    card.deleteButton = QRect(scoreArea.right() + 1 - cards::deleteButtonSize,
                              top + lineHeight + cards::lineSpacing, cards::deleteButtonSize,
                              cards::deleteButtonSize);
    card.onDelete = std::move(onDelete);
    return layout.take();
}

Card invalidCard(const QWidget *context)
{
    CardLayout layout(context, cards::padding);
    layout.column(layout.inner(), {QStringLiteral("Запись не читается")}, Qt::AlignLeft);
    return layout.take();
}

Card invalidCard(const QWidget *context, const QString &question, std::function<void()> onDelete)
{
    CardLayout layout(context, cards::padding);
    const QRect inner = layout.inner();
    // The question text under the notice, by which the record is deleted; the delete button at
    // the right edge, where a question card has it.
    const int buttonArea = cards::deleteButtonSize + cards::padding;
    layout.column(QRect(inner.left(), inner.top(), inner.width() - buttonArea, inner.height()),
                  {QStringLiteral("Запись не читается"), cardValue(question)}, Qt::AlignLeft);
    Card &card = layout.card();
    card.deleteButton = QRect(inner.right() + 1 - cards::deleteButtonSize,
                              inner.top() + (inner.height() - cards::deleteButtonSize) / 2,
                              cards::deleteButtonSize, cards::deleteButtonSize);
    card.onDelete = std::move(onDelete);
    return layout.take();
}

QSize minimumWindowSize(const QFont &font)
{
    const int line = QFontMetrics(font).height();
    // Two lines on a grade or test card; three details lines, or the score over its delete
    // button, on a question card.
    const int twoLines = 2 * line + cards::lineSpacing + 2 * cards::padding;
    const int questionLines = qMax(3 * line + 2 * cards::lineSpacing,
                                   line + cards::lineSpacing + cards::deleteButtonSize) +
                              2 * cards::questionPaddingY;
    // A card is a tenth of the window's height.
    return QSize(600, 10 * qMax(twoLines, questionLines));
}

// --- CardList ------------------------------------------------------------------------------

namespace {

enum Role { CardRole = Qt::UserRole };

} // namespace

class CardList::Model : public QAbstractListModel
{
public:
    explicit Model(QObject *parent) : QAbstractListModel(parent) {}

    void setRows(int count, Builder build)
    {
        beginResetModel();
        count_ = count;
        build_ = std::move(build);
        endResetModel();
    }

    Card card(int row) const { return build_(row); }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : count_;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= count_)
            return {};
        switch (role) {
        case Qt::ToolTipRole:
            return card(index.row()).toolTip();
        case Qt::AccessibleTextRole:
            return card(index.row()).fullTexts().join(QStringLiteral(", "));
        case Qt::AccessibleDescriptionRole:
            return card(index.row()).onDelete ? QStringLiteral("Delete: удалить вопрос")
                                              : QVariant();
        default:
            return {};
        }
    }

private:
    int count_ = 0;
    Builder build_;
};

class CardList::Delegate : public QAbstractItemDelegate
{
public:
    explicit Delegate(CardList *list) : QAbstractItemDelegate(list), list_(list) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &,
               const QModelIndex &index) const override
    {
        const int row = index.row();
        Card::PaintState state;
        state.current = index == list_->currentIndex() && list_->hasFocus();
        state.hovered = list_->hover_.row == row;
        state.deleteHovered = state.hovered && list_->hover_.onDelete;
        state.deletePressed =
            list_->pressed_.row == row && list_->pressed_.onDelete && state.deleteHovered;
        list_->model_->card(row).paint(*painter, list_->cardRect(row).topLeft(), state);
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return QSize(list_->viewport()->width(), list_->rowHeight());
    }

    // The card's tooltip, its long lines wrapped to the tooltip's width.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QAbstractItemDelegate::helpEvent(event, view, option, index);
        const QString tip = index.data(Qt::ToolTipRole).toString();
        QToolTip::showText(event->globalPos(),
                           QStringLiteral("<p style='white-space:pre-wrap'>") +
                               tip.toHtmlEscaped() + QStringLiteral("</p>"),
                           view, list_->cardRect(index.row()));
        return true;
    }

private:
    CardList *list_;
};

CardList::CardList(QWidget *parent) : QListView(parent), model_(new Model(this))
{
    setModel(model_);
    setItemDelegate(new Delegate(this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
}

void CardList::doItemsLayout()
{
    // Rows are placed by arithmetic: nothing to lay out beyond the scroll bar's range.
    QAbstractItemView::doItemsLayout();
}

void CardList::setRows(int count, Builder build)
{
    const bool had = model_->rowCount() > 0;
    const int current = currentIndex().row();
    const int scroll = verticalScrollBar()->value();
    hover_ = pressed_ = {};
    model_->setRows(count, std::move(build));
    updateGeometries();
    if (count == 0)
        return;
    if (had)
        verticalScrollBar()->setValue(scroll);
    setCurrentIndex(model_->index(had ? qBound(0, current, count - 1) : 0));
}

int CardList::rowCount() const
{
    return model_->rowCount();
}

Card CardList::cardAt(int row) const
{
    return model_->card(row);
}

int CardList::rowHeight() const
{
    return qRound(getHeight(this)) + 2 * cards::margin;
}

int CardList::verticalOffset() const
{
    return verticalScrollBar()->value();
}

QRect CardList::visualRect(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    const qint64 top = qint64(index.row()) * rowHeight() - verticalOffset();
    return QRect(0, int(std::clamp<qint64>(top, INT_MIN / 2, INT_MAX / 2)), viewport()->width(),
                 rowHeight());
}

QRect CardList::cardRect(int row) const
{
    const QRect item = visualRect(model_->index(row));
    const QSize size(qRound(getWidth(this, 0.8)), qRound(getHeight(this)));
    return QRect(QPoint((item.width() - size.width()) / 2, item.top() + cards::margin), size);
}

QModelIndex CardList::indexAt(const QPoint &point) const
{
    if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    return model_->index(int((qint64(point.y()) + verticalOffset()) / rowHeight()));
}

void CardList::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const qint64 top = qint64(index.row()) * rowHeight();
    const int height = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    qint64 value = bar->value();
    switch (hint) {
    case PositionAtTop:
        value = top;
        break;
    case PositionAtBottom:
        value = top + rowHeight() - height;
        break;
    case PositionAtCenter:
        value = top - (height - rowHeight()) / 2;
        break;
    case EnsureVisible:
        if (top < value)
            value = top;
        else if (top + rowHeight() > value + height)
            value = top + rowHeight() - height;
        break;
    }
    bar->setValue(int(std::clamp<qint64>(value, 0, INT_MAX)));
}

QModelIndex CardList::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int count = rowCount();
    if (count == 0)
        return {};
    const int current = currentIndex().isValid() ? currentIndex().row() : 0;
    const int page = qMax(1, viewport()->height() / rowHeight());
    int row = current;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        row = current - 1;
        break;
    case MoveDown:
    case MoveNext:
        row = current + 1;
        break;
    case MovePageUp:
        row = current - page;
        break;
    case MovePageDown:
        row = current + page;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    return model_->index(qBound(0, row, count - 1));
}

void CardList::updateGeometries()
{
    // The whole list as one tall page, however many rows it has.
    const int height = viewport()->height();
    const qint64 total = qint64(rowCount()) * rowHeight();
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, int(std::clamp<qint64>(total - height, 0, INT_MAX)));
    bar->setPageStep(height);
    bar->setSingleStep(qMax(1, rowHeight() / 3));
    QAbstractItemView::updateGeometries(); // not QListView's, which would lay out every row
}

void CardList::scrollContentsBy(int dx, int dy)
{
    // QListView's would scroll by the rows it laid out, which are none.
    viewport()->scroll(dx, dy);
}

void CardList::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int height = rowHeight();
    const qint64 offset = verticalOffset();
    const int first = int((offset + area.top()) / height);
    const int last = qMin(rowCount() - 1, int((offset + area.bottom()) / height));
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model_->index(row);
        option.rect = visualRect(index);
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

CardList::Pointer CardList::pointerAt(QPoint position) const
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return {};
    const QRect rect = cardRect(index.row());
    if (!rect.contains(position))
        return {};
    const Card card = model_->card(index.row());
    const bool onDelete = !card.deleteButton.isEmpty() &&
                          card.deleteButton.translated(rect.topLeft()).contains(position);
    return {index.row(), onDelete};
}

void CardList::setHover(Pointer hover)
{
    if (hover.row == hover_.row && hover.onDelete == hover_.onDelete)
        return;
    const int old = hover_.row;
    hover_ = hover;
    for (int row : {old, hover.row})
        if (row >= 0)
            update(model_->index(row));
}

void CardList::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (const Card card = model_->card(current.row()); card.onTap) {
                card.onTap();
                return;
            }
            break;
        case Qt::Key_Delete:
            if (const Card card = model_->card(current.row()); card.onDelete) {
                card.onDelete();
                return;
            }
            break;
        default:
            break;
        }
    }
    // Keys the list does not use go on to the page (Escape is back, for one).
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        QListView::keyPressEvent(event);
        break;
    default:
        event->ignore();
    }
}

void CardList::mousePressEvent(QMouseEvent *event)
{
    QListView::mousePressEvent(event);
    pressed_ =
        event->button() == Qt::LeftButton ? pointerAt(event->position().toPoint()) : Pointer{};
    if (pressed_.row >= 0)
        update(model_->index(pressed_.row));
}

void CardList::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    const Pointer pressed = std::exchange(pressed_, {});
    if (pressed.row < 0 || event->button() != Qt::LeftButton)
        return;
    update(model_->index(pressed.row));
    const Pointer released = pointerAt(event->position().toPoint());
    if (released.row != pressed.row || released.onDelete != pressed.onDelete)
        return;
    const Card card = model_->card(released.row);
    if (released.onDelete && card.onDelete)
        card.onDelete();
    else if (!released.onDelete && card.onTap)
        card.onTap();
}

void CardList::mouseMoveEvent(QMouseEvent *event)
{
    QListView::mouseMoveEvent(event);
    setHover(pointerAt(event->position().toPoint()));
    setCursor(hover_.row >= 0 && (hover_.onDelete || model_->card(hover_.row).onTap)
                  ? Qt::PointingHandCursor
                  : Qt::ArrowCursor);
}

void CardList::leaveEvent(QEvent *event)
{
    QListView::leaveEvent(event);
    setHover({});
}

// --- LoadingList ---------------------------------------------------------------------------

LoadingList::LoadingList(const QString &loadingText, QWidget *parent)
    : QWidget(parent), loadingText_(loadingText), loading_(new QLabel(loadingText, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    loading_->setAlignment(Qt::AlignCenter);
    loading_->setTextFormat(Qt::PlainText);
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
    clearFailure();
    loading_->hide();
    list()->show();
    list_->setRows(count, std::move(build));
    if (isVisible())
        list_->setFocus(Qt::OtherFocusReason);
}

void LoadingList::showFailure(const QString &message, std::function<void()> retry)
{
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    if (!failure_) {
        // Under the loading text, the three of them centred together.
        failure_ = new QLabel(this);
        failure_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        failure_->setTextFormat(Qt::PlainText);
        failure_->setWordWrap(true);
        retry_ = new TextButton(QStringLiteral("Повторить"), this);
        retry_->setAccessibleDescription(QStringLiteral("F5"));
        connect(retry_, &QPushButton::clicked, this, [this] {
            const std::function<void()> retry = onRetry_;
            clearFailure();
            if (retry)
                retry();
        });
        loading_->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        layout->setStretch(0, 1);
        layout->insertWidget(1, failure_, 0);
        layout->insertWidget(2, retry_, 1, Qt::AlignHCenter | Qt::AlignTop);
    }
    loading_->show();
    failure_->setText(message);
    failure_->show();
    retry_->show();
    onRetry_ = std::move(retry);
    if (isVisible() && !(list_ && list_->isVisible() && list_->hasFocus()))
        retry_->setFocus(Qt::OtherFocusReason);
}

void LoadingList::fetchFailed(MyApp &app, const QString &message, std::function<void()> retry)
{
    if (isLoading())
        showFailure(message, std::move(retry));
    else
        app.showNotice(message);
}

void LoadingList::showError(const QString &text, const QString &message,
                            std::function<void()> retry)
{
    const bool listHadFocus = list_ && list_->hasFocus();
    if (list_)
        list_->hide();
    loading_->setText(text);
    showFailure(message, std::move(retry));
    if (listHadFocus)
        retry_->setFocus(Qt::OtherFocusReason);
}

void LoadingList::clearFailure()
{
    onRetry_ = nullptr;
    loading_->setText(loadingText_);
    if (!failure_)
        return;
    const bool hadFocus = retry_->hasFocus();
    failure_->hide();
    retry_->hide();
    loading_->setAlignment(Qt::AlignCenter);
    if (hadFocus && list_ && list_->isVisible())
        list_->setFocus(Qt::OtherFocusReason);
}

bool LoadingList::isLoading() const
{
    return !loading_->isHidden();
}

QString LoadingList::loadingText() const
{
    return isLoading() ? loading_->text() : QString();
}

QString LoadingList::failureText() const
{
    return failure_ && !failure_->isHidden() ? failure_->text() : QString();
}

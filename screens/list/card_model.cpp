#include "screens/list/card_model.h"

CardModel::CardModel(QObject *parent) : QAbstractListModel(parent) {}

void CardModel::setRows(int count, Builder build)
{
    beginResetModel();
    count_ = count;
    build_ = std::move(build);
    endResetModel();
}

Card CardModel::card(int row) const
{
    return build_(row);
}

bool CardModel::tap(const QModelIndex &index) const
{
    return run(index, &Card::onTap);
}

bool CardModel::remove(const QModelIndex &index) const
{
    return run(index, &Card::onDelete);
}

bool CardModel::copy(const QModelIndex &index) const
{
    return run(index, &Card::onCopy);
}

bool CardModel::run(const QModelIndex &index, std::function<void()> Card::*action) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    // A copy: the action may replace the rows, and the card with them.
    const std::function<void()> run = card(index.row()).*action;
    if (run)
        run();
    return bool(run);
}

int CardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count_;
}

QVariant CardModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    switch (role) {
    case CardRole:
        return QVariant::fromValue(card(index.row()));
    case TextsRole:
        return card(index.row()).fullTexts();
    case DeleteButtonRole:
        return card(index.row()).deleteButton;
    case CopyButtonRole:
        return card(index.row()).copyButton;
    case Qt::DisplayRole:
        return card(index.row()).fullTexts().join(QLatin1Char('\n'));
    case Qt::ToolTipRole:
        return card(index.row()).toolTip();
    case Qt::AccessibleTextRole:
        return card(index.row()).fullTexts().join(QStringLiteral(", "));
    case Qt::AccessibleDescriptionRole: {
        const Card shown = card(index.row());
        if (shown.onDelete)
            return QStringLiteral("Delete: удалить вопрос");
        if (shown.onCopy)
            return QStringLiteral("Ctrl+D: копировать тест");
        return {};
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> CardModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(CardRole, "card");
    names.insert(TextsRole, "texts");
    names.insert(DeleteButtonRole, "deleteButton");
    names.insert(CopyButtonRole, "copyButton");
    return names;
}

// The rows of a card list: one card a row, built when a row is asked for and kept nowhere.
#pragma once

#include "screens/widgets.h"

#include <QAbstractListModel>
#include <functional>

Q_DECLARE_METATYPE(Card)

class CardModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // What the model answers besides Qt's own roles (display, tool-tip, accessible text and
    // description).
    enum Role {
        CardRole = Qt::UserRole, // the Card, laid out for the window's present size
        TextsRole,               // QStringList: the card's whole texts, in reading order
        DeleteButtonRole,        // QRect in the card; empty when the card has none
        CopyButtonRole,          // the same
    };
    using Builder = std::function<Card(int row)>;

    explicit CardModel(QObject *parent = nullptr);

    // Replaces the rows with `count` rows built by `build`.
    void setRows(int count, Builder build);
    Card card(int row) const;

    // Runs the tap of the card of `index`, its deletion or its copy; false when the card has
    // none.
    bool tap(const QModelIndex &index) const;
    bool remove(const QModelIndex &index) const;
    bool copy(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    bool run(const QModelIndex &index, std::function<void()> Card::*action) const;

    int count_ = 0;
    Builder build_;
};

// The cards that the list screens show records with, and the list that holds them.
#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>
#include <functional>

class QAbstractScrollArea;

namespace cards {
// Deep purple; the default black text reads on it at a contrast above 4.5:1.
inline const QColor colour{0x95, 0x75, 0xCD};
inline constexpr int radius = 20;
inline constexpr int padding = 13;
inline constexpr int questionPaddingY = 4;
inline constexpr int margin = 8;
} // namespace cards

// "[a, b]": a list of texts as the cards show it.
QString listText(const QStringList &items);

QWidget *gradeCard(const QString &klass, const QWidget *context, const QString &grade,
                   const QString &testName, const QString &user);

QWidget *testCard(const QString &author, const QString &klass, const QWidget *context,
                  std::function<void()> onTap, const QString &testName);

QWidget *questionCard(const QStringList &answers, const QStringList &comparable,
                      const QStringList &comparableTo, const QWidget *context,
                      const QStringList &correctAnswer, std::function<void()> onDelete,
                      const QString &question, const QString &score, const QString &type);

// The card shown in place of a record that cannot be read.
QWidget *invalidCard(const QWidget *context);

// A vertical list of cards of one height, built on demand: only the rows in view, and a few
// around them, exist as widgets; the others are dropped and built again when they come back.
class CardList : public QWidget
{
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(int row)>;

    explicit CardList(QWidget *parent = nullptr);

    void setRows(int count, Builder build);
    int rowCount() const { return count_; }
    int liveCards() const { return int(live_.size()); }
    QAbstractScrollArea *scrollArea() const { return area_; }
    // The live card of `row`, or nullptr when it is not built.
    QWidget *cardAt(int row) const;
    // The height of one row: a card and its margins.
    int rowHeight() const;

    static constexpr int extraRows = 2; // built beyond each edge of the view

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutRows(bool rebuild);

    QAbstractScrollArea *area_;
    QWidget *viewport_;
    int count_ = 0;
    Builder build_;
    std::map<int, QWidget *> live_;
};

// A list screen's body: a loading text until the records are in, then the card list.
class LoadingList : public QWidget
{
    Q_OBJECT
public:
    explicit LoadingList(const QString &loadingText, QWidget *parent = nullptr);

    void showRows(int count, CardList::Builder build);
    bool isLoading() const;
    QString loadingText() const;
    CardList *list() const;

private:
    class QLabel *loading_;
    mutable CardList *list_ = nullptr;
};

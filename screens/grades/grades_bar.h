// The bar above the grades list: a search, a class and a test to show alone, an order, and how
// many records are shown. A screen reader is told the count when it has changed and the search
// has settled: not at every key typed.
#pragma once

#include "kit/form_choice.h"

#include "screens/grades/grades_index.h"

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

class QLabel;
class QTimer;

// A drop-down whose shown item ends in "…" when it does not fit. A screen reader hears its label
// as its name and the item chosen as its value.
class ElidingComboBox : public FormChoice
{
    Q_OBJECT
public:
    using FormChoice::FormChoice;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The search field. Escape empties it, and when it is empty goes on to the page (back, where the
// page has a way back); the page's Ctrl+<letter> keys are not taken as editing keys (Ctrl+E
// would move to the end of the line).
class SearchField : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

class GradesBar : public QWidget
{
    Q_OBJECT
public:
    explicit GradesBar(QWidget *parent = nullptr);

    GradesQuery query() const;
    // The classes and tests to choose from, after "все"; a value chosen stays chosen, also when
    // the new records lack it.
    void setChoices(const QStringList &classes, const QStringList &tests);
    // «Показано N из M». The first count is not said; a new one is, once no other has followed
    // it for countSettleMs.
    void setCount(qsizetype shown, qsizetype total);
    static inline int countSettleMs = 700;

    SearchField *searchField() const { return search_; }
    QComboBox *classBox() const { return class_; }
    QComboBox *testBox() const { return test_; }
    QComboBox *orderBox() const { return order_; }
    QLabel *countLabel() const { return count_; }

    static const QString all; // "все"

signals:
    void queryChanged();

private:
    SearchField *search_;
    ElidingComboBox *class_;
    ElidingComboBox *test_;
    ElidingComboBox *order_;
    QLabel *count_;
    QTimer *countSettled_;
    QString countTold_; // the count a screen reader heard last, or saw first
};

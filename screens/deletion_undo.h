// The deletions of one test that can still be undone, in one notice: «Вопрос удалён в тесте
// «Дроби»» with «Отменить» for one, «Удалено 12 вопросов в тесте «Дроби»» with «Отменить
// последнее» for several. Each press puts back the newest deletion left, every question it removed,
// and the notice stays, counting the deletions before it, so that pressing again undoes the one
// before; it goes with the last one put back, or when it is closed. It belongs to the window, not
// to a screen: it acts on its own test whatever screen is open.
#pragma once

#include "core/bloc.h"

#include <QObject>
#include <QPointer>

class MyApp;

class DeletionUndo : public QObject
{
    Q_OBJECT
public:
    // Adds `removal` to the notice of its test, or shows one.
    static void offer(MyApp &app, AppLogic &logic, const AppLogic::Removal &removal);

private:
    DeletionUndo(MyApp &app, AppLogic &logic, const QString &tableName);

    void add(const AppLogic::Removal &removal);
    void undoLast();
    // The notice's text, button and unsent work for the deletions left.
    void update();
    QString text() const;
    // The questions the deletions left took away, all told.
    qsizetype questionsGone() const;

    MyApp &app_;
    AppLogic &logic_;
    QString tableName_;
    QList<AppLogic::Removal> removals_; // the oldest first
    QPointer<QWidget> notice_;
};

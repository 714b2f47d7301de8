#include "screens/deletion_undo.h"

#include "kit/announce.h"
#include "kit/my_app.h"
#include "screens/counts.h"

void DeletionUndo::offer(MyApp &app, AppLogic &logic, const AppLogic::Removal &removal)
{
    for (DeletionUndo *undo : app.findChildren<DeletionUndo *>(Qt::FindDirectChildrenOnly))
        if (undo->tableName_ == removal.tableName && app.holdsNotice(undo->notice_)) {
            undo->add(removal);
            return;
        }
    (new DeletionUndo(app, logic, removal.tableName))->add(removal);
}

DeletionUndo::DeletionUndo(MyApp &app, AppLogic &logic, const QString &tableName)
    : QObject(&app), app_(app), logic_(logic), tableName_(tableName)
{}

qsizetype DeletionUndo::questionsGone() const
{
    qsizetype gone = 0;
    for (const AppLogic::Removal &removal : removals_)
        gone += removal.gone.size();
    return gone;
}

QString DeletionUndo::text() const
{
    const QString where = QStringLiteral(" в тесте «%1»").arg(removals_.last().testName);
    if (removals_.size() == 1) {
        const qsizetype gone = removals_.first().gone.size();
        return gone == 1
                   ? QStringLiteral("Вопрос удалён") + where
                   : QStringLiteral("Удалено %1 с этим текстом").arg(questionsCount(gone)) + where;
    }
    const qsizetype gone = questionsGone();
    return agreeingWith(gone, QStringLiteral("Удалён %1"), QStringLiteral("Удалено %1"))
               .arg(questionsCount(gone)) +
           where;
}

void DeletionUndo::add(const AppLogic::Removal &removal)
{
    removals_.append(removal);
    if (app_.holdsNotice(notice_)) {
        update();
        // The notice was said as it appeared; a sighted teacher sees its count grow.
        announce(&app_, text());
        return;
    }
    // Stays until its deletions are all put back or it is closed.
    notice_ =
        app_.showNotice(text(), {{QStringLiteral("Отменить"), [this] { undoLast(); }, false}}, 0);
    connect(notice_, &QObject::destroyed, this, &QObject::deleteLater);
    update();
}

void DeletionUndo::undoLast()
{
    if (removals_.isEmpty())
        return;
    logic_.restoreQuestions(removals_.takeLast());
    if (removals_.isEmpty())
        app_.closeNotice(notice_);
    else
        update();
}

void DeletionUndo::update()
{
    if (!notice_)
        return;
    app_.setNoticeText(notice_, text());
    app_.setNoticeActionText(notice_, 0,
                             removals_.size() == 1 ? QStringLiteral("Отменить")
                                                   : QStringLiteral("Отменить последнее"));
    const qsizetype gone = questionsGone();
    app_.setUnsent(notice_, {QStringLiteral("Удаление нельзя будет отменить"), gone,
                             QStringLiteral(" в тесте «%1»").arg(removals_.last().testName)});
}

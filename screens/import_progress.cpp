#include "screens/import_progress.h"

#include "core/failure.h"
#include "core/question_import.h"
#include "kit/announce.h"
#include "kit/my_app.h"
#include "screens/counts.h"

ImportProgress *ImportProgress::start(MyApp &app, QuestionImport *import, const QString &testName)
{
    auto *progress = new ImportProgress(app, import, testName);
    progress->showProgress();
    import->start();
    return progress;
}

ImportProgress::ImportProgress(MyApp &app, QuestionImport *import, const QString &testName)
    : QObject(&app), app_(app), import_(import), testName_(testName)
{
    import_->setParent(this);
    showTimer_.setSingleShot(true);
    connect(&showTimer_, &QTimer::timeout, this, [this] {
        if (std::exchange(countWaiting_, false))
            showCount();
    });
    connect(import_, &QuestionImport::progressed, this, &ImportProgress::progressed);
    connect(import_, &QuestionImport::finished, this, &ImportProgress::finished);
    connect(import_, &QuestionImport::stopped, this, [this](qsizetype stored, qsizetype total) {
        interrupted(stored, total, QStringLiteral("Остановлено"));
    });
    connect(import_, &QuestionImport::failed, this,
            [this](qsizetype stored, qsizetype total, const Failure &failure) {
                interrupted(stored, total, failure.message());
            });
}

QString ImportProgress::progressText(qsizetype stored, qsizetype total) const
{
    // A copy has no count until it has read the questions of the test it copies.
    if (total == 0 && stored == 0)
        return QStringLiteral("Копирую в тест «%1»…").arg(testName_);
    return QStringLiteral("Добавлено %1 из %2").arg(stored).arg(total);
}

void ImportProgress::showProgress()
{
    sinceSaid_.start();
    tenthSaid_ = 0;
    showTimer_.stop();
    countWaiting_ = false;
    stored_ = import_->stored();
    total_ = import_->total();
    // Kept until the questions are in; «Отменить» stops after the question on its way (and
    // closes the notice: the one that tells where it stopped follows).
    replaceNotice(app_.showNotice(
        progressText(import_->stored(), import_->total()), QStringLiteral("Отменить"),
        [import = QPointer<QuestionImport>(import_)] {
            if (import)
                import->stop();
        },
        0));
    tellUnsent(notice_, stored_, total_);
}

void ImportProgress::tellUnsent(QWidget *notice, qsizetype stored, qsizetype total)
{
    if (!notice)
        return;
    // A copy has no count until it has read the questions of the test it copies.
    app_.setUnsent(notice, total > 0
                               ? Unsent{QStringLiteral("Не добавлено"), total - stored,
                                        QStringLiteral(" в тест «%1»").arg(testName_)}
                               : Unsent{QStringLiteral("Не скопировано"), 0,
                                        QStringLiteral("вопросы в тест «%1»").arg(testName_)});
}

void ImportProgress::progressed(qsizetype stored, qsizetype total)
{
    stored_ = stored;
    total_ = total;
    tellUnsent(notice_, stored, total);
    // A question every few milliseconds: the text, which a screen reader may follow, changes
    // once in a while, to the latest count.
    if (showTimer_.isActive()) {
        countWaiting_ = true;
        return;
    }
    showCount();
}

void ImportProgress::showCount()
{
    showTimer_.start(showEveryMs);
    if (notice_)
        app_.setNoticeText(notice_, progressText(stored_, total_));
    if (total_ <= 0 || stored_ >= total_)
        return; // the end is said by its own notice
    const qsizetype tenth = stored_ * 10 / total_;
    if (tenth > tenthSaid_ || sinceSaid_.elapsed() >= sayEveryMs) {
        tenthSaid_ = tenth;
        sinceSaid_.start();
        announce(&app_, progressText(stored_, total_));
    }
}

void ImportProgress::finished(qsizetype total)
{
    showTimer_.stop();
    replaceNotice(nullptr);
    QString text = agreeingWith(total, QStringLiteral("Добавлен %1 в тест «%2»"),
                                QStringLiteral("Добавлено %1 в тест «%2»"))
                       .arg(questionsCount(total), testName_);
    // A copy leaves out the records of the test it copies that cannot be read whole.
    if (const qsizetype skipped = import_->skipped())
        text += QStringLiteral("\nНе скопированы записи, которые не читаются: %1").arg(skipped);
    if (const qsizetype leftOut = import_->leftOut())
        text += QStringLiteral("\nПропущено вопросов: %1").arg(leftOut);
    app_.showNotice(text);
    deleteLater();
}

void ImportProgress::interrupted(qsizetype stored, qsizetype total, const QString &why)
{
    showTimer_.stop();
    countWaiting_ = false;
    const QString done = total == 0 && stored == 0
                             ? QStringLiteral("Тест «%1» не скопирован").arg(testName_)
                             : QStringLiteral("Добавлено %1 из %2 в тест «%3»")
                                   .arg(stored)
                                   .arg(total)
                                   .arg(testName_);
    QList<NoticeAction> actions{{QStringLiteral("Продолжить"), [this] {
                                     showProgress();
                                     import_->resume();
                                 }}};
    // A question the server refuses every time (one too long for its limit) can be left out.
    if (import_->canSkip())
        actions.append({QStringLiteral("Пропустить"), [this] {
                            showProgress();
                            import_->skip();
                        }});
    QWidget *notice = app_.showNotice(done + QLatin1Char('\n') + why, actions);
    replaceNotice(notice);
    tellUnsent(notice, stored, total);
    // Closed without going on: nothing more is to come.
    connect(notice, &QObject::destroyed, this, [this] {
        if (!import_->running() && !notice_)
            deleteLater();
    });
}

void ImportProgress::replaceNotice(QWidget *notice)
{
    if (notice_ && notice_ != notice)
        app_.closeNotice(notice_);
    notice_ = notice;
}

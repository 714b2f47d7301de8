// AppLogic's sends that nobody awaits: a question posted or deleted, a test posted; the refresh
// after them, the check of what a deletion removed, the retry of a failed send and the posting
// back of what a deletion removed.
#include "core/bloc.h"

#include "core/sent_values.h"

#include <QPointer>
#include <algorithm>

namespace {

// Why a send failed, from its reply: none came, an error status, or a redirect, which is never
// followed (the script did not run). nullopt when the server carried it out.
std::optional<Failure> sendFailure(const HttpReply &reply)
{
    if (!reply.arrived)
        return Failure::noReply(reply);
    if (reply.status >= 400)
        return Failure::serverError(reply.status,
                                    QStringLiteral("HTTP status %1").arg(reply.status));
    if (reply.status >= 300)
        return Failure{
            Failure::Kind::Unreadable, 0,
            QStringLiteral("redirected (HTTP status %1), not followed").arg(reply.status)};
    return std::nullopt;
}

} // namespace

const char *AppLogic::Post::path() const
{
    switch (operation) {
    case Operation::PostQuestion:
        return "postQuestion.php";
    case Operation::RemoveQuestion:
        return "removeQuestion.php";
    case Operation::PostTest:
    case Operation::Refresh:
        break;
    }
    return "postTest.php";
}

wire::FormFields AppLogic::Post::fields() const
{
    switch (operation) {
    case Operation::PostQuestion:
        return question.fields(tableName);
    case Operation::RemoveQuestion:
        return {{QStringLiteral("question"), question.question},
                {QStringLiteral("tableName"), tableName}};
    case Operation::PostTest:
    case Operation::Refresh:
        break;
    }
    return test.fields();
}

void AppLogic::refresh()
{
    if (currentTest_)
        fetchQuestions(currentTest_->tableName, this, nullptr, true);
}

void AppLogic::post(const Post &request, QObject *receiver, std::function<void()> replied)
{
    if (request.operation == Operation::PostQuestion)
        ++sending_[sendingKey(request)];
    // Sent on behalf of this object, whatever `receiver` is: the send goes on if it goes.
    postForm(request.path(), request.fields(),
             [this, request, receiver = QPointer<QObject>(receiver),
              replied = std::move(replied)](const HttpReply &reply) {
                 const std::optional<Failure> failure = sendFailure(reply);
                 if (!reply.arrived) {
                     sendingDone(request);
                     reportFailure(request, *failure,
                                   reply.failure == HttpReply::Failure::TimedOut);
                 } else {
                     // Any other reply counts as done; an error status is told, with a retry,
                     // and so is a redirect.
                     if (failure)
                         reportFailure(request, *failure);
                     else if (!request.doneText.isEmpty())
                         emit carriedOut(request.doneText);
                     if (request.operation != Operation::PostTest)
                         afterSend(request, reply.status < 300);
                 }
                 if (replied && receiver)
                     replied();
             });
}

void AppLogic::postAwaited(const Post &request, QObject *receiver, Done done)
{
    if (request.operation == Operation::PostQuestion)
        ++sending_[sendingKey(request)];
    postForm(request.path(), request.fields(),
             [this, request, receiver = QPointer<QObject>(receiver),
              done = std::move(done)](const HttpReply &reply) {
                 // Its awaiter fetches the list when it is done with its sends: until then the
                 // list last fetched may not hold this question, whose reply is in.
                 sendingDone(request);
                 const std::optional<Failure> failure = sendFailure(reply);
                 if (failure)
                     logSendFailure(request.operation, *failure);
                 if (receiver)
                     done(failure);
             });
}

void AppLogic::postQuestionAwaited(const QString &tableName, const QuestionDraft &draft,
                                   QObject *receiver, Done done)
{
    postAwaited({Operation::PostQuestion, tableName, draft}, receiver, std::move(done));
}

void AppLogic::postTestAwaited(const TestDraft &draft, QObject *receiver, Done done)
{
    postAwaited({Operation::PostTest, draft.tableName, {}, draft}, receiver, std::move(done));
}

void AppLogic::lookAtQuestions(const QString &tableName, QObject *receiver, ArrayDone done)
{
    lookAt(tableName, [receiver = QPointer<QObject>(receiver),
                       done = std::move(done)](const Listing &listing) {
        if (!receiver)
            return;
        if (listing.failure)
            return done(std::nullopt, *listing.failure);
        done(listing.records, {});
    });
}

void AppLogic::refreshIfSelected(const QString &tableName)
{
    if (currentTest_ && currentTest_->tableName == tableName)
        refresh();
}

QString AppLogic::sendingKey(const Post &request)
{
    QStringList values;
    for (const auto &[name, value] : request.fields())
        values << value;
    return values.join(QChar(0x1F));
}

void AppLogic::sendingDone(const Post &request)
{
    if (request.operation != Operation::PostQuestion)
        return;
    const QString key = sendingKey(request);
    if (--sending_[key] <= 0)
        sending_.remove(key);
}

int AppLogic::knownCopies(const QString &tableName, const QuestionDraft &draft) const
{
    if (listOf_ != tableName)
        return -1;
    const auto same = [&](const Question &q) { return QuestionDraft::of(q) == draft; };
    return int(std::count_if(questionList_.begin(), questionList_.end(), same)) +
           sending_.value(sendingKey({Operation::PostQuestion, tableName, draft}));
}

void AppLogic::afterSend(const Post &request, bool taken)
{
    // A deletion is checked only when what the test held before it is known.
    const bool check = taken && request.operation == Operation::RemoveQuestion;
    const bool known = request.copiesBefore > 0;
    const Listed listed = [this, request, check](const Listing &listing) {
        sendingDone(request);
        if (check)
            checkRemoval(request, listing);
    };
    if (currentTest_ && currentTest_->tableName == request.tableName)
        return fetchQuestions(request.tableName, this, nullptr, true, listed, check);
    refresh();
    if (check && known)
        return lookAt(request.tableName, listed);
    listed({Failure{Failure::Kind::Unreadable, 0, QStringLiteral("not fetched")}, {}});
}

void AppLogic::checkRemoval(const Post &request, const Listing &after)
{
    Removal removal{request.tableName, testNameOf(request.tableName), {}, {}};
    if (!after.failure && request.copiesBefore > 0) {
        if (!sent_values::isGone(after.records, request.question.question, request.copiesBefore))
            return reportFailure(request,
                                 {Failure::Kind::Unreadable, 0,
                                  QStringLiteral("the question is still listed after its removal")},
                                 false, QStringLiteral("Вопрос не удалён: сервер его сохранил"));
        // What went: each question that had the text and has no identical one left.
        QList<bool> matched(after.records.size(), false);
        for (const Question &q : request.before) {
            const QuestionDraft draft = QuestionDraft::of(q);
            bool left = false;
            for (qsizetype i = 0; i < after.records.size() && !left; ++i)
                if (!matched[i] && sent_values::isQuestion(after.records, i, draft))
                    matched[i] = left = true;
            // A record that could not be read whole cannot be posted back as it was.
            if (left || q.readable != Question::Readable::Whole)
                continue;
            removal.copiesLeft << sent_values::copiesOf(after.records, draft) +
                                      int(std::count(removal.gone.begin(), removal.gone.end(), q));
            removal.gone << q;
        }
    }
    if (request.removed)
        request.removed(removal);
}

void AppLogic::postAgain(const Post &sent)
{
    Post request = sent;
    // A deletion carried out is told by its undo notice.
    if (request.doneText.isEmpty() && request.operation != Operation::RemoveQuestion)
        request.doneText = request.operation == Operation::PostTest
                               ? QStringLiteral("Тест сохранён")
                               : QStringLiteral("Вопрос сохранён");
    // The exchange has no request identifier: what the server holds now, against what it held
    // when the request was sent, tells whether the lost reply's request was carried out.
    if (request.operation == Operation::PostTest) {
        lookAtTests([this, request](const Listing &tests) {
            if (tests.failure)
                return reportFailure(request, *tests.failure);
            if (!sent_values::isStored(tests.records, request.test))
                return post(request, this, [this] { emit testsChanged(); });
            emit told(QStringLiteral("Тест уже сохранён"));
            emit testsChanged();
        });
        return;
    }
    // Looked at just before the send: a send that timed out may land later still, and then
    // nothing can tell it from this one.
    lookAt(request.tableName, [this, request](const Listing &listing) {
        if (listing.failure)
            return reportFailure(request, *listing.failure);
        const bool question = request.operation == Operation::PostQuestion;
        const bool carriedOut =
            question
                ? sent_values::isStored(listing.records, request.question, request.copiesBefore)
                : sent_values::isGone(listing.records, request.question.question,
                                      request.copiesBefore);
        if (!carriedOut)
            return post(request);
        emit told(question ? QStringLiteral("Вопрос уже сохранён")
                           : QStringLiteral("Вопрос уже удалён"));
        refresh();
    });
}

void AppLogic::removeQuestion(const QString &question, Removed removed)
{
    if (!currentTest_)
        return reportFailure(
            Operation::RemoveQuestion, Failure::noTestSelected(),
            [this, question, removed] { removeQuestion(question, removed); }, Sent{});
    Post request{Operation::RemoveQuestion, currentTest_->tableName};
    request.question.question = question;
    if (listOf_ == request.tableName) {
        for (const Question &q : questionList_)
            if (q.question == question)
                request.before << q;
        request.copiesBefore = int(request.before.size());
    }
    request.removed = std::move(removed);
    post(request);
}

void AppLogic::restoreQuestions(const Removal &removal)
{
    restoreFrom(removal, 0);
}

void AppLogic::restoreFrom(const Removal &removal, qsizetype index)
{
    if (index >= removal.gone.size())
        return;
    Post request{Operation::PostQuestion, removal.tableName,
                 QuestionDraft::of(removal.gone[index])};
    // The test's list as now known, else as it was right after the deletion.
    request.copiesBefore = knownCopies(request.tableName, request.question);
    if (request.copiesBefore < 0)
        request.copiesBefore = removal.copiesLeft.value(index, -1);
    // The last one posted back says it.
    if (index == removal.gone.size() - 1)
        request.doneText = removal.gone.size() == 1 ? QStringLiteral("Вопрос возвращён")
                                                    : QStringLiteral("Вопросы возвращены");
    // One after another, so that they are stored in their order.
    post(request, this, [this, removal, index] { restoreFrom(removal, index + 1); });
}

void AppLogic::postQuestion(const QuestionDraft &draft)
{
    if (!currentTest_)
        return reportFailure(
            Operation::PostQuestion, Failure::noTestSelected(),
            [this, draft] { postQuestion(draft); }, Sent{});
    postQuestionTo(currentTest_->tableName, draft);
}

void AppLogic::postQuestion(const QString &answers, const QString &comparable,
                            const QString &comparableTo, const QString &correctAnswer,
                            const QString &question, const QString &score, const QString &type)
{
    postQuestion(QuestionDraft{.question = question,
                               .type = type,
                               .answers = answers,
                               .correctAnswer = correctAnswer,
                               .comparable = comparable,
                               .comparableTo = comparableTo,
                               .score = score});
}

void AppLogic::postQuestionTo(const QString &tableName, const QuestionDraft &draft)
{
    Post request{Operation::PostQuestion, tableName, draft};
    request.copiesBefore = knownCopies(tableName, draft);
    post(request);
}

void AppLogic::postTest(const TestDraft &draft, QObject *receiver, std::function<void()> replied)
{
    post({Operation::PostTest, draft.tableName, {}, draft}, receiver, std::move(replied));
}

void AppLogic::postTest(const QString &author, const QString &klass, const QString &score2,
                        const QString &score3, const QString &score4, const QString &score5,
                        const QString &tableName, const QString &testName, QObject *receiver,
                        std::function<void()> replied)
{
    postTest(TestDraft{.testName = testName,
                       .tableName = tableName,
                       .author = author,
                       .score2 = score2,
                       .score3 = score3,
                       .score4 = score4,
                       .score5 = score5,
                       .klass = klass},
             receiver, std::move(replied));
}

void AppLogic::reportFailure(const Post &request, const Failure &failure, bool timedOut,
                             const QString &notDone)
{
    // A new test is named by the name sent with it; a question's test as it was selected.
    QString testName = request.operation == Operation::PostTest ? request.test.testName
                                                                : testNameOf(request.tableName);
    if (testName.isEmpty())
        testName = request.tableName;
    reportFailure(
        request.operation, failure, [this, request] { postAgain(request); },
        {request.operation, request.tableName, testName, request.fields(), timedOut, notDone});
}

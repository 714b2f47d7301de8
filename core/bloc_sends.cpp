// AppLogic's sends that nobody awaits: a question posted or deleted, a test posted; the refresh
// after them, the check of what a deletion removed, the retry of a failed send and the posting
// back of what a deletion removed.
#include "core/bloc.h"

#include "core/sent_values.h"

#include <QPointer>
#include <algorithm>

namespace {

// Why a send failed, from its reply: none came, an error status, or a redirect, which is never
// followed and is told as the status it is (a script may redirect after it has stored the
// values: the retry then finds them). nullopt when the server took it.
std::optional<Failure> sendFailure(const HttpReply &reply)
{
    if (!reply.arrived)
        return Failure::noReply(reply);
    if (reply.status >= 400)
        return Failure::serverError(reply.status,
                                    QStringLiteral("HTTP status %1").arg(reply.status));
    if (reply.status >= 300)
        return Failure::serverError(
            reply.status,
            QStringLiteral("redirected (HTTP status %1), not followed").arg(reply.status));
    return std::nullopt;
}

// What a send the server took but did not carry out is told as, in place of its failure.
const QString questionNotStored =
    QStringLiteral("Вопрос не сохранён: сервер ответил, но вопроса нет в списке теста");
const QString testNotStored =
    QStringLiteral("Тест не сохранён: сервер ответил, но теста нет в списке");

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

void AppLogic::post(const Post &request, QObject *receiver, Replied replied)
{
    if (request.operation == Operation::PostQuestion)
        ++sending_[sendingKey(request)];
    // Sent on behalf of this object, whatever `receiver` is: the send goes on if it goes.
    postForm(request.path(), request.fields(),
             [this, request, receiver = QPointer<QObject>(receiver),
              replied = std::move(replied)](const HttpReply &reply) {
                 const std::optional<Failure> failure = sendFailure(reply);
                 const bool taken = reply.arrived && !failure;
                 if (!reply.arrived) {
                     sendingDone(request);
                     reportFailure(request, *failure,
                                   reply.failure == HttpReply::Failure::TimedOut);
                 } else {
                     // Any other reply counts as done; an error status is told, with a retry,
                     // and so is a redirect. What the server took is told once the list read
                     // after it holds it.
                     if (failure)
                         reportFailure(request, *failure);
                     if (request.operation != Operation::PostTest)
                         afterSend(request, taken);
                 }
                 if (request.operation == Operation::PostTest && taken)
                     return checkTest(request, receiver, replied);
                 if (replied && receiver)
                     replied(false);
             });
}

void AppLogic::checkTest(const Post &request, const QPointer<QObject> &receiver,
                         const Replied &replied)
{
    // A test is stored when the list of tests holds it with the values sent: a script that
    // answers 200 without storing, or an id another test has, leaves it out.
    lookAtTests([this, request, receiver, replied](const Listing &tests) {
        if (!tests.failure) {
            if (!sent_values::isStored(tests.records, request.test))
                reportFailure(request,
                              {Failure::Kind::Unreadable, 0,
                               QStringLiteral("the test is not listed after its send")},
                              false, testNotStored);
            else if (!request.doneText.isEmpty())
                emit carriedOut(request.doneText);
            emit testsListed(tests.records);
        }
        if (replied && receiver)
            replied(!tests.failure);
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
    // What a send the server took did is checked against the list after it: an added question
    // whatever the list held before, a deletion only when that is known.
    const bool removal = request.operation == Operation::RemoveQuestion;
    const bool known = !removal || request.copiesBefore > 0;
    const Listed listed = [this, request, taken, removal](const Listing &listing) {
        sendingDone(request);
        if (!taken)
            return;
        if (removal)
            checkRemoval(request, listing);
        else
            checkStored(request, listing);
    };
    if (currentTest_ && currentTest_->tableName == request.tableName)
        return fetchQuestions(request.tableName, this, nullptr, true, listed, taken);
    refresh();
    if (taken && known)
        return lookAt(request.tableName, listed);
    listed({Failure{Failure::Kind::Unreadable, 0, QStringLiteral("not fetched")}, {}});
}

void AppLogic::checkStored(const Post &request, const Listing &after)
{
    // A list that could not be fetched is the feed's to tell; the send may well be stored.
    if (after.failure)
        return;
    if (sent_values::isStored(after.records, request.question, request.copiesBefore)) {
        if (!request.doneText.isEmpty())
            emit carriedOut(request.doneText);
        return;
    }
    reportFailure(
        request,
        {Failure::Kind::Unreadable, 0, QStringLiteral("the question is not listed after its send")},
        false, questionNotStored);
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
    // The list is looked at once: what it shows is what the screens show, and only a send
    // made again is followed by the list read after it.
    if (request.operation == Operation::PostTest) {
        lookAtTests([this, request](const Listing &tests) {
            if (tests.failure)
                return reportFailure(request, *tests.failure);
            emit testsListed(tests.records);
            // Sent again, it is checked against the list read after it, when the server takes
            // it; when not, its failure is told again and the list stays as looked at.
            if (!sent_values::isStored(tests.records, request.test))
                return post(request);
            emit told(QStringLiteral("Тест уже сохранён"));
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
        // What was looked at is the selected test's list as it is now: no other fetch.
        if (currentTest_ && currentTest_->tableName == request.tableName)
            setQuestionList(listing.records);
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
    post(request, this, [this, removal, index](bool) { restoreFrom(removal, index + 1); });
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

void AppLogic::postTest(const TestDraft &draft, QObject *receiver, Replied replied)
{
    post({Operation::PostTest, draft.tableName, {}, draft}, receiver, std::move(replied));
}

void AppLogic::postTest(const QString &author, const QString &klass, const QString &score2,
                        const QString &score3, const QString &score4, const QString &score5,
                        const QString &tableName, const QString &testName, QObject *receiver,
                        Replied replied)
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
